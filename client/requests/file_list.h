#pragma once
// Reading a list of waveform files and pauses into one of the handle's containers.

struct RecClient;

// Empties the record container (the playback container with `playback`) and appends every item of
// the blank-separated list: waveform files at the handle's rate and "-pause:MS" silences. Items that
// fail are reported and skipped. 1 when the list was read, 0 for a NULL or over-long list (or item)
// or a container that cannot be emptied. The samples the container then holds go to `samples` when
// given.
int RtRec_ReadFileToFIFO(RecClient *client, const char *file_list, int playback, int *samples = nullptr);

inline constexpr int kFileListMaxLength = 2047;
inline constexpr int kFileListMaxItem = 1023;
inline constexpr int kFileListMaxPauseMs = 3600 * 1000;
