// The audio object's events, on its record and playback threads.
#include "client/handle/client_thread.h"
#include "client/handle/rec_client.h"

// Flag and sample change together under state_mutex, which is released before the event is fired.
// The event carries the address of start_sample, not its value.
int RecClient::StartOfSpeech(int, const int samples[2]) {
  {
    std::lock_guard<std::mutex> lock(state_mutex);
    start_of_speech = 1;
    start_sample = samples[0];
  }
  return ClientFireEvent(this, 1, reinterpret_cast<intptr_t>(&start_sample));
}

int RecClient::EndOfSpeech(int, const int samples[2]) {
  {
    std::lock_guard<std::mutex> lock(state_mutex);
    end_of_speech = 1;
    end_sample = samples[0];
  }
  // Unlike the start event, this one carries the sample number itself.
  return ClientFireEvent(this, 2, end_sample.load());
}

int RecClient::AudioLevel(int level) {
  audio_level = level;
  return ClientFireEvent(this, 5, level);
}

int RecClient::PlaybackDone() { return ClientFireEvent(this, 7, 0); }
