#pragma once
// The pooled per-utterance tables of phone-posterior pruning, 6000 frames deep: by level, 1 the
// window posteriors and the frame-by-phone posteriors; 2 also the best state score of each
// phone and frame (LogProb); 3 also the score of each of the three states (LogProb), which the
// phone-loop decoding of confidence reads.

#include <cstdint>

#include "utilities/resource_pool.h"

inline constexpr const char *kPprScratchName = "PPRScratch";
inline constexpr int kPprFrames = 6000;

class PPRScratch : public PooledResource {
 public:
  // Status 0, or 2 when a table could not be allocated (the object is then of no use).
  PPRScratch(int num_phones, int num_frames, int level);
  ~PPRScratch() override;
  PPRScratch(const PPRScratch &) = delete;
  PPRScratch &operator=(const PPRScratch &) = delete;

  float &Posterior(int frame, int phone) { return frame_posteriors[Cell(frame, phone)]; }
  std::int32_t &BestState(int frame, int phone) { return best_state[Cell(frame, phone)]; }
  std::int32_t &State(int s, int frame, int phone) { return state[s][Cell(frame, phone)]; }
  std::size_t Cell(int frame, int phone) const {
    return static_cast<std::size_t>(frame) * static_cast<std::size_t>(num_phones) + static_cast<std::size_t>(phone);
  }

  int status = 0;
  int level = 0;
  int num_phones = 0;
  int num_frames = 0;
  float *window_posteriors = nullptr;
  float *frame_posteriors = nullptr;
  std::int32_t *best_state = nullptr;
  std::int32_t *state[3] = {};
};
