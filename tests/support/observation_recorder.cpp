/*
 * Puts a logging scorer in the place of the "mixt" one. Installing stores the log in a global and
 * registers a builder, which hands that log to each scorer it builds. Evaluations then either go
 * through the real scorer and are appended to the log, or are looked up in the table that Freeze
 * made from an earlier recording.
 */
#include "support/observation_recorder.h"

#include <atomic>
#include <mutex>

#include "front-end/scoring/obs.h"
#include "recognizer/object/rec_object.h"
#include "utilities/messages.h"

namespace mivra_test {

namespace {
// Read only when a scorer is built: a scorer keeps the log it was given, whatever is installed
// later.
std::atomic<ObservationLog *> g_log{nullptr};

ObsBase *BuildRecording(ResourcePoolClient *pool, VoxiraConfig *config, const char *inventory,
                        const char *distributions, Vocabulary **inventory_out) {
  auto *scorer = new RecordingMixt(pool, config, inventory, distributions, inventory_out, g_log.load());
  if (scorer->ok()) return scorer;
  delete scorer;
  return nullptr;
}
}  // namespace

void ObservationLog::Freeze() {
  table.clear();
  table.reserve(evaluations.size());
  // A pair evaluated more than once keeps its last score.
  for (const Evaluation &e : evaluations) table[Key(e.distribution, e.frame)] = e.score;
}

ScaledLogProb RecordingMixt::Eval(const ObsDistribution *distribution, int frame, int slot) {
  // Raised in both modes, so the frame count is also available when answering from the table.
  if (frame > log_->last_frame) log_->last_frame = frame;
  if (log_->mode == ObservationLog::Mode::kAnswerFromTable) {
    auto it = log_->table.find(ObservationLog::Key(distribution, frame));
    if (it != log_->table.end()) return it->second;
    ++log_->misses;
    return kObsScoreBeforeUtterance;
  }
  const ScaledLogProb score = ObsMixt::Eval(distribution, frame, slot);
  log_->evaluations.push_back({distribution, frame, score});
  return score;
}

void ObservationRecorderInstall(ObservationLog *log) {
  // The first recognizer object registers the plain scorers once: have that happen now (a
  // creation without a configuration fails right after it), so that it cannot undo this later.
  static std::once_flag registered;
  std::call_once(registered, [] {
    // The creation is expected to fail, so error reports are silenced around it and then put back
    // as they were.
    const bool errors = nonfatal_errors_enabled();
    disable_nonfatal_errors();
    int status = 0;
    RecNewObject(nullptr, nullptr, &status);
    if (errors) enable_nonfatal_errors();
  });
  // The log is stored before the builder is registered, so that the recording builder finds it.
  g_log.store(log);
  ObsSetScorerBuilder("mixt", log != nullptr ? BuildRecording : ObsMixtBuild);
}

}  // namespace mivra_test
