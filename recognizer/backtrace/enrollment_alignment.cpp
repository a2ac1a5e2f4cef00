// The alignment of a pron against the recorded frame scores: a left-to-right Viterbi over three
// states per model, with the penalties that compare the pron's shape with the recognised one.

#include <cmath>
#include <cstdint>
#include <vector>

#include "recognizer/backtrace/enrollment.h"
#include "utilities/messages.h"

namespace {

constexpr std::int64_t kNoPath = -999999;

int Saturate(std::int64_t value) {
  if (value < INT32_MIN) return INT32_MIN;
  if (value > INT32_MAX) return INT32_MAX;
  return static_cast<int>(value);
}

// First index of the highest score.
int FirstBest(const std::vector<std::int64_t> &scores) {
  int best = 0;
  for (int s = 1; s < static_cast<int>(scores.size()); ++s)
    if (scores[static_cast<std::size_t>(s)] > scores[static_cast<std::size_t>(best)]) best = s;
  return best;
}

}  // namespace

int EnrollmentAlignmentScore(const EnrollmentTestState *state, const int *pron, int length, int first, int last,
                             int norm, int reference_length, bool penalties) {
  const int frames = last - first;
  if (length <= 0 || frames < 3 * length || first < 0) return kEnrollNotScored;
  std::vector<int> columns(static_cast<std::size_t>(length));
  for (int i = 0; i < length; ++i) {
    const int m = pron[i];
    const int column = m >= 0 && m < static_cast<int>(state->lookup.size()) ? state->lookup[static_cast<std::size_t>(m)] : -1;
    if (column < 0 || column >= state->row_columns) {
      report_nonfatal_error("Enrollment", "CC test lookup list corrupted.\n");
      return kEnrollNotScored;
    }
    columns[static_cast<std::size_t>(i)] = column;
  }
  // Frames beyond those stored were never scored.
  auto value = [&](int t, int model) -> std::int64_t {
    if (t > state->last_frame || t >= static_cast<int>(state->prob.size())) return kEnrollNotScored;
    return state->prob[static_cast<std::size_t>(t)][static_cast<std::size_t>(columns[static_cast<std::size_t>(model)])];
  };
  const int n = 3 * length;
  std::vector<std::int64_t> scores(static_cast<std::size_t>(n), kNoPath);
  std::vector<std::int64_t> old(static_cast<std::size_t>(n));
  scores[0] = value(first, 0);
  int in_last = 0;  // E: frames whose best state lies in the last model
  int run = 0;      // R: the current run of such frames
  for (int t = first + 1; t <= last; ++t) {
    old = scores;
    for (int s = 0; s < n; ++s) {
      std::int64_t from = old[static_cast<std::size_t>(s)];
      if (s > 0 && old[static_cast<std::size_t>(s - 1)] > from) from = old[static_cast<std::size_t>(s - 1)];
      scores[static_cast<std::size_t>(s)] = value(t, s / 3) + from;
    }
    if (FirstBest(scores) / 3 == length - 1) {
      ++in_last;
      ++run;
    } else {
      run = 0;
    }
  }
  double penalty = 0;
  if (penalties && norm >= 1) {
    const int mn = length < reference_length ? length : reference_length;
    const int mx = length < reference_length ? reference_length : length;
    // a. the lengths differ by more than 30 percent
    if (mn > 0 && (mx - mn) * 100 > mx * 30) penalty = std::trunc(-10.0 * mx * norm / mn);
    // b. the best final state lies more than two models before the end
    const int b = FirstBest(scores);
    if (scores[static_cast<std::size_t>(b)] - scores[static_cast<std::size_t>(n - 3)] > 300 && length - b / 3 > 2)
      penalty -= 300.0 * (length - b / 3);
    // c. most frames are best in the last model; F - E is at least 1.
    const int rest = frames - in_last > 1 ? frames - in_last : 1;
    if (50 * frames > 100 * (frames - in_last)) penalty = std::trunc(penalty - static_cast<double>(frames) * norm / rest);
    // d. the frames in the last model are scattered rather than one final run
    if (100 * run < 70 * in_last) {
      if (run == 0)
        penalty -= static_cast<double>(in_last) * norm;
      else
        penalty = std::trunc(penalty - static_cast<double>(in_last) * norm / run);
    }
  }
  return Saturate(scores[static_cast<std::size_t>(n - 1)] + static_cast<std::int64_t>(penalty));
}
