// Each level repeats the table checks before it looks at a name, so a level called on its own
// refuses what the recognizer object would refuse, and answers 47 for what it does not hold.
#include <gtest/gtest.h>

#include <functional>

#include "front-end/scoring/obs_parameters.h"
#include "recognizer/grammar/gp_record.h"
#include "recognizer/parameters/backtrace_parameters.h"
#include "recognizer/parameters/gp_parameters.h"
#include "recognizer/parameters/pp_parameters.h"
#include "recognizer/parameters/ppr_parameters.h"
#include "utilities/memory.h"
#include "utilities/voxira_status.h"

namespace {

// Calls the level functions directly, with no recognizer object in between. The pp, obs and bt
// rows pass a null object, so their status has to be found without reading one.
TEST(ParameterLevels, ChecksComeFirstAtEveryLevel) {
  // Value-initialised, so its pointers start null and there is no phone-posterior object.
  GRAMMAR_PROCESSOR gp{};
  // A known start value: the refused 1001 must leave it at 5, which is checked after the loop.
  gp.wtw = 5;
  int i = -1;
  int ppr_flag = -1;
  float f = -1;
  char text[8];
  struct Case {
    const char *what;
    std::function<int()> call;
    int expected;
  };
  // The lambdas capture by reference and run only in the loop below, in row order, so the locals
  // above must outlive the table and a write made by one row is still there for the next.
  const Case cases[] = {
      {"gp range", [&] { return GpSetIntParameter(&gp, "rec.pass1.gp.WTW", 1001); }, VOXIRA_VALUE_TOO_LARGE},
      {"gp unknown", [&] { return GpSetIntParameter(&gp, "rec.Foo", 1); }, VOXIRA_UNKNOWN_PARAMETER},
      {"gp type", [&] { return GpGetFloatParameter(&gp, "rec.pass1.gp.WTW", &f); }, VOXIRA_VALUE_MUST_BE_INT},
      {"gp init only", [&] { return GpSetIntParameter(&gp, "rec.DoNBest", 1); }, VOXIRA_PARAM_SETABLE_ONLY_AT_INIT},
      {"gp not its name", [&] { return GpSetIntParameter(&gp, "rec.Pruning", 900); }, VOXIRA_IRRELEVANT_PARAMETER},
      {"gp ppr int", [&] { return GpGetIntParameter(&gp, "rec.PPR", &ppr_flag); }, VOXIRA_IRRELEVANT_PARAMETER},
      {"gp ppr string is checked first",
       [&] { return GpSetStringParameter(&gp, "rec.pass1.gp.ppr_priors_file", "x"); },
       VOXIRA_PARAM_SETABLE_ONLY_AT_INIT},
      {"gp string of ppr bool", [&] { return GpSetStringParameter(&gp, "rec.PPR", "1"); },
       VOXIRA_VALUE_MUST_BE_BOOL},
      {"ppr range", [&] { return PprSetFloatParameter(&gp, "rec.pass1.gp.ppr_startup_pruning_threshold", 2.0f); },
       VOXIRA_VALUE_TOO_LARGE},
      {"pp obs init only", [&] { return PpSetIntParameter(nullptr, "obs.SumProbs", 1); },
       VOXIRA_PARAM_SETABLE_ONLY_AT_INIT},
      {"pp write only", [&] { return PpGetIntParameter(nullptr, "rec.svVerifyDoEnd", &i); }, VOXIRA_PARAM_WRITE_ONLY},
      {"pp not obs", [&] { return PpGetIntParameter(nullptr, "rec.Pruning", &i); }, VOXIRA_IRRELEVANT_PARAMETER},
      {"obs readable", [&] { return ObsGetIntParameter(nullptr, "rec.Pruning", &i); }, VOXIRA_IRRELEVANT_PARAMETER},
      {"obs unknown", [&] { return ObsGetStringParameter(nullptr, "obs.Nothing", text, 8); },
       VOXIRA_UNKNOWN_PARAMETER},
      {"bt range", [&] { return BacktraceSetIntParameter(nullptr, "rec.pass1.bt.NBestPruningThreshold", 5); },
       VOXIRA_VALUE_TOO_SMALL},
      {"bt without n-best data",
       [&] { return BacktraceGetFloatParameter(nullptr, "rec.pass1.bt.NBestNumAnswersRatio", &f); },
       VOXIRA_IRRELEVANT_PARAMETER},
      {"bt string", [&] { return BacktraceGetStringParameter(nullptr, "rec.ConfidenceMethod", text, 8); },
       VOXIRA_IRRELEVANT_PARAMETER},
  };
  for (const Case &c : cases) EXPECT_EQ(c.call(), c.expected) << c.what;
  EXPECT_EQ(gp.wtw, 5);
  // Three refused int reads were handed i, and none of them may write to it.
  EXPECT_EQ(i, -1);
  // This read answers VOXIRA_IRRELEVANT_PARAMETER and still writes its output; starting from -1 is
  // what tells a written 0 from an untouched variable.
  EXPECT_EQ(ppr_flag, 0) << "without a phone-posterior object \"rec.PPR\" reads as off";
  // Settings the grammar processor does hold are accepted by the same function and land in the
  // record's fields, which shows that the refusals above depend on the name and value given.
  EXPECT_EQ(GpSetIntParameter(&gp, "rec.PruneRejects", 1), 0);
  EXPECT_EQ(gp.prune_rejects, 1);
  EXPECT_EQ(GpSetIntParameter(&gp, "rec.BacktraceFinalsOnly", 1), 0);
  EXPECT_EQ(gp.use_only_final, 1);
  FREE(gp.confidence_method);
}

}  // namespace
