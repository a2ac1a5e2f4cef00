#pragma once
// Where the client audio object's events go: the client implements this; tests record. Every call
// comes from one of the object's own threads with no lock held.

class AudioEventSink {
 public:
  virtual ~AudioEventSink() = default;
  // Start and end of speech, on the record thread: the sample and the safe sample.
  virtual int StartOfSpeech(int event, const int samples[2]) = 0;
  virtual int EndOfSpeech(int event, const int samples[2]) = 0;
  // A level of 0 to 13: on the record thread during capture, the playback thread during playback.
  virtual int AudioLevel(int level) = 0;
  // Once per playback, on the playback thread, when it ends by completion or by a kill.
  virtual int PlaybackDone() = 0;
};
