/*
 * Gathers running statistics over frames ahead of the current one and uses them to normalise
 * cepstrum and cepstral energy. A request for a frame's statistics goes through
 * LookAheadStatisticsOn, which calls LookAheadOn to process frames in order up to the horizon and
 * then stores a snapshot for that frame. The compute functions at the end read these snapshots, or
 * features built from them, and subtract them from the unnormalised values. The sums, maximum and
 * loud-frame count only accumulate within an utterance, so ResetLookAhead must run before the next
 * one begins.
 */
#include "front-end/record/asdf_lookahead.h"

#include <algorithm>
#include <climits>

#include "front-end/record/asdf.h"
#include "front-end/dsp/f_vector.h"
#include "utilities/config.h"
#include "utilities/memory.h"
#include "utilities/messages.h"

namespace {

constexpr const char *ACCOUNT = "lookahead";
constexpr const char *ENERGY_NAME = "frame_unnormalized_cepstral_energy";
constexpr const char *CEPSTRUM_NAME = "frame_unnormalized_cepstrum";

// Writes only when the configuration call returns 0, so a parameter that can't be read leaves the
// caller's default in place.
void read_parameter(VoxiraConfig *config, const char *name, int *value) {
  int found = 0;
  if (VoxiraConfigGetIntParameter(config, name, &found) == 0) *value = found;
}

const F_VECTOR *read(ASDF *record, const char *name, int frame) {
  return static_cast<const F_VECTOR *>(gsf_read(record, name, frame));
}

// Room for the statistics of a record whose settings are filled in.
void allocate_statistics(LOOKAHEAD *la, int cepstrum_size) {
  // A size of zero or less turns the cepstral part off: no sums and no averages are allocated, and
  // loops over cepstrum_size do nothing.
  la->cepstrum_size = cepstrum_size > 0 ? cepstrum_size : 0;
  la->cepstrum_sums = la->cepstrum_size > 0 ? static_cast<float *>(CALLOC(
                                                  static_cast<std::size_t>(la->cepstrum_size), sizeof(float), ACCOUNT))
                                            : nullptr;
  // As far back as any structure's ring reaches (within reason: past it, a frame's statistics are
  // simply taken afresh).
  la->history = std::min(la->max_lookahead, 10000) + 30;
  // With the default max_lookahead of 75 there are 105 slots, so frame 110 goes into slot 5 and
  // replaces the snapshot of frame 5.
  const auto slots = static_cast<std::size_t>(la->history);
  la->history_frame = static_cast<int *>(CALLOC(slots, sizeof(int), ACCOUNT));
  la->history_max_energy = static_cast<float *>(CALLOC(slots, sizeof(float), ACCOUNT));
  la->history_average = la->cepstrum_size > 0 ? static_cast<float *>(CALLOC(
                                                    slots * static_cast<std::size_t>(la->cepstrum_size),
                                                    sizeof(float), ACCOUNT))
                                              : nullptr;
}

void free_record(LOOKAHEAD *la) {
  if (la == nullptr) return;
  FREE(la->cepstrum_sums);
  FREE(la->history_frame);
  FREE(la->history_max_energy);
  FREE(la->history_average);
  FREE(la);
}

void reset_record_lookahead(ASDF *record) {
  // The test keeps a record without lookahead from raising the error that ResetLookAhead reports
  // for null.
  if (record->lookahead != nullptr) ResetLookAhead(record->lookahead);
}

}  // namespace

int LookAheadInitializeConfiguration(ASDF *record, VoxiraConfig *config, int cepstrum_size) {
  if (config == nullptr) {
    report_nonfatal_error("LookAheadInitializeConfiguration", "Configuration is NULL!\n");
    return 1;
  }
  int energy = 0;
  int cepstrum = 0;
  read_parameter(config, "fe.la.C0", &energy);
  read_parameter(config, "fe.la.Cep", &cepstrum);
  if (energy == 0 && cepstrum == 0) return 0;
  // Releases an earlier lookahead first, since the pointer to it is overwritten below and its
  // arrays would leak.
  FreeLookAhead(record);
  auto *la = static_cast<LOOKAHEAD *>(CALLOC(1, sizeof(LOOKAHEAD), ACCOUNT));
  la->energy_lookahead = energy;
  la->cepstral_lookahead = cepstrum;
  // Defaults go in before the parameters are read, because read_parameter leaves a setting alone
  // when its name isn't found.
  la->high_energy_value = 300;
  la->max_lookahead = 75;
  la->history = 0;
  la->min_lookahead = 0;
  la->recommended_lookahead = 20;
  la->high_frames_to_start = 5;
  la->sufficient_high_frames = 25;
  la->correct_bias = 1;
  la->fail_if_cant_lookahead = 1;
  la->lookahead_as_much_as_possible = 0;
  read_parameter(config, "fe.la.HighEgy", &la->high_energy_value);
  read_parameter(config, "fe.la.MaxLa", &la->max_lookahead);
  read_parameter(config, "fe.la.MinLa", &la->min_lookahead);
  read_parameter(config, "fe.la.RecommendedLa", &la->recommended_lookahead);
  read_parameter(config, "fe.la.HighStart", &la->high_frames_to_start);
  read_parameter(config, "fe.la.Sufficient", &la->sufficient_high_frames);
  read_parameter(config, "fe.la.Bias", &la->correct_bias);
  read_parameter(config, "fe.la.Fail", &la->fail_if_cant_lookahead);
  read_parameter(config, "fe.la.AsMuch", &la->lookahead_as_much_as_possible);
  // Frame t itself is always processed: without it the average would divide by no frames. A
  // horizon past the int range would overflow the frame numbers.
  if (la->max_lookahead < 1) la->max_lookahead = 1;
  if (la->max_lookahead > INT_MAX / 4) la->max_lookahead = INT_MAX / 4;
  allocate_statistics(la, cepstrum_size);
  report_info("CreateLookAhead",
              "Initializing lookahead with\n\tcorrect_bias %d\n\tmax_lookahead %d\n\tmin_lookahead %d\n"
              "\tsufficient_high_frames %d\n\trecommended_lookahead %d\n\thigh_frames_to_start %d\n"
              "\thigh_energy_value %d\n\tfail_if_cant_lookahead %d\n\tlookahead_as_much_as_possible %d\n",
              la->correct_bias, la->max_lookahead, la->min_lookahead, la->sufficient_high_frames,
              la->recommended_lookahead, la->high_frames_to_start, la->high_energy_value,
              la->fail_if_cant_lookahead, la->lookahead_as_much_as_possible);
  // The reset must follow the allocation: zeroed history slots would otherwise look like valid
  // snapshots of frame 0.
  ResetLookAhead(la);
  record->lookahead = la;
  // Both hooks accept a record whose lookahead has already been freed, so they may stay in place
  // after FreeLookAhead.
  record->lookahead_hooks = {reset_record_lookahead, FreeLookAhead};
  return 0;
}

void ResetLookAhead(LOOKAHEAD *la) {
  if (la == nullptr) {
    report_nonfatal_error("ResetLookAhead", "Lookahead not setup");
    return;
  }
  // With -1 here, a request for frame 0 or later isn't mistaken for one that has already been
  // settled.
  la->last_requested = -1;
  la->next_frame = 0;
  la->high_count = 0;
  la->start_frame = -1;
  // A start far below expected energies lets the first processed frame set the maximum.
  la->max_energy = -1000000.0f;
  la->end_of_data = 0;
  for (int i = 0; i < la->cepstrum_size; ++i) la->cepstrum_sums[i] = 0.0f;
  for (int i = 0; i < la->history; ++i) la->history_frame[i] = -1;
}

LOOKAHEAD *LookAheadCopy(const LOOKAHEAD *from) {
  if (from == nullptr) return nullptr;
  auto *la = static_cast<LOOKAHEAD *>(CALLOC(1, sizeof(LOOKAHEAD), ACCOUNT));
  *la = *from;
  // The struct copy brought over the source's array pointers. They are dropped so that the two
  // records never share or doubly free an array; allocate_statistics then gives the copy its own.
  la->cepstrum_sums = nullptr;
  la->history_frame = nullptr;
  la->history_max_energy = nullptr;
  la->history_average = nullptr;
  allocate_statistics(la, from->cepstrum_size);
  ResetLookAhead(la);
  return la;
}

void FreeLookAheadRecord(LOOKAHEAD *lookahead) { free_record(lookahead); }

void FreeLookAhead(ASDF *record) {
  if (record == nullptr || record->lookahead == nullptr) return;
  free_record(record->lookahead);
  record->lookahead = nullptr;
}

int SetLookAheadEndOfData(ASDF *record) {
  if (record == nullptr || record->lookahead == nullptr) return 0;
  // Only the flag changes here. It takes effect in the next LookAheadOn that runs out of frames,
  // and ResetLookAhead clears it again.
  record->lookahead->end_of_data = 1;
  return 1;
}

int LookAheadMaximumLookahead(const ASDF *record) {
  return record != nullptr && record->lookahead != nullptr ? record->lookahead->max_lookahead : 0;
}

int LookAheadCepstrumOn(const ASDF *record) {
  return record != nullptr && record->lookahead != nullptr && record->lookahead->cepstral_lookahead != 0;
}

int LookAheadEnergyOn(const ASDF *record) {
  return record != nullptr && record->lookahead != nullptr && record->lookahead->energy_lookahead != 0;
}

int ProcessLookAheadFrame(ASDF *record, LOOKAHEAD *la, int frame, const char *energy_name,
                          const char *cepstrum_name) {
  return ProcessLookAheadFrameCounting(record, la, frame, energy_name, cepstrum_name, nullptr);
}

// Adds one frame to the maximum, the loud-frame count and the cepstral sums. With a count name,
// the maximum still comes from the energy feature and only the count uses the other one. A result
// of 0 leaves the statistics and next_frame untouched, so the same frame can be tried again once
// more samples have come.
int ProcessLookAheadFrameCounting(ASDF *record, LOOKAHEAD *la, int frame, const char *energy_name,
                                  const char *cepstrum_name, const char *count_name) {
  if (frame != la->next_frame) {
    report_nonfatal_error(count_name != nullptr ? "VTNProcessLookAheadFrame" : "ProcessLookAheadFrame",
                          "Out of sequence\n");
    // A frame behind next_frame is already in the statistics, so it reports success without being
    // added a second time.
    if (la->next_frame > frame) return 1;
  }
  // Both inputs before any statistic moves: a frame whose cepstrum hasn't arrived is processed
  // again later and must not count its energy twice.
  const F_VECTOR *e = read(record, energy_name, frame);
  if (e == nullptr || e->length < 1) return 0;
  const float energy = e->values[0];
  float counted = energy;
  if (count_name != nullptr) {
    const F_VECTOR *k = read(record, count_name, frame);
    if (k == nullptr || k->length < 1) return 0;
    counted = k->values[0];
  }
  const F_VECTOR *c = nullptr;
  if (cepstrum_name != nullptr) {
    c = read(record, cepstrum_name, frame);
    if (c == nullptr) return 0;
    // The sums hold cepstrum_size values, so a cepstrum of another length would be read or added
    // out of bounds in the loop below.
    if (c->length != la->cepstrum_size) {
      report_fatal_error("ProcessLookAheadFrame", "Cepstrum size inconsistent %d and %d\n", c->length,
                         la->cepstrum_size);
    }
  }
  if (energy > la->max_energy) la->max_energy = energy;
  if (counted > static_cast<float>(la->high_energy_value)) {
    la->high_count += 1;
    // Equality makes this happen once per utterance, at the frame where the count arrives. With
    // high_frames_to_start at 5, the fifth loud frame sets start_frame and the sixth leaves it
    // alone. Loud frames needn't be adjacent.
    if (la->high_count == la->high_frames_to_start) la->start_frame = frame;
  }
  if (c != nullptr) {
    for (int i = 0; i < la->cepstrum_size; ++i) la->cepstrum_sums[i] += c->values[i];
  }
  la->next_frame = frame + 1;
  return 1;
}

LOOKAHEAD *LookAhead(ASDF *record, int t, const char *energy_name, const char *cepstrum_name) {
  LOOKAHEAD *la = record != nullptr ? record->lookahead : nullptr;
  if (la == nullptr) {
    // A lookahead feature read from a record set up without lookahead: no value, not the end.
    report_nonfatal_error("LookAhead", "Lookahead not setup");
    return nullptr;
  }
  return LookAheadOn(record, la, t, energy_name, cepstrum_name, nullptr);
}

// Settles the horizon of frame t in three steps: process every frame before t, go on from t until
// a stopping rule or max_lookahead ends the search, then optionally run further. A null return
// keeps the progress made, because next_frame has moved on and the next call resumes there.
LOOKAHEAD *LookAheadOn(ASDF *record, LOOKAHEAD *la, int t, const char *energy_name, const char *cepstrum_name,
                       const char *count_name) {
  // A later frame has been settled already, so everything frame t needs has been processed and the
  // present statistics serve it.
  if (la->last_requested > t) return la;
  for (int u = la->next_frame; u < t; ++u) {
    if (!ProcessLookAheadFrameCounting(record, la, u, energy_name, cepstrum_name, count_name)) return nullptr;
  }
  // k counts frames from t, so a max_lookahead of 75 covers t to t + 74 at most.
  for (int k = 0; k < la->max_lookahead; ++k) {
    int u = t + k;
    if (u < la->next_frame) {
      // Jumps over frames already processed to the last of them, so the stopping rules are tested
      // once before any new frame is added. With t = 10 and next_frame = 31, k becomes 20 and u
      // becomes 30; if no rule stops it, frame 31 is next.
      k = la->next_frame - t - 1;
      u = la->next_frame - 1;
    } else if (!ProcessLookAheadFrameCounting(record, la, u, energy_name, cepstrum_name, count_name)) {
      // Without frame t itself there is nothing to normalise, so even the end of data doesn't help
      // here. Missing later frames merely shorten the horizon when the settings or the end of data
      // allow it.
      if (k == 0) return nullptr;
      if (la->fail_if_cant_lookahead == 0 || la->end_of_data) break;
      return nullptr;  // the frame waits for more samples
    }
    // Neither stopping rule applies before min_lookahead frames past t. After that, enough loud
    // frames end the search, or a position far enough past the loud start: with start_frame 12 and
    // recommended_lookahead 20, it stops at frame 32. The sum is taken in 64 bits because the
    // configured value may be large.
    if (k >= la->min_lookahead) {
      if (la->high_count >= la->sufficient_high_frames) break;
      if (la->start_frame >= 0 && static_cast<long long>(u) >= static_cast<long long>(la->start_frame) +
                                                                    la->recommended_lookahead) {
        break;
      }
    }
  }
  if (la->lookahead_as_much_as_possible) {
    // Extends the statistics as far as inputs exist, ignoring the stopping rules. The bound
    // includes t + max_lookahead, one frame more than the loop above can reach, and a missing
    // frame simply ends it.
    while (static_cast<long long>(la->next_frame) - t <= la->max_lookahead) {
      if (!ProcessLookAheadFrameCounting(record, la, la->next_frame, energy_name, cepstrum_name, count_name)) break;
    }
  }
  // Set only on success; a request that returned null must go through the horizon again.
  la->last_requested = t;
  return la;
}

// The fewer loud frames seen, the less the maximum is trusted and the more it is raised. With 7
// loud frames and a maximum of 900, the biased maximum is 900 + 200 = 1100.
float LookAheadEnergyBias(const LOOKAHEAD *la) {
  if (la->correct_bias == 0) return 0.0f;
  const int n = la->high_count;
  if (n < 5) return 250.0f;
  if (n < 10) return 200.0f;
  if (n < 20) return 100.0f;
  if (n < 30) return 50.0f;
  return 0.0f;
}

int LookAheadFrameStatistics(ASDF *record, int frame, const float **average, float *max_energy) {
  LOOKAHEAD *la = record != nullptr ? record->lookahead : nullptr;
  if (la == nullptr) {
    // Says why there is nothing.
    LookAhead(record, frame, ENERGY_NAME, CEPSTRUM_NAME);
    return 0;
  }
  return LookAheadStatisticsOn(record, la, frame, ENERGY_NAME, CEPSTRUM_NAME, nullptr, average, max_energy);
}

// Returns the snapshot of a frame, taking it on the first request. The average pointer leads into
// the history array and is null when cepstrum_size is 0; its contents last until another frame
// claims the slot or the lookahead is freed.
int LookAheadStatisticsOn(ASDF *record, LOOKAHEAD *la, int frame, const char *energy_name,
                          const char *cepstrum_name, const char *count_name, const float **average,
                          float *max_energy) {
  if (frame < 0) return 0;
  const int slot = frame % la->history;
  const int K = la->cepstrum_size;
  // A slot holding another frame's number has been reused or is empty. An old frame whose snapshot
  // was replaced gets a new one from the present statistics, which may differ from its first.
  if (la->history_frame[slot] != frame) {
    // Besides a horizon that isn't ready, this rules out a division by zero frames in the average
    // below.
    if (LookAheadOn(record, la, frame, energy_name, cepstrum_name, count_name) == nullptr || la->next_frame < 1) {
      return 0;
    }
    la->history_frame[slot] = frame;
    la->history_max_energy[slot] = LookAheadEnergyBias(la) + la->max_energy;
    for (int i = 0; i < K; ++i) {
      // next_frame equals the number of frames in the sums when they are processed in sequence:
      // sums over frames 0 to 39 are divided by 40.
      la->history_average[slot * K + i] = la->cepstrum_sums[i] / static_cast<float>(la->next_frame);
    }
  }
  *average = la->history_average != nullptr ? la->history_average + slot * K : nullptr;
  *max_energy = la->history_max_energy[slot];
  return 1;
}

void *frame_compute_lookahead_average_cepstrum(ASDF *record, int frame, void *out) {
  const float *average = nullptr;
  float max_energy = 0.0f;
  if (!LookAheadFrameStatistics(record, frame, &average, &max_energy)) return nullptr;
  auto *v = static_cast<F_VECTOR *>(out);
  // Asking for fewer values than the cepstrum has is fine, and the leading ones are copied. The
  // test also covers a cepstrum_size of 0, where average is null.
  if (v->length > record->lookahead->cepstrum_size) {
    report_nonfatal_error("frame_compute_lookahead_average_cepstrum", "%d values asked of a cepstrum of %d\n",
                          v->length, record->lookahead->cepstrum_size);
    return nullptr;
  }
  for (int i = 0; i < v->length; ++i) v->values[i] = average[i];
  return v;
}

void *frame_compute_lookahead_max_cepstral_energy(ASDF *record, int frame, void *out) {
  const float *average = nullptr;
  float max_energy = 0.0f;
  auto *v = static_cast<F_VECTOR *>(out);
  // The room check comes first, so an output without space doesn't advance the lookahead.
  if (v->length < 1 || !LookAheadFrameStatistics(record, frame, &average, &max_energy)) return nullptr;
  v->values[0] = max_energy;
  return v;
}

void *frame_compute_cepstrum_2(ASDF *record, int frame, void *out) {
  // The average first: it may compute the cepstrum far ahead, and the frame's own cepstrum is then
  // read from its ring.
  const F_VECTOR *average = read(record, "frame_lookahead_average_cepstrum", frame);
  if (average == nullptr) return nullptr;
  const F_VECTOR *c = read(record, CEPSTRUM_NAME, frame);
  if (c == nullptr) return nullptr;
  auto *v = static_cast<F_VECTOR *>(out);
  // Both inputs must cover the output length; extra values at their ends are ignored.
  if (c->length < v->length || average->length < v->length) {
    report_nonfatal_error("frame_compute_cepstrum_2", "cepstra of %d and %d values for %d\n", c->length,
                          average->length, v->length);
    return nullptr;
  }
  for (int i = 0; i < v->length; ++i) v->values[i] = c->values[i] - average->values[i];
  return v;
}

void *frame_compute_cepstral_energy_2(ASDF *record, int frame, void *out) {
  const F_VECTOR *peak = read(record, "frame_lookahead_max_cepstral_energy", frame);
  if (peak == nullptr || peak->length < 1) return nullptr;
  const F_VECTOR *e = read(record, ENERGY_NAME, frame);
  auto *v = static_cast<F_VECTOR *>(out);
  if (e == nullptr || e->length < 1 || v->length < 1) return nullptr;
  // The peak as computed above covers the frame's own energy and adds a bias of zero or more, so
  // the result is then at most 0: an energy of 700 against a peak of 1100 gives -400.
  v->values[0] = e->values[0] - peak->values[0];
  return v;
}
