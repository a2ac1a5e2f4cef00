/*
 * Decodes frames by dynamic programming over a loop of three-state classes, then labels and ranks
 * rejection records frame by frame. PhoneLoopDecode keeps a score and a back pointer per frame,
 * class and state, and walks the pointers back from the last frame's best exit.
 * PhoneLoopFillRecords writes out that path, while RankHypPhone needs only the state likelihoods
 * and the hypothesis phones already in the records.
 */
#include "recognizer/confidence/phone_loop.h"

#include <algorithm>
#include <cstring>

#include "utilities/messages.h"

namespace {

constexpr std::int32_t kFloor = -500000000;

// Sums in 64 bits and clamps, so a floor score plus negative weights stays at the floor instead of
// wrapping round over many frames.
std::int32_t Add(std::int64_t a, std::int64_t b) {
  const std::int64_t v = a + b;
  return v < kFloor ? kFloor : v > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(v);
}

// The text between the first '[' and the following ']', else the whole name.
std::string Reduced(const char *name) {
  const char *open = std::strchr(name, '[');
  const char *close = open != nullptr ? std::strchr(open + 1, ']') : nullptr;
  if (open == nullptr || close == nullptr) return name;
  return std::string(open + 1, close);
}

}  // namespace

PhoneLoopPath PhoneLoopDecode(const PhoneLoopData &data, int n) {
  PhoneLoopPath path;
  const int K = data.num_classes;
  if (n < 1 || K < 1) return path;
  const auto cell = [K](int t, int k, int s) { return (static_cast<std::size_t>(t) * K + k) * 3 + s; };
  std::vector<std::int32_t> score(static_cast<std::size_t>(n) * K * 3, kFloor);
  std::vector<int> back(static_cast<std::size_t>(n) * K * 3, -1);  // class x 10 + state of frame t - 1
  std::vector<std::int32_t> exit_score(static_cast<std::size_t>(n), kFloor);
  std::vector<int> exit_class(static_cast<std::size_t>(n), -1);
  const auto w = [&data](int k, int i) { return data.weights[static_cast<std::size_t>(k) * 6 + i]; };
  // Records the best way out of a class at frame t, from state 2 plus the exit weight; any class
  // may begin at t + 1 from it. The >= lets a later class win a tie.
  const auto exits = [&](int t) {
    for (int k = 0; k < K; ++k) {
      const std::int32_t e = Add(score[cell(t, k, 2)], w(k, 5));
      if (e >= exit_score[static_cast<std::size_t>(t)]) {
        exit_score[static_cast<std::size_t>(t)] = e;
        exit_class[static_cast<std::size_t>(t)] = k;
      }
    }
  };
  // Every path starts in state 0, so the other states of frame 0 stay at the floor.
  for (int k = 0; k < K; ++k) score[cell(0, k, 0)] = Add(data.State(0, 0, k), data.frame_weight[static_cast<std::size_t>(k)]);
  // No class can have left by frame 1: the exits of frames 0 and 1 stay at the floor.
  if (n > 1) {
    for (int k = 0; k < K; ++k) {
      const std::int32_t fw = data.frame_weight[static_cast<std::size_t>(k)];
      score[cell(1, k, 1)] = Add(Add(score[cell(0, k, 0)], w(k, 1)), Add(data.State(1, 1, k), fw));
      back[cell(1, k, 1)] = k * 10;
      score[cell(1, k, 0)] = Add(Add(score[cell(0, k, 0)], w(k, 0)), Add(data.State(0, 1, k), fw));
      back[cell(1, k, 0)] = k * 10;
    }
  }
  for (int t = 2; t < n; ++t) {
    for (int k = 0; k < K; ++k) {
      const std::int32_t fw = data.frame_weight[static_cast<std::size_t>(k)];
      for (int s = 2; s >= 1; --s) {
        // Weight 2s is the self loop of state s and 2s - 1 the step into it: for s = 2 these are
        // weights 4 and 3. On equal scores the step wins.
        const std::int32_t stay = Add(score[cell(t - 1, k, s)], w(k, 2 * s));
        const std::int32_t move = Add(score[cell(t - 1, k, s - 1)], w(k, 2 * s - 1));
        const bool from_stay = stay > move;
        score[cell(t, k, s)] = Add(from_stay ? stay : move, Add(data.State(s, t, k), fw));
        back[cell(t, k, s)] = k * 10 + (from_stay ? s : s - 1);
      }
      const std::int32_t stay = Add(score[cell(t - 1, k, 0)], w(k, 0));
      const std::int32_t enter = exit_score[static_cast<std::size_t>(t - 1)];
      const bool from_stay = stay > enter;
      score[cell(t, k, 0)] = Add(from_stay ? stay : enter, Add(data.State(0, t, k), fw));
      // Entering from an exit points back to state 2 of the class that left, so class 12 is stored
      // as 122 and later split into 12 and 2. With no exit yet the class is -1 and the code -8,
      // which ends the backtrace.
      back[cell(t, k, 0)] = from_stay ? k * 10 : exit_class[static_cast<std::size_t>(t - 1)] * 10 + 2;
    }
    exits(t);
  }
  path.classes.assign(static_cast<std::size_t>(n), 0);
  path.states.assign(static_cast<std::size_t>(n), 0);
  int k = exit_class[static_cast<std::size_t>(n - 1)];
  // With one or two frames no exit was scored, so the walk starts from class 0 and the score is
  // the floor.
  if (k < 0) k = 0;
  int s = 2;
  path.score = exit_score[static_cast<std::size_t>(n - 1)];
  for (int t = n - 1; t >= 0; --t) {
    path.classes[static_cast<std::size_t>(t)] = k;
    path.states[static_cast<std::size_t>(t)] = s;
    if (t == 0) break;
    const int code = back[cell(t, k, s)];
    // Frames before this one keep the class 0 and state 0 assigned above.
    if (code < 0) break;
    k = code / 10;
    s = code % 10;
    if (s < 0 || s > 2) {
      report_warning("reject_compute_score3", "Bad state in backtrace, frame %d, phone %d\n", t, k);
      s = 0;
    }
  }
  return path;
}

void PhoneLoopFillRecords(const PhoneLoopData &data, const PhoneLoopPath &path, RejectionRecord *records, int n) {
  for (int t = 0; t < n && t < static_cast<int>(path.classes.size()); ++t) {
    const int k = path.classes[static_cast<std::size_t>(t)];
    RejectionCopyName(records[t].rejection_phone, kRejectionNameSize, data.names[static_cast<std::size_t>(k)].c_str());
    records[t].rejection_likelihood = data.State(path.states[static_cast<std::size_t>(t)], t, k) / 1024;
  }
}

void RankHypPhone(const PhoneLoopData &data, RejectionRecord *records, int n) {
  const int K = data.num_classes;
  std::vector<std::pair<std::int32_t, int>> order(static_cast<std::size_t>(K));
  for (int t = 0; t < n; ++t) {
    for (int k = 0; k < K; ++k) {
      std::int32_t best = data.State(0, t, k);
      for (int s = 1; s < 3; ++s) best = std::max(best, data.State(s, t, k));
      order[static_cast<std::size_t>(k)] = {best / 1024, k};
    }
    // The likelihoods are already divided by 1024, so -2000 and -1100 tie at -1 and the stable
    // sort keeps the lower class index first.
    std::stable_sort(order.begin(), order.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    const std::string name = Reduced(records[t].hypothesis_phone);
    int rank = K + 2;
    for (int i = 0; i < K; ++i)
      if (data.names[static_cast<std::size_t>(order[static_cast<std::size_t>(i)].second)] == name) {
        rank = i + 1;
        break;
      }
    records[t].hypothesis_rank = rank;
  }
}
