#pragma once
// The rejection hypothesis of confidence scoring: an unconstrained decoding of the phone-posterior
// classes, each a three-state left-to-right model, over an utterance's frames, and the rank of
// the recognised phone among the classes at each frame.

#include <cstdint>
#include <string>
#include <vector>

#include "recognizer/confidence/rejection_records.h"

// What the phone loop reads: K classes, their names, the state likelihoods Ls(t, k) (LogProb),
// six transition weights per class (self 0, 0 to 1, self 1, 1 to 2, self 2, exit) and a weight
// added at every frame.
struct PhoneLoopData {
  int num_classes = 0;
  std::vector<std::string> names;
  std::vector<std::int32_t> weights;  // num_classes x 6
  std::vector<std::int32_t> frame_weight;  // num_classes
  // state s of class k at frame t
  virtual std::int32_t State(int s, int t, int k) const = 0;
  virtual ~PhoneLoopData() = default;
};

struct PhoneLoopPath {
  std::int32_t score = 0;
  std::vector<int> classes;  // one per frame
  std::vector<int> states;   // one per frame
};

// The best path over frames 0 to n - 1 (exits tied to the highest class index); an empty path
// for n < 1 or no classes.
PhoneLoopPath PhoneLoopDecode(const PhoneLoopData &data, int n);
// Writes the path's class name and state likelihood / 1024 into records 0 to n - 1.
void PhoneLoopFillRecords(const PhoneLoopData &data, const PhoneLoopPath &path, RejectionRecord *records, int n);
// The rank (from 1) of each record's hypothesis phone among the classes by their best state
// likelihood at that frame; K + 2 when its name is not a class.
void RankHypPhone(const PhoneLoopData &data, RejectionRecord *records, int n);
