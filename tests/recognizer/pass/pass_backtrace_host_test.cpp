// What the pass does for its backtrace's enrollment tests: its reject weight (its own and its
// phone processor's), the word transition weight, and the phone processor's frame-score hook.

#include "recognizer/pass/pass_backtrace_host.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct Calls {
  std::vector<int> weights;
  std::vector<int> recording;
};
Calls *g_calls = nullptr;

TEST(PassBacktraceHost, ReachesThePassAndItsEngines) {
  Calls calls;
  g_calls = &calls;
  PassEngines engines = *PassEnginesDefault();
  engines.pp_set_reject_weight = [](PHONE_PROCESSOR *, int weight) { g_calls->weights.push_back(weight); };
  engines.pp_record_frame_scores = [](PHONE_PROCESSOR *, BACKTRACE *, int on) { g_calls->recording.push_back(on); };
  engines.gp_parameters.get_int = [](GRAMMAR_PROCESSOR *, const char *name, int *value) {
    *value = std::strcmp(name, "rec.pass1.gp.WTW") == 0 ? -30 : 0;
    return 0;
  };
  int reject_weight = 12;
  PHONE_PROCESSOR *pp = reinterpret_cast<PHONE_PROCESSOR *>(&reject_weight);
  BACKTRACE *bt = reinterpret_cast<BACKTRACE *>(&reject_weight);
  GRAMMAR_PROCESSOR *gp = reinterpret_cast<GRAMMAR_PROCESSOR *>(&reject_weight);
  PassBacktraceHost host(&engines, gp, {&reject_weight, &pp, &bt});
  EXPECT_EQ(host.RejectWeight(), 12);
  host.SetRejectWeight(-200);
  EXPECT_EQ(reject_weight, -200);
  EXPECT_EQ(host.WordTransitionWeight(), -30);
  host.RecordFrameScores(true);
  host.RecordFrameScores(false);
  EXPECT_EQ(calls.weights, std::vector<int>{-200});
  EXPECT_EQ(calls.recording, (std::vector<int>{1, 0}));

  // Before the phone processor exists nothing reaches it.
  PHONE_PROCESSOR *none = nullptr;
  PassBacktraceHost early(&engines, nullptr, {&reject_weight, &none, &bt});
  early.SetRejectWeight(5);
  early.RecordFrameScores(true);
  EXPECT_EQ(reject_weight, 5);
  EXPECT_EQ(early.WordTransitionWeight(), 0);
  EXPECT_EQ(calls.weights.size(), 1u);
  EXPECT_EQ(calls.recording.size(), 2u);
  g_calls = nullptr;
}

}  // namespace
