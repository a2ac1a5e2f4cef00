// The enrollment tests over a real decode: the library's frame-score hook feeds the phone
// processor's scores of the generic phone models to the backtrace during the tested utterance,
// and the sentence end aligns the prons over them.

#include <gtest/gtest.h>

#include <string>

#include "recognizer/backtrace/enrollment.h"
#include "recognizer/object/library_engines.h"
#include "recognizer/pass/pass_engines.h"
#include "support/search_decoder.h"

namespace {

using namespace search_test;

// gpm1 then gpm2.
w::Array TwoModels() {
  w::Array a;
  a.name = "top";
  a.initial = 0;
  a.final = 3;
  a.nodes = {Null({{1, 0}}), Word("gpm1", {{2, 0}}), Word("gpm2", {{3, 0}}), Null({}, w::kNetworkEnd)};
  return a;
}

TEST(EnrollmentDecode, TheHookRecordsTheTestedUtterance) {
  set_message_level(4);
  Decoder d;
  ASSERT_TRUE(d.Build(TwoModels(), {"gpm1", "gpm2"}, {{"rec.ConsistencyThreshold", "50"}})) << d.err;
  d.script.fallback = -1000;
  d.Score("gpm1", 0, 20, -10);
  d.Score("gpm2", 20, 40, -10);
  const char *consistent[] = {"gpm1 gpm2"};
  const char *reversed[] = {"gpm2 gpm1"};
  const PassEngines *engines = LibraryEngines();
  {
    mivra_test::OutputCapture quiet;
    ASSERT_EQ(SetConsistencyProns(d.bt, consistent, 1), 1);
    ASSERT_EQ(SetClashProns(d.bt, reversed, 1), 1);
  }
  engines->pp_record_frame_scores(d.pp, d.bt, 1);
  EXPECT_NE(d.pp->frame_score_hook, nullptr);
  EXPECT_EQ(d.Decode(40), "gpm1 gpm2");
  const EnrollmentTestState *s = d.bt->enroll_state;
  ASSERT_NE(s, nullptr);
  // Columns: gpm1 0, gpm2 1; the recorded scores are the scripted ones of the states' frames.
  EXPECT_GE(s->last_frame, 38);
  EXPECT_EQ(s->prob[5][0], -10);
  EXPECT_EQ(s->prob[25][1], -10);
  EXPECT_EQ(s->prob[25][0], -1000);
  // The consistency pron follows the recognised models: it is judged consistent, and the
  // reversed clash pron scores far below the utterance.
  int consistency = -1;
  BacktraceGetConsistencyStatus(d.bt, &consistency);
  EXPECT_EQ(consistency, 0);
  EXPECT_GT(s->consistency_scores[0], -1000);
  EXPECT_GT(s->consistency_scores[0], s->clash_scores[0] + 10000);
  int clash = 0;
  BacktraceGetClashStatus(d.bt, &clash);
  EXPECT_EQ(clash, -1);
  engines->pp_record_frame_scores(d.pp, d.bt, 0);
  EXPECT_EQ(d.pp->frame_score_hook, nullptr);
}

}  // namespace
