#pragma once
// Playing the last utterance (the record container) or a list of files (read into the playback
// container) through the handle's audio object. Each playback ends with event 7. Ranges come
// from hosts: they are computed in 64 bits or double and clamped before they reach the audio
// object, which then fits them to the container.

struct RecClient;

int RCPlayLastUtterance(RecClient *client);
int RCPlayLastUtteranceSample(RecClient *client, int first_sample, int last_sample);
int RCPlayLastUtteranceFrame(RecClient *client, int first_frame, int last_frame);
int RCPlayLastUtteranceTime(RecClient *client, float start_seconds, float end_seconds);
int RCPlayFile(RecClient *client, const char *file_list);
int RCPlayFileSample(RecClient *client, const char *file_list, int first_sample, int last_sample);
int RCPlayFileFrame(RecClient *client, const char *file_list, int first_frame, int last_frame);
int RCPlayFileTime(RecClient *client, const char *file_list, float start_seconds, float end_seconds);
int RCKillPlayback(RecClient *client);

int RCPlayLastUtterance_internal(RecClient *client, int first_sample, int last_sample);
int RCPlayFile_internal(RecClient *client, const char *file_list, int first_sample, int last_sample);

// A sample index from a computed value: NaN gives 0, values beyond the int range are clamped.
int RtRecClampSample(double value);
