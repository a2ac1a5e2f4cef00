#pragma once
// RecTimes: per utterance and in total, the wall time spent in the phone processor and in the
// grammar processor, the wall time of the whole utterance and the process's CPU time, printed as
// real-time factors. Laps are measured on the monotonic clock with microsecond resolution, since
// one decoding step takes only tens of microseconds. CPU time is that of the whole process (every
// thread), as the platform reports it.

#include "utilities/timers.h"

inline constexpr const char *REC_TIMES_ACCOUNT = "RecTimes variables struct";

struct RecTimes {
  float pp_seconds;
  float gp_seconds;
  float wall_seconds;
  float total_wall_seconds;
  float total_pp_seconds;
  float total_gp_seconds;
  float total_user_seconds;
  float total_kernel_seconds;
  int num_utterances;
  int total_frames;
  double start;  // monotonic seconds
  double mark;
  TIMER *timer;  // owned
};

RecTimes *RecTimesNew(int *status);
void RecTimesFree(RecTimes *times);
void RecTimesStartUtterance(RecTimes *times);
void RecTimesMark(RecTimes *times);
void RecTimesAddPpTime(RecTimes *times);
// Adds the time since the mark without moving it.
void RecTimesAddGpTime(RecTimes *times);
void RecTimesEndUtterance(RecTimes *times);
void RecTimesAccumulate(RecTimes *times, int frames);
void RecTimesPrintCurrent(RecTimes *times, int frames);
void RecTimesPrintTotal(RecTimes *times);
