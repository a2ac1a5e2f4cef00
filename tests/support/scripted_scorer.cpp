/*
 * Connects a test's score script to the engine through a replaceable scorer builder. Installing a
 * script publishes it in a global that the builder reads, and each scorer then looks up names and
 * scores in that script through a borrowed pointer, so the script must outlive its scorers.
 */
#include "support/scripted_scorer.h"

#include <atomic>

#include "utilities/memory.h"

namespace mivra_test {

namespace {
std::atomic<ScoreScript *> g_script{nullptr};

ObsBase *BuildScripted(ResourcePoolClient *pool, VoxiraConfig *, const char *, const char *, Vocabulary **inventory) {
  ScoreScript *script = g_script.load();
  if (script == nullptr) return nullptr;
  ++script->builds;
  auto *scorer = new ScriptedScorer(pool, script);
  *inventory = script->inventory;
  return scorer;
}
}  // namespace

ScriptedScorer::ScriptedScorer(ResourcePoolClient *pool, ScoreScript *script) : ObsBase(pool), script_(script) {
  // Sized by the names known now; names added to the script later are not found by this scorer.
  score_cache.Resize(static_cast<int>(script->ids.size()));
  score_cache.Reset();
  distributions_.resize(script->ids.size());
}

ScaledLogProb ScriptedScorer::Eval(const ObsDistribution *d, int frame, int) {
  ++script_->evaluations;
  if (script_->record) script_->evaluated.emplace_back(d->cache_id, frame);
  return script_->Score(d->cache_id, frame);
}

char *ScriptedScorer::ObsName(const char *name) { return STRDUP(name); }

ObsDistribution *ScriptedScorer::ObsFindDist(const char *name) {
  auto it = script_->ids.find(name);
  if (it == script_->ids.end()) return nullptr;
  const auto id = static_cast<std::size_t>(it->second);
  if (id >= distributions_.size()) return nullptr;  // named after this scorer was built
  // Made on first request and then kept, so a name yields the same pointer each time. Its cache_id
  // is the script's id, which Eval uses for the look-up.
  if (!distributions_[id]) {
    distributions_[id] = std::make_unique<ObsDistribution>();
    distributions_[id]->cache_id = it->second;
  }
  return distributions_[id].get();
}

const ObsDistribution *ScriptedScorer::Distribution(const std::string &name) { return ObsFindDist(name.c_str()); }

void ScriptedScorerInstall(ScoreScript *script) {
  // Stored before the builder is registered, so that a build finds the script.
  g_script.store(script);
  ObsSetScorerBuilder("mixt", script != nullptr ? BuildScripted : nullptr);
}

}  // namespace mivra_test
