// Every row of the parameter table whose owner the recognizer routes, set and read at run time
// with a value of its type inside its range: the outcome follows from the row's access flags
// and from the level the owner route reaches. Every routed name has a handler, except the
// phone-posterior pruning settings, which have no object to hold them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "routing_fixture.h"
#include "utilities/parameter_table.h"
#include "utilities/voxira_status.h"

using namespace mivra_test;

namespace {

bool RoutedByTheRecognizer(int owner) {
  for (int code : {0, 2, 3, 4, 5, 6, 7, 9, 20})
    if (owner == code) return true;
  return false;
}

bool IsVerificationName(const char *name) { return std::strncmp(name, "rec.sv", 6) == 0; }

int IntInRange(const ParameterInfo &row) {
  if (row.type == PARAM_TYPE_BOOL) return 1;
  if (row.has_min && row.has_max) return row.int_min + (row.int_max - row.int_min) / 3;
  if (row.has_min) return row.int_min + 3;
  if (row.has_max) return row.int_max - 3;
  return 7;
}

float FloatInRange(const ParameterInfo &row) {
  if (row.has_min && row.has_max) return row.float_min + (row.float_max - row.float_min) / 4;
  if (row.has_min) return row.float_min + 0.75f;
  if (row.has_max) return row.float_max - 0.75f;
  return 0.75f;
}

struct Outcome {
  int set = -1;
  int get = -1;
  bool round_trip = false;  // the get gave back what was set
  bool zeroed = false;      // the get's output is 0 or empty
};

Outcome SetAndGet(RecObject *object, const ParameterInfo &row) {
  Outcome o;
  const char *name = row.name;
  if (row.type == PARAM_TYPE_FLOAT) {
    const float value = FloatInRange(row);
    float back = 123.0f;
    o.set = RecSetFloatParameter(object, name, value);
    o.get = RecGetFloatParameter(object, name, &back);
    o.round_trip = back == value;
    o.zeroed = back == 0.0f;
  } else if (row.type == PARAM_TYPE_STRING) {
    char back[32] = "stale";
    o.set = RecSetStringParameter(object, name, "walk");
    o.get = RecGetStringParameter(object, name, back, sizeof back);
    o.round_trip = std::strcmp(back, "walk") == 0;
    o.zeroed = back[0] == '\0';
  } else {
    const int value = IntInRange(row);
    int back = 123456;
    o.set = RecSetIntParameter(object, name, value);
    o.get = RecGetIntParameter(object, name, &back);
    o.round_trip = back == value;
    o.zeroed = back == 0;
  }
  return o;
}

TEST_F(ParameterRoutingTest, EveryRoutedRowAnswersAsItsRowAndRoutePredict) {
  NBestBacktraceData nbest{};
  simple_backtrace_set_nbest(targets_.bt, &nbest);
  int irrelevant = 0;
  int walked = 0;
  std::string unhandled;  // the run-time-settable names no level handles
  for (int i = 0; i < ParameterInfoRowCount; ++i) {
    const ParameterInfo &row = ParameterInfoTable[i];
    if (!RoutedByTheRecognizer(row.owner_code) || FindParameterInfo(row.name) != &row) continue;
    ++walked;
    SCOPED_TRACE(row.name);
    const Outcome o = SetAndGet(object(), row);
    const int access_set = row.settable_at_run_time ? 0
                           : row.settable_at_init   ? VOXIRA_PARAM_SETABLE_ONLY_AT_INIT
                                                    : VOXIRA_PARAM_READ_ONLY;
    const int access_get = row.gettable_at_run_time ? 0 : VOXIRA_PARAM_WRITE_ONLY;

    if (access_set != 0) {
      EXPECT_EQ(o.set, access_set);
    } else if (IsVerificationName(row.name)) {
      EXPECT_EQ(o.set, VOXIRA_ERROR);  // no verifier
    } else if (row.owner_code == PARAM_OWNER_PPR) {
      EXPECT_EQ(o.set, VOXIRA_IRRELEVANT_PARAMETER);  // no phone-posterior pruning object
      ++irrelevant;
      unhandled += std::string(unhandled.empty() ? "" : ", ") + row.name;
    } else {
      EXPECT_EQ(o.set, 0);
    }

    if (access_get != 0) {
      EXPECT_EQ(o.get, access_get);
    } else if (IsVerificationName(row.name)) {
      EXPECT_EQ(o.get, VOXIRA_ERROR);
      EXPECT_TRUE(o.zeroed);
    } else if (row.owner_code == PARAM_OWNER_PPR) {
      EXPECT_EQ(o.get, VOXIRA_IRRELEVANT_PARAMETER);
    } else {
      EXPECT_EQ(o.get, 0);
      if (o.set == 0) {
        EXPECT_TRUE(o.round_trip);
      }
    }
  }
  std::printf("%d routed rows; run-time sets answered 47 (no phone-posterior pruning object): %s\n", walked,
              unhandled.c_str());
  EXPECT_GT(walked, 50);
  EXPECT_GT(irrelevant, 0);
}

}  // namespace
