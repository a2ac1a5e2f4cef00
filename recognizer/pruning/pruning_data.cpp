/*
 * Keeps the beam and the running best score of a decoding pass. pruning_init_sentence sets the
 * starting scores; at each step PruningUpdate freezes the cut-off reached so far and lowers best,
 * and PruningRecordBest raises best again as scores come in. AdjustPruningInterval can tighten the
 * cut-off when many hypotheses are active. All state lives in the PRUNING_DATA passed in.
 */
#include "recognizer/pruning/pruning_data.h"

#include "utilities/memory.h"
#include "utilities/messages.h"
#include "utilities/voxira_status.h"

PRUNING_DATA *PruningDataNew(int *status) {
  auto *data = static_cast<PRUNING_DATA *>(CALLOC(1, sizeof(PRUNING_DATA), PRUNING_DATA_ACCOUNT));
  if (data == nullptr) {
    report_nonfatal_error("PruningDataNew", "Failed to allocate a PRUNING_DATA object!\n");
    if (status != nullptr) *status = VOXIRA_ALLOCATE_FAILED;
    return nullptr;
  }
  data->step_decay = kPruningStepDecay;
  if (status != nullptr) *status = VOXIRA_OK;
  return data;
}

void PruningDataFree(PRUNING_DATA *data) {
  if (data != nullptr) FREEAndCheck(data, sizeof(PRUNING_DATA), PRUNING_DATA_ACCOUNT);
}

int pruning_init_sentence(PRUNING_DATA *data, int beam, int adjust, int threshold1, int amount1, int threshold2,
                          int amount2, int threshold3, int amount3) {
  constexpr const char *kFunction = "pruning_init_sentence";
  if (beam < 0) report_fatal_error(kFunction, "Illegal pruning value (%d)!\n", beam);
  if (beam > 10000) report_fatal_error(kFunction, "Suspicious pruning value (%d):  Old log base?\n", beam);
  data->beam = beam;
  data->best = -beam;
  // Equals best - beam, so a first PruningUpdate with a zero adjustment computes this same value.
  data->step_threshold = -2 * beam;
  data->adjustment = 0;
  data->adjust = adjust;
  data->thresholds[0] = threshold1;
  data->thresholds[1] = threshold2;
  data->thresholds[2] = threshold3;
  data->amounts[0] = amount1;
  data->amounts[1] = amount2;
  data->amounts[2] = amount3;
  return 1;
}

void PruningUpdate(PRUNING_DATA *data) {
  data->step_threshold = data->best + data->adjustment - data->beam;
  // Without this drop, scores that fall from step to step could not beat the old best, and
  // PruningRecordBest would keep the old tag.
  data->best -= data->step_decay;
}

void PruningRecordBest(PRUNING_DATA *data, std::int32_t score, BacktraceTag *tag) {
  if (data->best < score) {
    data->best = score;
    data->best_tag = tag;
  }
}

std::int32_t PruningGetThreshold(const PRUNING_DATA *data) { return data->best + data->adjustment - data->beam; }
std::int32_t PruningGetBestScore(const PRUNING_DATA *data) { return data->best; }
BacktraceTag *PruningGetBestTag(const PRUNING_DATA *data) { return data->best_tag; }
std::int32_t PruningGetReference(const PRUNING_DATA *data) { return data->step_threshold + data->beam; }

void AdjustPruningInterval(PRUNING_DATA *data, int num_active) {
  if (data->adjust) {
    // The first match wins, so the thresholds must ascend: with 100, 200 and 300, a count of 250
    // takes amounts[1].
    if (num_active < data->thresholds[0]) data->adjustment = 0;
    else if (num_active < data->thresholds[1]) data->adjustment = data->amounts[0];
    else if (num_active < data->thresholds[2]) data->adjustment = data->amounts[1];
    else data->adjustment = data->amounts[2];
  }
  // An adjustment above the beam would lift the cut-off over best itself and prune even the
  // leading hypothesis.
  if (data->adjustment > data->beam) {
    report_nonfatal_error("AdjustPruningInterval", "adjustment > interval (%d > %d) !\n", data->adjustment, data->beam);
    data->adjustment = 0;
  }
}
