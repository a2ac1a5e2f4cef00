#pragma once
// PRUNING_DATA: the beam of a recognition pass and the best score of the current decoding step.
// The grammar processor prunes against best + adjustment - beam; the phone processor skips
// observation work below the previous step's best plus the adjustment. The adjustment narrows
// the beam when many hypotheses are active.

#include <cstdint>

struct BacktraceTag;

inline constexpr const char *PRUNING_DATA_ACCOUNT = "Pruning Data";
inline constexpr std::int32_t kPruningStepDecay = 500000;

struct PRUNING_DATA {
  std::int32_t beam;
  std::int32_t best;
  std::int32_t step_threshold;
  BacktraceTag *best_tag;
  std::int32_t step_decay;
  std::int32_t adjust;
  std::int32_t adjustment;
  std::int32_t thresholds[3];
  std::int32_t amounts[3];
};

PRUNING_DATA *PruningDataNew(int *status);
void PruningDataFree(PRUNING_DATA *data);
// A beam outside 0 to 10000 is a fault of the caller (configuration values are checked where
// they are read) and fatal. 1.
int pruning_init_sentence(PRUNING_DATA *data, int beam, int adjust, int threshold1, int amount1, int threshold2,
                          int amount2, int threshold3, int amount3);
// Start of a decoding step.
void PruningUpdate(PRUNING_DATA *data);
// Keeps the strictly larger score and its tag.
void PruningRecordBest(PRUNING_DATA *data, std::int32_t score, BacktraceTag *tag);
std::int32_t PruningGetThreshold(const PRUNING_DATA *data);
std::int32_t PruningGetBestScore(const PRUNING_DATA *data);
BacktraceTag *PruningGetBestTag(const PRUNING_DATA *data);
std::int32_t PruningGetReference(const PRUNING_DATA *data);
void AdjustPruningInterval(PRUNING_DATA *data, int num_active);
