/*
 * Times an utterance in laps and as a whole, and keeps running totals for averages and real-time
 * factors. RecTimesStartUtterance resets the current figures; each step then sets the mark, adds
 * the pp lap, which moves the mark, and adds the gp lap from there. RecTimesEndUtterance has to
 * come before RecTimesAccumulate and RecTimesPrintCurrent, which read the wall time it sets and
 * the timer it stops.
 */
#include "recognizer/timing/rec_times.h"

#include <cstdio>

#include "platform/times.h"
#include "utilities/memory.h"
#include "utilities/messages.h"
#include "utilities/voxira_status.h"

namespace {

double Now() { return platform_monotonic_seconds(); }

// Frames are 10 ms.
double AudioSeconds(int frames) { return frames * 0.01; }

// Without audio the factor is 0.0 instead of a division by zero; 2 seconds of work on 400 frames,
// which is 4 seconds, gives 0.5.
double Ratio(double value, double seconds) { return seconds > 0 ? value / seconds : 0.0; }

double PerUtterance(double total, int n) { return n > 0 ? total / n : 0.0; }

}  // namespace

RecTimes *RecTimesNew(int *status) {
  // The zeroed memory is what starts the totals at 0, as RecTimesStartUtterance resets just the
  // current utterance's fields.
  auto *times = static_cast<RecTimes *>(CALLOC(1, sizeof(RecTimes), REC_TIMES_ACCOUNT));
  if (times != nullptr) times->timer = new_timer();
  if (times == nullptr || times->timer == nullptr) {
    FREE(times);
    if (status != nullptr) *status = VOXIRA_ALLOCATE_FAILED;
    return nullptr;
  }
  if (status != nullptr) *status = VOXIRA_OK;
  return times;
}

void RecTimesFree(RecTimes *times) {
  if (times == nullptr) return;
  free_timer(times->timer);
  FREEAndCheck(times, sizeof(RecTimes), REC_TIMES_ACCOUNT);
}

void RecTimesStartUtterance(RecTimes *times) {
  times->pp_seconds = 0;
  times->gp_seconds = 0;
  times->wall_seconds = 0;
  times->start = Now();
  times->mark = times->start;
  clear_timer(times->timer);
  start_timer(times->timer);
}

void RecTimesMark(RecTimes *times) { times->mark = Now(); }

void RecTimesAddPpTime(RecTimes *times) {
  const double now = Now();
  // Subtracted as doubles, with only the lap narrowed: near 100000 seconds neighbouring floats are
  // about 0.008 apart, which would swallow a lap of microseconds.
  times->pp_seconds += static_cast<float>(now - times->mark);
  times->mark = now;
}

// A second call with no new mark in between would count the same stretch twice.
void RecTimesAddGpTime(RecTimes *times) { times->gp_seconds += static_cast<float>(Now() - times->mark); }

void RecTimesEndUtterance(RecTimes *times) {
  stop_timer(times->timer);
  times->wall_seconds = static_cast<float>(Now() - times->start);
}

// Call once per utterance, since each call adds the current figures again.
void RecTimesAccumulate(RecTimes *times, int frames) {
  times->total_pp_seconds += times->pp_seconds;
  times->total_gp_seconds += times->gp_seconds;
  times->total_wall_seconds += times->wall_seconds;
  times->total_user_seconds += times->timer->user_seconds;
  times->total_kernel_seconds += times->timer->kernel_seconds;
  times->num_utterances += 1;
  times->total_frames += frames;
}

void RecTimesPrintCurrent(RecTimes *times, int frames) {
  const double audio = AudioSeconds(frames);
  const double user = times->timer->user_seconds;
  // The factor counts user and kernel time, while the seconds printed beside it are user time
  // alone.
  const double cpu = user + times->timer->kernel_seconds;
  report_info_text("CURR_TIMES: %.2f secs (%.2fp %.2fg) %.3fxRT (%.2f sec %.3fxcpuRT)\n",
                   static_cast<double>(times->wall_seconds), static_cast<double>(times->pp_seconds),
                   static_cast<double>(times->gp_seconds), Ratio(times->wall_seconds, audio), user, Ratio(cpu, audio));
}

void RecTimesPrintTotal(RecTimes *times) {
  const double audio = AudioSeconds(times->total_frames);
  const int n = times->num_utterances;
  const double cpu = static_cast<double>(times->total_user_seconds) + times->total_kernel_seconds;
  // Seconds are averages per utterance, but factors divide totals by total audio: 2 utterances
  // with 6 seconds of wall time over 1000 frames print 3.00 secs and 0.600xRT.
  report_info_text("TOTAL_TIMES: %.2f secs (%.2fp %.2fg) %.3fxRT (%.2f sec %.3fxcpuRT)\n",
                   PerUtterance(times->total_wall_seconds, n), PerUtterance(times->total_pp_seconds, n),
                   PerUtterance(times->total_gp_seconds, n), Ratio(times->total_wall_seconds, audio),
                   PerUtterance(times->total_user_seconds, n), Ratio(cpu, audio));
  std::fflush(stdout);
}
