#pragma once
// Pronunciation scoring of a recognition's best answer on the recognition thread, and the score
// lines of the session log.

struct RecClient;

// Scores answer 0 with the handle's segmentation when a scoring object is loaded; nothing
// otherwise. The scoring and the log lines run under the state mutex, so that a host's score
// query waits instead of reading records being rewritten.
void RtRecScoreAnswer(RecClient *client);
