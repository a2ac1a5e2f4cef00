#pragma once
// An observation scorer that answers a table of (distribution, frame) scores instead of scoring
// features, and counts what it is asked: the test double of the phone processor and the search.
// Distributions are named as the phone processor binds them ("<model>-<state>"); a name the
// script does not hold is not found. ScriptedScorerInstall makes it the "mixt" builder, so that an
// observation object made over a configuration with "obs.ObservationMethod" "mixt" gets one.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "front-end/scoring/obs.h"
#include "front-end/scoring/obs_base.h"

namespace mivra_test {

struct ScoreScript {
  // The score of every (distribution, frame) the table does not hold.
  std::int32_t fallback = 0;
  std::map<std::string, int> ids;                      // distribution name -> id
  std::map<std::pair<int, int>, std::int32_t> table;   // (id, frame) -> score
  Vocabulary *inventory = nullptr;                     // what the scorer reports
  // Counters over every scorer built from this script.
  int evaluations = 0;
  int builds = 0;
  bool record = false;
  std::vector<std::pair<int, int>> evaluated;  // (id, frame), when recording

  int Add(const std::string &name) {
    auto it = ids.find(name);
    if (it != ids.end()) return it->second;
    const int id = static_cast<int>(ids.size());
    ids.emplace(name, id);
    return id;
  }
  void Set(const std::string &name, int frame, std::int32_t score) { table[{Add(name), frame}] = score; }
  std::int32_t Score(int id, int frame) const {
    auto it = table.find({id, frame});
    return it != table.end() ? it->second : fallback;
  }
};

class ScriptedScorer : public ObsBase {
 public:
  ScriptedScorer(ResourcePoolClient *pool, ScoreScript *script);
  ScaledLogProb Eval(const ObsDistribution *distribution, int frame, int slot) override;
  char *ObsName(const char *name) override;
  ObsDistribution *ObsFindDist(const char *name) override;
  Vocabulary *GetInventory() override { return script_->inventory; }
  void Load(const char *, const char *, Vocabulary **inventory) override { *inventory = script_->inventory; }
  void InitSentence() override { score_cache.Reset(); }
  void InitFrame(int) override {}
  void EndFrame() override {}
  void EndSentence(RecResult *) override {}
  void ResetObsDistCache() override { score_cache.Reset(); }

  const ObsDistribution *Distribution(const std::string &name);

 private:
  ScoreScript *script_;
  std::vector<std::unique_ptr<ObsDistribution>> distributions_;
};

// Builds scripted scorers over the script from now on; null puts no builder back.
void ScriptedScorerInstall(ScoreScript *script);

}  // namespace mivra_test
