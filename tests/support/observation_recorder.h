#pragma once
// The package's Gaussian-mixture scorer with a log: installed as the "mixt" builder, every scorer
// it builds records each (distribution, frame) evaluation the decode asks for, with its score, or
// answers the evaluations from the recorded table instead of scoring (the search alone). The
// decode benchmark replays the record through a plain scorer (the scoring alone); the package
// reference decoder reads the number of frames the decode consumed from it.

#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "front-end/scoring/obs_mixt.h"

namespace mivra_test {

struct ObservationLog {
  enum class Mode { kRecord, kAnswerFromTable };
  struct Evaluation {
    const ObsDistribution *distribution;
    int frame;
    ScaledLogProb score;
  };
  Mode mode = Mode::kRecord;
  std::vector<Evaluation> evaluations;  // in the order asked, while recording
  int last_frame = -1;                  // the highest frame asked since the last Clear
  // What kAnswerFromTable answers; filled by Freeze from the record.
  std::unordered_map<std::uint64_t, ScaledLogProb> table;
  int misses = 0;  // evaluations the table did not hold (answered with the floor)
  ObsMixt *scorer = nullptr;  // the scorer built last over this log

  void Clear() {
    evaluations.clear();
    last_frame = -1;
    misses = 0;
  }
  // The record as a table, for the search-alone runs.
  void Freeze();
  static std::uint64_t Key(const ObsDistribution *d, int frame) {
    return (static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(d)) << 20) ^ static_cast<std::uint64_t>(frame);
  }
};

class RecordingMixt : public ObsMixt {
 public:
  RecordingMixt(ResourcePoolClient *pool, VoxiraConfig *config, const char *inventory, const char *distributions,
                Vocabulary **inventory_out, ObservationLog *log)
      : ObsMixt(pool, config, inventory, distributions, inventory_out), log_(log) {
    log_->scorer = this;
  }
  ScaledLogProb Eval(const ObsDistribution *distribution, int frame, int slot) override;

 private:
  ObservationLog *log_;
};

// Scorers built for "mixt" from now on log into `log`; null puts the plain builder back.
void ObservationRecorderInstall(ObservationLog *log);

}  // namespace mivra_test
