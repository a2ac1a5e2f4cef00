#pragma once
// The run-time n-best settings of a backtrace ("rec.pass1.bt.NBest..."). They act on the n-best
// data of an n-best pass; a pass without it answers 47 (VOXIRA_IRRELEVANT_PARAMETER).

struct BACKTRACE;

enum BacktraceNBestSetting {
  BT_NBEST_REMOVE_DUPLICATES,
  BT_NBEST_REMOVE_PAUSE_DUPLICATES,
  BT_NBEST_USE_PRUNING,
  BT_NBEST_USE_RECOGNIZER_PRUNING,
  BT_NBEST_PRUNING_THRESHOLD,
  BT_NBEST_USE_PROBS_FROM_GP,
  BT_NBEST_NUM_ANSWERS_RATIO,
  BT_NBEST_NUM_SETTINGS
};

// The setting of a parameter name; -1 for a name that is not one of them.
int BacktraceNBestSettingOf(const char *parameter);
// 1 for the one float setting (the answers ratio), 0 for the int ones.
int BacktraceNBestSettingIsFloat(int setting);

// Statuses: 0 done, 47 not an n-best pass, 39 not a setting of the n-best data.
int BacktraceSetNBestInt(BACKTRACE *bt, int setting, int value);
int BacktraceGetNBestInt(BACKTRACE *bt, int setting, int *value);
int BacktraceSetNBestFloat(BACKTRACE *bt, int setting, float value);
int BacktraceGetNBestFloat(BACKTRACE *bt, int setting, float *value);
