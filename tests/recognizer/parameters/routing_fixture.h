/*
 * Lets a test set a parameter through a recognizer object and then look at the record it landed
 * in. The engine table is a copy of the recording one whose replaced slots ignore the engine
 * pointer they are handed and go through the shared Targets() pointer. The fixture points that at
 * its own targets_, installs the table and only then builds the recognizer; teardown undoes this
 * in reverse, because a slot called while Targets() is null would dereference null.
 */
#pragma once
// A recognizer object whose pass runs on the recording engines, except where parameters land:
// the grammar processor's parameters reach a real grammar processor record, the backtrace's a
// real backtrace (with n-best data when the test attaches it), and the front end reports the
// test's sampling rate.

#include <gtest/gtest.h>

#include "recognizer/backtrace/nbest_backtrace_data.h"
#include "recognizer/backtrace/simple_backtrace.h"
#include "recognizer/grammar/gp_record.h"
#include "recognizer/parameters/backtrace_parameters.h"
#include "recognizer/parameters/gp_parameters.h"
#include "support/backtraces.h"
#include "support/recognizer_config.h"
#include "support/recording_engines.h"
#include "utilities/memory.h"
#include "utilities/messages.h"

namespace mivra_test {

// Where the engine table's parameter slots land; one fixture at a time.
struct ParameterTargets {
  GRAMMAR_PROCESSOR gp{};
  BACKTRACE *bt = nullptr;
  int sampling_rate = 16000;  // 0: the phone processor has no front end
  int num_nbest = 10;
};

// The slot lambdas capture nothing, so this pointer is how they find the running test. It is
// returned by reference so that the fixture can assign it.
inline ParameterTargets *&Targets() {
  static ParameterTargets *targets = nullptr;
  return targets;
}

inline const PassEngines *ParameterEngines() {
  // Built once and kept for the life of the program. One table serves all tests because the
  // lambdas look up Targets() at call time, not when the table is built.
  static const PassEngines table = [] {
    PassEngines e = *RecordingEngines();
    e.gp_parameters = {
        [](GRAMMAR_PROCESSOR *, const char *n, int v) { return GpSetIntParameter(&Targets()->gp, n, v); },
        [](GRAMMAR_PROCESSOR *, const char *n, float v) { return GpSetFloatParameter(&Targets()->gp, n, v); },
        [](GRAMMAR_PROCESSOR *, const char *n, const char *v) { return GpSetStringParameter(&Targets()->gp, n, v); },
        [](GRAMMAR_PROCESSOR *, const char *n, int *v) { return GpGetIntParameter(&Targets()->gp, n, v); },
        [](GRAMMAR_PROCESSOR *, const char *n, float *v) { return GpGetFloatParameter(&Targets()->gp, n, v); },
        [](GRAMMAR_PROCESSOR *, const char *n, char *b, int s) {
          return GpGetStringParameter(&Targets()->gp, n, b, s);
        }};
    e.bt_parameters = {
        [](BACKTRACE *, const char *n, int v) { return BacktraceSetIntParameter(Targets()->bt, n, v); },
        [](BACKTRACE *, const char *n, float v) { return BacktraceSetFloatParameter(Targets()->bt, n, v); },
        [](BACKTRACE *, const char *n, const char *v) { return BacktraceSetStringParameter(Targets()->bt, n, v); },
        [](BACKTRACE *, const char *n, int *v) { return BacktraceGetIntParameter(Targets()->bt, n, v); },
        [](BACKTRACE *, const char *n, float *v) { return BacktraceGetFloatParameter(Targets()->bt, n, v); },
        [](BACKTRACE *, const char *n, char *b, int s) { return BacktraceGetStringParameter(Targets()->bt, n, b, s); }};
    e.bt_enrollment_setting = [](BACKTRACE *, const char *n) { return BacktraceEnrollmentSetting(Targets()->bt, n); };
    // The rate is written before it is tested, so a failing call still leaves 0 in the caller's
    // output: 22050 gives 22050 and returns 1, while 0 gives 0, a message and a return of 0.
    e.pp_sampling_rate = [](PHONE_PROCESSOR *, int *rate) {
      *rate = Targets()->sampling_rate;
      if (*rate == 0) report_nonfatal_error("front end", "No FrontEnd in OBS_PRMS\n");
      return *rate != 0 ? 1 : 0;
    };
    e.gp_change_num_nbest = [](GRAMMAR_PROCESSOR *, int n) { Targets()->num_nbest = n; };
    e.gp_num_answers = [](GRAMMAR_PROCESSOR *) { return Targets()->num_nbest; };
    return e;
  }();
  return &table;
}

class ParameterRoutingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_message_level(4);
    Targets() = &targets_;
    backtrace_ = MakeBacktrace(&bt_client_);
    ASSERT_NE(backtrace_, nullptr);
    targets_.bt = backtrace_.get();
    PassInstallEngines(ParameterEngines());
    rec_ = std::make_unique<TestRecognizer>();
    ASSERT_NE(rec_->object, nullptr) << rec_->status;
  }
  void TearDown() override {
    rec_.reset();
    // A test may have attached n-best data that lives in its own body and is gone by now, so it is
    // detached before the backtrace is destroyed. The pointer is null when SetUp stopped early,
    // since TearDown runs even then.
    if (targets_.bt != nullptr) simple_backtrace_set_nbest(targets_.bt, nullptr);
    FREE(targets_.gp.confidence_method);
    Targets() = nullptr;
  }
  RecObject *object() { return rec_->object.get(); }
  EngineInstance *engines() { return EnginesOf(object()); }
  RECOGNIZER *recognizer() { return object()->recognizer; }

  // Members are destroyed bottom up: the backtrace goes before the pool client and the pool it was
  // made with, and guard_ goes last.
  RecordingEnginesGuard guard_;
  ParameterTargets targets_;
  ResourcePool bt_pool_;
  ResourcePoolClient bt_client_{&bt_pool_};
  BacktracePtr backtrace_;
  std::unique_ptr<TestRecognizer> rec_;
};

}  // namespace mivra_test
