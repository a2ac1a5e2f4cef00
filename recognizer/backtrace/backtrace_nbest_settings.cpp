/*
 * Maps parameter names to fields of a pass's n-best data and reads or writes them there.
 * BacktraceNBestSettingOf turns a name into a setting, BacktraceNBestSettingIsFloat tells its
 * type, and the matching int or float function does the access. Those four functions share Target,
 * which checks the setting and finds the data; the setters clamp the pruning threshold and the
 * answers ratio before storing them.
 */
#include "recognizer/backtrace/backtrace_nbest_settings.h"

#include <climits>
#include <cstring>

#include "recognizer/backtrace/backtrace_record.h"
#include "recognizer/backtrace/nbest_backtrace_data.h"
#include "recognizer/backtrace/simple_backtrace.h"
#include "utilities/messages.h"
#include "utilities/voxira_status.h"

namespace {

// Indexed by BacktraceNBestSetting, so the order must follow the enum:
// "rec.pass1.bt.NBestUsePruning" sits at 2, as BT_NBEST_USE_PRUNING does. A setting added without
// a name would leave a null for strcmp to read.
constexpr const char *kParameters[BT_NBEST_NUM_SETTINGS] = {
    "rec.pass1.bt.NBestRemoveDuplicates",    "rec.pass1.bt.NBestRemovePauseDuplicates",
    "rec.pass1.bt.NBestUsePruning",          "rec.pass1.bt.NBestUseRecognizerPruning",
    "rec.pass1.bt.NBestPruningThreshold",    "rec.pass1.bt.NBestUseProbsFromGP",
    "rec.pass1.bt.NBestNumAnswersRatio",
};

// The n-best data the settings act on; null for a pass that is not n-best.
NBestBacktraceData *NBestData(BACKTRACE *bt) {
  if (bt == nullptr || bt->methods == nullptr || bt->methods->kind != kBacktraceSimple) return nullptr;
  return simple_backtrace_get_nbest(bt);
}

// The answers ratio is a float and gives null here; callers may dereference the result because
// Target has already refused that setting.
int *IntField(NBestBacktraceData *data, int setting) {
  switch (setting) {
    case BT_NBEST_REMOVE_DUPLICATES: return &data->remove_duplicates;
    case BT_NBEST_REMOVE_PAUSE_DUPLICATES: return &data->remove_pause_duplicates;
    case BT_NBEST_USE_PRUNING: return &data->use_pruning;
    case BT_NBEST_USE_RECOGNIZER_PRUNING: return &data->use_recognizer_pruning;
    case BT_NBEST_PRUNING_THRESHOLD: return &data->pruning_threshold;
    case BT_NBEST_USE_PROBS_FROM_GP: return &data->use_probs_from_gp;
    default: return nullptr;
  }
}

// The data when the setting applies; else null with the status to answer.
NBestBacktraceData *Target(BACKTRACE *bt, int setting, int is_float, int *status) {
  *status = VOXIRA_OK;
  // A wrong setting wins over a missing n-best pass: the ratio asked for as an int answers 39 even
  // where there are no data.
  if (setting < 0 || setting >= BT_NBEST_NUM_SETTINGS || BacktraceNBestSettingIsFloat(setting) != is_float) {
    *status = VOXIRA_UNKNOWN_PARAMETER;
    return nullptr;
  }
  NBestBacktraceData *data = NBestData(bt);
  if (data == nullptr) *status = VOXIRA_IRRELEVANT_PARAMETER;
  return data;
}

}  // namespace

// The sign is dropped first: -2.5 becomes 2.5 and 1.0 is kept, while 0.4 and -0.4 both give the
// default.
float NBestClampAnswersRatio(float ratio) {
  if (ratio < 0.0f) ratio = -ratio;
  if (ratio < 1.0f) {
    report_warning("BacktraceNBestAllocate", "max_num_answers_ratio (= %f) must be > 1.0!  Setting it to %f\n",
                   static_cast<double>(ratio), static_cast<double>(kNBestDefaultAnswersRatio));
    ratio = kNBestDefaultAnswersRatio;
  }
  return ratio;
}

// The sign is dropped, so -500 and 500 set the same threshold.
int NBestClampPruningThreshold(int threshold) {
  // The most negative int has no positive counterpart.
  if (threshold < 0) threshold = threshold == INT_MIN ? INT_MAX : -threshold;
  return threshold;
}

// The whole name must match, case included. The -1 may be passed on to the accessors, where Target
// answers it with 39.
int BacktraceNBestSettingOf(const char *parameter) {
  if (parameter == nullptr) return -1;
  for (int i = 0; i < BT_NBEST_NUM_SETTINGS; ++i) {
    if (std::strcmp(parameter, kParameters[i]) == 0) return i;
  }
  return -1;
}

int BacktraceNBestSettingIsFloat(int setting) { return setting == BT_NBEST_NUM_ANSWERS_RATIO ? 1 : 0; }

int BacktraceSetNBestInt(BACKTRACE *bt, int setting, int value) {
  int status = 0;
  NBestBacktraceData *data = Target(bt, setting, 0, &status);
  if (data != nullptr) {
    // Only the threshold is adjusted; the other int settings are stored as given.
    if (setting == BT_NBEST_PRUNING_THRESHOLD) value = NBestClampPruningThreshold(value);
    *IntField(data, setting) = value;
  }
  return status;
}

int BacktraceGetNBestInt(BACKTRACE *bt, int setting, int *value) {
  int status = 0;
  NBestBacktraceData *data = Target(bt, setting, 0, &status);
  // A null pointer asks just for the status, which tells whether the setting applies.
  if (data != nullptr && value != nullptr) *value = *IntField(data, setting);
  return status;
}

int BacktraceSetNBestFloat(BACKTRACE *bt, int setting, float value) {
  int status = 0;
  NBestBacktraceData *data = Target(bt, setting, 1, &status);
  if (data != nullptr) data->num_answers_ratio = NBestClampAnswersRatio(value);
  return status;
}

int BacktraceGetNBestFloat(BACKTRACE *bt, int setting, float *value) {
  int status = 0;
  NBestBacktraceData *data = Target(bt, setting, 1, &status);
  if (data != nullptr && value != nullptr) *value = data->num_answers_ratio;
  return status;
}
