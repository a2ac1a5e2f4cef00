#pragma once
// Fills every entry of a result list with its posterior (mean per-frame score beyond the frames'
// own log probabilities) and its confidence, or zeroes both when fill is 0.

class PosteriorSource;
struct RESULT_LIST;

// A null source counts every frame's log probability and every confidence as missing (0).
int FillResultListWithPosteriors(const PosteriorSource *source, RESULT_LIST *list, int fill_confidence);
