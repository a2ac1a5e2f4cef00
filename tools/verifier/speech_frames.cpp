/*
 * Turns an utterance's samples into feature vectors with a front end and an endpointer that share
 * one sampling rate. Open must succeed before Frames is called. Frames runs the endpointer over
 * the whole utterance first, because both the cut at its end and the silence test on each frame
 * read the state that run leaves behind.
 */
#include "speech_frames.h"

#include "audio/endpointer.h"
#include "front-end/dsp/f_vector.h"
#include "front-end/record/asdf.h"
#include "front-end/record/asdf_create.h"
#include "front-end/record/asdf_lookahead.h"
#include "utilities/resource_pool.h"

namespace cohort_tool {

namespace {
constexpr const char *kFeature = "frame_single_feature";
}

// A failed Open leaves what it had built in the members, so it is released here.
SpeechFrames::~SpeechFrames() {
  free_asdf(front_end_);
  if (endpointer_ != nullptr) EpFree(endpointer_);
}

bool SpeechFrames::Open(const std::string &front_end_control, VoxiraConfig *config, std::string *error) {
  // One pool serves every Open and remains after the call, while the client lasts only for the
  // call.
  static ResourcePool pool;
  ResourcePoolClient client(&pool);
  front_end_ = create_asdf_from_control_file(front_end_control.c_str(), config, &client);
  if (front_end_ == nullptr) {
    *error = "cannot build the front end of " + front_end_control;
    return false;
  }
  int valid = 0;
  rate_ = AsdfGetSamplingRate(front_end_, &valid);
  if (!valid || find_compute_structure(front_end_, kFeature) == nullptr) {
    *error = front_end_control + " has no sampling rate or no " + kFeature;
    return false;
  }
  advance_ = front_end_->attributes.frame_advance_num_samples;
  window_ = front_end_->attributes.window_size;
  endpointer_ = EpInitialize(config, rate_);
  if (endpointer_ == nullptr) {
    *error = "cannot make an endpointer at " + std::to_string(rate_) + " Hz";
    return false;
  }
  return true;
}

bool SpeechFrames::IsSilence(int frame, float threshold) {
  if (threshold <= 0.0f) return false;
  // With an advance of 80 and a window of 200, frame 10 starts at sample 800 and is probed at 850
  // and 950.
  const int start = frame * advance_;
  float first = 0.0f;
  float second = 0.0f;
  // If either query fails, both values become 1, so a frame without probabilities is kept for
  // thresholds up to 1.
  if (EpFrameSpeechProbability(endpointer_, start + window_ / 4, &first) != 0 ||
      EpFrameSpeechProbability(endpointer_, start + (3 * window_) / 4, &second) != 0)
    first = second = 1.0f;
  return 0.5f * (first + second) < threshold;
}

std::vector<std::vector<float>> SpeechFrames::Frames(const std::vector<short> &samples, float silence_threshold) {
  // Both components are reset so that frame numbers and sample positions start again from 0 for
  // this utterance.
  AsdfResetRawSampleQueue(front_end_);
  reset_asdf(front_end_);
  EpReset(endpointer_);
  EpNewUtterance(endpointer_);
  EpResult result{};
  EpEndpointLinearSamples(endpointer_, samples.data(), static_cast<int>(samples.size()), &result);
  // Audio past the end that the endpointer found never reaches a kernel: the claimant hands on
  // only endpointed samples.
  int count = static_cast<int>(samples.size());
  if (silence_threshold > 0.0f && endpointer_->current_index < count) count = endpointer_->current_index;
  AsdfAddSamples(front_end_, samples.data(), count);
  SetLookAheadEndOfData(front_end_);
  std::vector<std::vector<float>> frames;
  for (int t = 0;; ++t) {
    // The index counts silent frames too, which keeps it in step with sample positions in
    // IsSilence.
    const auto *v = static_cast<const F_VECTOR *>(gsf_read(front_end_, kFeature, t));
    if (v == nullptr) break;
    if (IsSilence(t, silence_threshold)) continue;
    frames.emplace_back(v->values, v->values + v->length);
  }
  return frames;
}

}  // namespace cohort_tool
