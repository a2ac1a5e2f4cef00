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
  void Set(const std::string &name, int frame, std::int32_t score) {
    table[{Add(name), frame}] = score;
    flat.clear();
  }
  // Copies the table into a dense array over the ids so far and frames 0 .. frames - 1, which
  // answers from then on instead of the map: a look-up costs an array read, as in a plain loop
  // over score tables, so that a benchmark times the engine and not the map. Call it after the
  // last change to the table; Set drops the copy.
  void Flatten(int frames) {
    flat_ids = static_cast<int>(ids.size());
    flat_frames = frames > 0 ? frames : 0;
    flat.assign(static_cast<std::size_t>(flat_ids) * static_cast<std::size_t>(flat_frames), fallback);
    flat_complete = true;
    for (const auto &[key, score] : table) {
      if (key.first >= 0 && key.first < flat_ids && key.second >= 0 && key.second < flat_frames)
        flat[FlatIndex(key.first, key.second)] = score;
      else
        flat_complete = false;
    }
  }
  std::int32_t Score(int id, int frame) const {
    if (!flat.empty()) {
      if (id >= 0 && id < flat_ids && frame >= 0 && frame < flat_frames) return flat[FlatIndex(id, frame)];
      if (flat_complete) return fallback;
    }
    auto it = table.find({id, frame});
    return it != table.end() ? it->second : fallback;
  }

  // The dense copy: id-major, flat_frames per id; empty until Flatten.
  std::vector<std::int32_t> flat;
  int flat_ids = 0;
  int flat_frames = 0;
  bool flat_complete = false;  // every table entry lies inside it
  std::size_t FlatIndex(int id, int frame) const {
    return static_cast<std::size_t>(id) * static_cast<std::size_t>(flat_frames) + static_cast<std::size_t>(frame);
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
