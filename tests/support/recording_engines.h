#pragma once
// A table of engine operations for tests of the recognizer and its pass: every engine is one
// record per pass that logs the calls made on it and answers as the test's script says (frames
// available from the samples queued, failures at a step, a time cost per step, partial results,
// final answers).

#include <atomic>
#include <string>
#include <vector>

#include "recognizer/pass/pass_engines.h"

struct RecObject;

namespace mivra_test {

struct ScriptedAnswer {
  std::string text;
  int prob = 0;
  int confidence = 0;
  std::vector<int> word_confidences;
};

struct EngineScript {
  // Creation that fails: "times", "bt", "pruning", "pp", "gp" or "" for none.
  std::string fail_creation;
  int creation_status = 1;
  // A frame exists once this many samples are queued for it.
  int samples_per_frame = 160;
  // Frames the front end holds back until the end of data (look-ahead).
  int lookahead_frames = 0;
  // Wall-clock cost of one step, spent in gp_process_frame.
  double step_seconds = 0.0;
  // gp_process_frame fails at this t (-1: never).
  int fail_gp_process_at = -1;
  // backtrace_end_frame reports a new partial result every this many steps (0: never).
  int partial_every = 0;
  std::string partial_text = "partial";
  int nbest = 0;
  std::vector<ScriptedAnswer> answers;
  // Grammars that gp_set_grammar knows.
  std::vector<std::string> grammars = {"top"};
  // gp_initialize expands "${VOXIRA_PACKAGE}" and compares it with "package.Location".
  bool check_package_variable = false;
  int final_score = -12345;
  std::string hypothesis = "yes";
};

struct EngineInstance {
  EngineScript script;
  std::vector<std::string> calls;
  long samples_queued = 0;
  bool end_of_data = false;
  int steps_started = 0;
  std::string expanded_package;
  std::string configured_package;
  std::vector<std::string> consistency_prons;
  std::vector<ScriptedAnswer> answers;
  void *partial_list = nullptr;  // the list that partial results go to
  BacktraceHost *host = nullptr;  // what the pass gave the backtrace
};

// The table; engines made through it copy the script as it stands at their creation.
const PassEngines *RecordingEngines();
EngineScript &RecordingScript();
// Counts of creations where the expanded package variable differed from the package location.
std::atomic<int> &PackageVariableMismatches();
// The engines of an object's pass (null without one).
EngineInstance *EnginesOf(RecObject *object);

// Installs the recording table for the life of the guard, with a fresh script.
class RecordingEnginesGuard {
 public:
  RecordingEnginesGuard();
  ~RecordingEnginesGuard();
  RecordingEnginesGuard(const RecordingEnginesGuard &) = delete;
  RecordingEnginesGuard &operator=(const RecordingEnginesGuard &) = delete;
};

}  // namespace mivra_test
