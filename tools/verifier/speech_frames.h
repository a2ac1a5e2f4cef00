#pragma once
// Feature frames of speech for training cohort models: the "frame_single_feature" vectors of the
// record-based front end that a verifier's front-end control file describes, with the frames the
// endpointer scores as silence left out as the verification kernel leaves them out.

#include <string>
#include <vector>

struct ASDF;
struct EpStruct;
struct VoxiraConfig;

namespace cohort_tool {

class SpeechFrames {
 public:
  SpeechFrames() = default;
  ~SpeechFrames();
  SpeechFrames(const SpeechFrames &) = delete;
  SpeechFrames &operator=(const SpeechFrames &) = delete;

  // The front end of the control file and an endpointer at its rate, both under the
  // configuration (which must provide speech probabilities when silence is to be left out).
  bool Open(const std::string &front_end_control, VoxiraConfig *config, std::string *error);
  int sampling_rate() const { return rate_; }

  // The utterance's frames; with a threshold above 0 only the audio up to the endpointer's end is
  // used, and a frame whose mean speech probability (at a quarter and at three quarters of its
  // window) is below the threshold is silence and left out.
  std::vector<std::vector<float>> Frames(const std::vector<short> &samples, float silence_threshold);

 private:
  bool IsSilence(int frame, float threshold);

  ASDF *front_end_ = nullptr;
  EpStruct *endpointer_ = nullptr;
  int rate_ = 0;
  int advance_ = 0;
  int window_ = 0;
};

}  // namespace cohort_tool
