// Exported forwarders of playback.
#define MIVRA_BUILDING_LIBRARY
#include "client/mivra.h"
#include "client/playback/playback.h"

extern "C" {
// Passes no range of its own; the inner function sends 0, 0 to the audio object.
MIVRA_EXPORT int RCPlayLastUtterancePublicWrapper(RecClient *client) noexcept { return RCPlayLastUtterance(client); }
// Sample numbers go through without conversion, so negative or reversed ones reach the audio
// object as given.
MIVRA_EXPORT int RCPlayLastUtteranceSamplePublicWrapper(RecClient *client, int first_sample,
                                                        int last_sample) noexcept {
  return RCPlayLastUtteranceSample(client, first_sample, last_sample);
}
// Uses the handle's frame advance and window size, so the same frame number can mean another
// sample than in RCPlayFileFrame.
MIVRA_EXPORT int RCPlayLastUtteranceFramePublicWrapper(RecClient *client, int first_frame, int last_frame) noexcept {
  return RCPlayLastUtteranceFrame(client, first_frame, last_frame);
}
// A NaN time becomes sample 0 and very large times are clamped.
MIVRA_EXPORT int RCPlayLastUtteranceTimePublicWrapper(RecClient *client, float start_seconds,
                                                      float end_seconds) noexcept {
  return RCPlayLastUtteranceTime(client, start_seconds, end_seconds);
}
// Gives VOXIRA_AUDIO_DEVICE_BUSY while a playback is running, before the list is read.
MIVRA_EXPORT int RCPlayFilePublicWrapper(RecClient *client, const char *file_list) noexcept {
  return RCPlayFile(client, file_list);
}
MIVRA_EXPORT int RCPlayFileSamplePublicWrapper(RecClient *client, const char *file_list, int first_sample,
                                               int last_sample) noexcept {
  return RCPlayFileSample(client, file_list, first_sample, last_sample);
}
// Frames count from 2 here: frame 2 is sample 0, and lower numbers give negative samples.
MIVRA_EXPORT int RCPlayFileFramePublicWrapper(RecClient *client, const char *file_list, int first_frame,
                                              int last_frame) noexcept {
  return RCPlayFileFrame(client, file_list, first_frame, last_frame);
}
MIVRA_EXPORT int RCPlayFileTimePublicWrapper(RecClient *client, const char *file_list, float start_seconds,
                                             float end_seconds) noexcept {
  return RCPlayFileTime(client, file_list, start_seconds, end_seconds);
}
// An invalid handle gives VOXIRA_ERROR; otherwise the audio object's status is returned.
MIVRA_EXPORT int RCKillPlaybackPublicWrapper(RecClient *client) noexcept { return RCKillPlayback(client); }
}
