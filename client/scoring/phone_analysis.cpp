// The per-phone analysis of a scored segmentation.
#include "client/scoring/phone_analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "client/results/segment.h"
#include "client/results/segment_info.h"
#include "client/scoring/c_locale_scope.h"
#include "client/scoring/pron_scoring_object.h"
#include "client/scoring/scoring_tree_score.h"
#include "client/scoring/segment_data.h"
#include "utilities/logprob.h"
#include "utilities/messages.h"
#include "utilities/voxira_status.h"

namespace {

constexpr const char *kProcess = "ScoringProcessSegments";
// Viterbi scores are held at or above this, so that sums of file values cannot overflow.
constexpr std::int64_t kScoreFloor = -1500000000;

// Brings a 64-bit sum back into 32 bits. Callers widen one operand before adding, so the addition
// itself cannot overflow: -1400000000 plus -200000000 is held at -1500000000.
std::int32_t Clamp(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, kScoreFloor, INT32_MAX));
}

// A segment keeps its record in the untyped user_data, and null means that none is attached.
SegmentData *Record(const Segment *segment) { return static_cast<SegmentData *>(segment->user_data); }

int SumInt(int a, int b) { return Clamp(static_cast<std::int64_t>(a) + b); }

void PrintBest(PronScoring *scoring, const SegmentData *data, const char *label, int index, int likelihood) {
  // An index of -1 means that no class was found; it prints an empty name and zero means instead
  // of reading outside the arrays.
  const bool known = index >= 0 && index < data->classes;
  // The class name as the phone-name getter gives it: at most 99 characters.
  const std::string name = known ? scoring->phones[index].name.substr(0, 99) : std::string();
  std::printf("           %s=%4s(%5d)   Geom=%.2f  Arith=%.2f\n", label, name.c_str(), likelihood,
              known ? static_cast<double>(data->geometric[index]) : 0.0,
              known ? static_cast<double>(data->arithmetic[index]) : 0.0);
}

// The class with the highest mean, scanning upward; ties keep the lower index.
int HighestMean(const float *means, int classes) {
  int best = -1;
  // The start lies below every probability, so a mean of 0 can still be chosen and -1 is left for
  // an empty array.
  float held = -1.0f;
  for (int c = 0; c < classes; ++c) {
    if (means[c] > held) {
      held = means[c];
      best = c;
    }
  }
  return best;
}

bool AmongBest(const SegmentData *data, int index) {
  return index == data->best_index[0] || index == data->best_index[1] || index == data->best_index[2];
}

void PrintPhone(PronScoring *scoring, const SegmentData *d) {
  const int ci = d->class_index;
  std::printf("        %s %d (nf=%d,np=%d) Geom=%.2f Arith=%.2f\n", d->short_name, ci, d->frames, d->classes,
              static_cast<double>(d->geometric[ci]), static_cast<double>(d->arithmetic[ci]));
  std::printf("        P(CD)=%d P(CI)=%d P(Yt)=%d CDpost=%.2f CIpost=%.2f CIlike=%d, CDscore=%.2f\n", d->p_cd, d->p_ci,
              d->p_yt, static_cast<double>(d->cd_posterior), static_cast<double>(d->ci_posterior), d->likelihoods[ci],
              static_cast<double>(d->cd_score));
  const char *labels[3] = {"Best1", "Best2", "Best3"};
  for (int b = 0; b < 3; ++b) PrintBest(scoring, d, labels[b], d->best_index[b], d->best_likelihood[b]);
  // The leader by each kind of mean gets a line of its own only when the three Viterbi winners
  // above do not already show it. One class may still appear as both BestG and BestA.
  const int best_g = HighestMean(d->geometric, d->classes);
  if (best_g >= 0 && !AmongBest(d, best_g)) PrintBest(scoring, d, "BestG", best_g, d->likelihoods[best_g]);
  const int best_a = HighestMean(d->arithmetic, d->classes);
  if (best_a >= 0 && !AmongBest(d, best_a)) PrintBest(scoring, d, "BestA", best_a, d->likelihoods[best_a]);
}

float WordGrade(const PronScoring *scoring, int segmentation_word) {
  // Pauses have no entry in words, so a word's position there differs from its position in the
  // segmentation and has to be searched for by the stored index.
  for (const ScoredWord &w : scoring->words)
    if (w.segmentation_index == segmentation_word) return w.grade;
  return 0.0f;  // a pause
}

// Prints each word with its phones. The position i in info->words must be the same index that
// ScoringComputeWordMapping stored, because WordGrade matches on it.
void Report(PronScoring *scoring) {
  CLocaleScope c_locale;
  const SegmentInfo *info = scoring->segmentation;
  for (std::size_t i = 0; i < info->words.size(); ++i) {
    const Segment *word = info->words[i];
    const SegmentData *w = Record(word);
    if (w == nullptr) continue;
    word->Print(stdout);
    std::printf("     P(CD)=%d P(CI)=%d P(Yt)=%d CDpost=%.2f CIpost=%.2f, CDscore=%.2f, GRADE=%.2f\n", w->p_cd, w->p_ci,
                w->p_yt, static_cast<double>(w->cd_posterior), static_cast<double>(w->ci_posterior),
                static_cast<double>(w->cd_score), static_cast<double>(WordGrade(scoring, static_cast<int>(i))));
    for (int p = 0; p < word->NumChildren(); ++p) {
      const Segment *phone = (*word->children)[static_cast<std::size_t>(p)];
      phone->Print(stdout);
      const SegmentData *d = Record(phone);
      // PrintPhone indexes the class arrays with class_index, which has passed the range check
      // only for phones marked as analysed.
      if (d != nullptr && d->analysed) PrintPhone(scoring, d);
    }
  }
  std::fflush(stdout);
}

}  // namespace

void ScoringDetachSegmentData(SegmentInfo *segmentation) {
  if (segmentation == nullptr) return;
  for (Segment *segment : segmentation->segments) {
    if (segment == nullptr) continue;
    // The cast in Record matters here, since deleting through a void pointer would not run the
    // destructor. Clearing the pointer afterwards makes a second call do nothing and lets
    // ScoringProcessSegments attach a new record.
    delete Record(segment);
    segment->user_data = nullptr;
  }
}

// Makes the three Viterbi matrices large enough for the longest phone. They are shared by all
// phones and only grow: with 40 rows in place, a longest phone of 25 frames allocates nothing.
// Their old contents are lost on growth, which is harmless because ScoringComputePhoneLikelihoods
// refills the rows it uses.
int ScoringPrepareWorkMatrices(PronScoring *scoring) {
  int longest = 0;
  for (const Segment *segment : scoring->segmentation->segments) {
    if (segment != nullptr && segment->type == SEGMENT_TYPE_PHONE) longest = std::max(longest, segment->duration);
  }
  // The Viterbi pass writes rows 0 and 1 whatever the phone's length.
  const int rows = std::max(longest, 2);
  if (rows <= scoring->work_rows) return VOXIRA_OK;
  for (IntMatrix *&m : scoring->work) {
    IntMatrixFree(m);
    m = IntMatrixNew(rows, scoring->num_phone_classes);
  }
  scoring->work_rows = rows;
  return VOXIRA_OK;
}

// Spreads the phone's flat score list over one matrix per model state. The list runs by frame,
// then class, then state, so an element sits at (t * classes + c) * 3 + s. With 40 classes, frame
// 2, class 5, state 1 is element 256.
int ScoringGetPhoneObservations(PronScoring *, Segment *phone, SegmentData *data) {
  if (phone == nullptr || data == nullptr || phone->ppr_elements == nullptr || phone->num_ppr_elements <= 0)
    return VOXIRA_ERROR;
  const int frames = data->frames, classes = data->classes;
  const long long wanted = 3LL * frames * classes;
  const long long count = phone->num_ppr_elements;
  if (wanted != count)
    report_warning("ScoringGetPhoneObservations", "Number of PPR elements disagrees (%lld, %lld)\n", wanted, count);
  long long e = 0;
  for (int t = 0; t < frames; ++t) {
    for (int c = 0; c < classes; ++c) {
      for (int s = 0; s < 3; ++s, ++e) {
        // A count that disagrees only warns. If the list is short, the remaining cells keep the
        // values they had; if it is long, the surplus is ignored.
        if (e < count) data->state_scores[s]->at(t, c) = phone->ppr_elements[e];
      }
    }
  }
  // The scores now live in the record, so later steps must read state_scores and not the phone's
  // own list.
  phone->FreePPRElements();
  return VOXIRA_OK;
}

// Computes the posterior of each class in each frame. A class scores its best state plus its log
// prior, LogAdd sums these over the classes, and the exponential of score minus total is the
// posterior. The totals also add up to p_yt, which ScoringProcessSegments subtracts later.
int ScoringComputeFrameLogProb(PronScoring *scoring, Segment *phone, SegmentData *data) {
  if (scoring == nullptr || phone == nullptr || data == nullptr || data->classes > 255) return VOXIRA_ERROR;
  const int classes = data->classes;
  std::int32_t s[kSegmentDataMaxClasses] = {};
  data->p_yt = 0;
  for (int t = 0; t < data->frames; ++t) {
    LogProb total = kScoringNoScore;
    for (int c = 0; c < classes; ++c) {
      const std::int32_t best = std::max({data->state_scores[0]->at(t, c), data->state_scores[1]->at(t, c),
                                          data->state_scores[2]->at(t, c)});
      s[c] = Clamp(static_cast<std::int64_t>(best) + scoring->phones[c].log_prior);
      total = LogAdd(total, s[c]);
    }
    double sum = 0.0;
    for (int c = 0; c < classes; ++c) {
      const float p = static_cast<float>(ExpOfLog(Clamp(static_cast<std::int64_t>(s[c]) - total)));
      data->frame_posteriors->at(t, c) = p;
      sum += p;
    }
    // Clamping and rounding can leave the sum a little off 1, so the frame is divided by it: 0.50
    // and 0.48 become about 0.51 and 0.49. ScoringComputePhoneProbabilities relies on this when it
    // checks its own sum. A sum of 0 leaves the frame as it is.
    if (sum > 0.0) {
      for (int c = 0; c < classes; ++c) data->frame_posteriors->at(t, c) = static_cast<float>(data->frame_posteriors->at(t, c) / sum);
    }
    // The cast drops the fraction, so a total of -5000 becomes -4. Phone likelihoods are divided
    // by 1024 too, which keeps them comparable with p_yt.
    data->frame_log_probs[static_cast<std::size_t>(t)] = static_cast<int>(static_cast<double>(total) * (1.0 / 1024));
    data->p_yt = SumInt(data->p_yt, data->frame_log_probs[static_cast<std::size_t>(t)]);
  }
  return VOXIRA_OK;
}

// Finds the best path through each class's three states in the log domain. Cell (t, c) of m1, m2
// and m3 holds the best score of a path that is in state 1, 2 or 3 at frame t. A path starts in
// state 1 and moves up one state at a time, so it needs at least three frames.
int ScoringComputePhoneLikelihoods(PronScoring *scoring, Segment *phone, SegmentData *data) {
  if (scoring == nullptr || phone == nullptr || data == nullptr) return VOXIRA_ERROR;
  IntMatrix *m1 = scoring->work[0], *m2 = scoring->work[1], *m3 = scoring->work[2];
  const int frames = data->frames, classes = data->classes;
  // ScoringPrepareWorkMatrices must have run for this segmentation, or the matrices may be absent
  // or too short.
  if (m1 == nullptr || m2 == nullptr || m3 == nullptr || scoring->work_rows < std::max(frames, 2) ||
      m1->columns < classes)
    return VOXIRA_ERROR;
  IntMatrix *const *o = data->state_scores;
  // Wipes what the previous phone left. Cells that no path can reach, such as state 3 at frame 1,
  // stay at the no-score value and so lose against reachable ones.
  for (int t = 0; t < std::max(frames, 2); ++t) {
    for (int c = 0; c < classes; ++c) m1->at(t, c) = m2->at(t, c) = m3->at(t, c) = kScoringNoScore;
  }
  for (int c = 0; c < classes; ++c) {
    const int *tr = scoring->phones[c].transitions;  // T11 T12 T22 T23 T33 T3x
    if (frames < 3) {
      // The last state cannot be reached: the floor likelihood.
      data->likelihoods[c] = kScoringNoScore / 1024;
      continue;
    }
    // At frame 0 only state 1 is possible, and at frame 1 only states 1 and 2, so these cells are
    // filled by hand before the general step.
    m1->at(0, c) = o[0]->at(0, c);
    m1->at(1, c) = Clamp(static_cast<std::int64_t>(m1->at(0, c)) + tr[0] + o[0]->at(1, c));
    m2->at(1, c) = Clamp(static_cast<std::int64_t>(m1->at(0, c)) + tr[1] + o[1]->at(1, c));
    for (int t = 2; t < frames; ++t) {
      // Each state takes the better of staying and coming from the state below, then adds the
      // frame's own score. If staying gives -900 - 50 = -950 and entering gives -800 - 200 =
      // -1000, staying wins, and a frame score of -30 makes the cell -980.
      const std::int64_t stay3 = static_cast<std::int64_t>(m3->at(t - 1, c)) + tr[4];
      const std::int64_t enter3 = static_cast<std::int64_t>(m2->at(t - 1, c)) + tr[3];
      m3->at(t, c) = Clamp(o[2]->at(t, c) + (stay3 > enter3 ? stay3 : enter3));
      const std::int64_t stay2 = static_cast<std::int64_t>(m2->at(t - 1, c)) + tr[2];
      const std::int64_t enter2 = static_cast<std::int64_t>(m1->at(t - 1, c)) + tr[1];
      m2->at(t, c) = Clamp(o[1]->at(t, c) + (stay2 > enter2 ? stay2 : enter2));
      m1->at(t, c) = Clamp(static_cast<std::int64_t>(o[0]->at(t, c)) + m1->at(t - 1, c) + tr[0]);
    }
    // A complete path ends in state 3 at the last frame and also pays the exit transition.
    data->likelihoods[c] = static_cast<int>((static_cast<std::int64_t>(m3->at(frames - 1, c)) + tr[5]) / 1024);
  }
  // Picks the three most likely classes, each round skipping those already taken. Scanning
  // downward with a strict comparison gives ties to the higher index, unlike HighestMean:
  // likelihoods -50, -20, -20 give classes 2, 1, 0. With fewer than three classes the rest stay at
  // -1, which PrintBest accepts.
  for (int b = 0; b < 3; ++b) {
    data->best_index[b] = -1;
    data->best_likelihood[b] = kScoringNoScore;
    for (int c = classes - 1; c >= 0; --c) {
      if (b > 0 && (c == data->best_index[0] || c == data->best_index[1])) continue;
      if (data->likelihoods[c] > data->best_likelihood[b]) {
        data->best_likelihood[b] = data->likelihoods[c];
        data->best_index[b] = c;
      }
    }
  }
  return VOXIRA_OK;
}

// Averages each class's frame posteriors in two ways. The geometric mean is taken through
// logarithms and suffers more from one poor frame: posteriors 0.9 and 0.1 give 0.5 arithmetically
// but 0.3 geometrically, before scaling.
int ScoringComputePhoneProbabilities(Segment *phone, SegmentData *data) {
  if (phone == nullptr || data == nullptr) return VOXIRA_ERROR;
  const int frames = data->frames, classes = data->classes;
  double arithmetic_sum = 0.0, geometric_sum = 0.0;
  for (int c = 0; c < classes; ++c) {
    double sum = 0.0, log_sum = 0.0;
    for (int t = 0; t < frames; ++t) {
      const double p = data->frame_posteriors->at(t, c);
      sum += p;
      // A posterior of 0 adds minus infinity, which the exponential turns back into a geometric
      // mean of 0.
      log_sum += std::log(p);
    }
    data->arithmetic[c] = frames > 0 ? static_cast<float>(sum / frames) : 0.0f;
    data->geometric[c] = frames > 0 ? static_cast<float>(std::exp(log_sum / frames)) : 0.0f;
    arithmetic_sum += data->arithmetic[c];
    geometric_sum += data->geometric[c];
  }
  // If every frame sums to 1, so do the arithmetic means. A phone without frames, or a frame whose
  // posteriors were all 0, brings the sum below 1 and causes this warning.
  if (std::fabs(arithmetic_sum - 1.0) > 0.001)
    report_warning("ScoringComputePhoneProbabilities", "Arithmatic probability for segment %s = %f, not 1!\n",
                   phone->name.c_str(), arithmetic_sum);
  // Geometric means do not sum to 1 by themselves, so they are scaled to do so; if all are 0 they
  // are left alone.
  if (geometric_sum > 0.0) {
    for (int c = 0; c < classes; ++c) data->geometric[c] = static_cast<float>(data->geometric[c] / geometric_sum);
  }
  return VOXIRA_OK;
}

// Attaches records, analyses the phones, then adds the results up per word and prints the report.
// The order of the phone steps matters, as each reads what earlier ones put in the record. A
// failing step returns at once and leaves the records attached, to be freed by
// ScoringDetachSegmentData.
int ScoringProcessSegments(PronScoring *scoring) {
  if (scoring == nullptr || !SegmentInfo::IsValid(scoring->segmentation)) return VOXIRA_ERROR;
  const int classes = scoring->num_phone_classes;
  if (classes <= 0) {
    report_nonfatal_error(kProcess, "No phone classes (no priors file read): can't analyse phones\n");
    return VOXIRA_ERROR;
  }
  int status = ScoringPrepareWorkMatrices(scoring);
  if (status != VOXIRA_OK) return status;
  std::vector<Segment *> &segments = scoring->segmentation->segments;
  for (Segment *segment : segments) {
    // A segment that already has user data keeps it, so no record is overwritten and lost.
    if (segment == nullptr || segment->user_data != nullptr) continue;
    // Word records hold only sums and need no frame or class storage.
    if (segment->type == SEGMENT_TYPE_WORD) segment->user_data = new SegmentData(0, 0);
    if (segment->type == SEGMENT_TYPE_PHONE) segment->user_data = new SegmentData(std::max(segment->duration, 0), classes);
  }
  for (std::size_t i = 0; i < segments.size(); ++i) {
    Segment *phone = segments[i];
    if (phone == nullptr || phone->type != SEGMENT_TYPE_PHONE || Record(phone) == nullptr) continue;
    SegmentData *d = Record(phone);
    // The name is stored before the index is checked, so that the message below can show it.
    std::memcpy(d->short_name, phone->ppr_name, sizeof d->short_name - 1);
    d->class_index = phone->ppr_index;
    // An index beyond the phone classes would read past them.
    if (d->class_index < 0 || d->class_index >= classes) {
      report_nonfatal_error(kProcess, "Phone index for '%s' is bad (%d)\n", d->short_name, d->class_index);
      // A bad index drops only this phone. It is not marked as analysed, so the word sums and the
      // detailed report pass over it.
      continue;
    }
    if ((status = ScoringGetPhoneObservations(scoring, phone, d)) != VOXIRA_OK) {
      report_nonfatal_error(kProcess, "Error in ScoringGetPhoneObservations\n");
      return status;
    }
    if ((status = ScoringComputeFrameLogProb(scoring, phone, d)) != VOXIRA_OK) {
      report_nonfatal_error(kProcess, "Error in ScoringComputeFrameLogProb\n");
      return status;
    }
    d->p_cd = phone->probability;
    // The posterior is the phone's log score relative to all classes together, per frame. With
    // P(CD) -500, P(Yt) -480 and 8 frames, -20 / 8 = -2.5 is cut to -2.
    const double cd = d->frames > 0 ? (static_cast<double>(d->p_cd) - d->p_yt) / d->frames : 0.0;
    d->cd_posterior = static_cast<float>(std::trunc(cd));
    d->posterior = phone->posterior;
    // A difference from the posterior stored in the phone only warns; the grade below uses the
    // value computed here.
    if (static_cast<long long>(d->cd_posterior) != phone->posterior)
      report_warning(kProcess, "CD Posteriors disagree for segment %d %s: want %d, is %d [really %f]\n",
                     static_cast<int>(i), phone->name.c_str(), phone->posterior, static_cast<int>(d->cd_posterior), cd);
    if ((status = ScoringComputePhoneLikelihoods(scoring, phone, d)) != VOXIRA_OK) {
      report_nonfatal_error(kProcess, "Error in ScoringComputePhoneLikelihoods\n");
      return status;
    }
    d->p_ci = d->likelihoods[d->class_index];
    // The integer division cuts towards zero, just as trunc does for the CD posterior.
    d->ci_posterior = d->frames > 0 ? static_cast<float>((static_cast<long long>(d->p_ci) - d->p_yt) / d->frames) : 0.0f;
    if ((status = ScoringComputePhoneProbabilities(phone, d)) != VOXIRA_OK) {
      report_nonfatal_error(kProcess, "Error in ScoringComputePhoneProbabilities\n");
      return status;
    }
    if ((status = ScoringGetTreeScore(scoring, d->cd_posterior, &d->cd_score)) != VOXIRA_OK) {
      report_nonfatal_error(kProcess, "Couldn't get CD score for phone %s\n", d->short_name);
      return status;
    }
    if ((status = ScoringGetTreeScore(scoring, d->ci_posterior, &d->ci_score)) != VOXIRA_OK) {
      report_nonfatal_error(kProcess, "Couldn't get CI score for phone %s\n", d->short_name);
      return status;
    }
    // Set last, so that only a phone that got through every step counts in the word sums.
    d->analysed = true;
  }
  // Words come in a second pass because they need finished phone records.
  for (Segment *word : segments) {
    if (word == nullptr || word->type != SEGMENT_TYPE_WORD || Record(word) == nullptr) continue;
    SegmentData *w = Record(word);
    w->p_cd = w->p_ci = w->p_yt = 0;
    w->cd_posterior = w->ci_posterior = 0.0f;
    for (int p = 0; p < word->NumChildren(); ++p) {
      const SegmentData *d = Record((*word->children)[static_cast<std::size_t>(p)]);
      if (d == nullptr || !d->analysed) continue;
      w->p_cd = SumInt(w->p_cd, d->p_cd);
      w->p_ci = SumInt(w->p_ci, d->p_ci);
      w->p_yt = SumInt(w->p_yt, d->p_yt);
      // Word posteriors here are sums over the phones, not means: phones at -2 and -3 give -5.
      w->cd_posterior += d->cd_posterior;
      w->ci_posterior += d->ci_posterior;
      if ((status = ScoringGetTreeScore(scoring, w->cd_posterior, &w->cd_score)) != VOXIRA_OK ||
          (status = ScoringGetTreeScore(scoring, w->ci_posterior, &w->ci_score)) != VOXIRA_OK) {
        report_nonfatal_error(kProcess, "Couldn't get CI score for word %s\n", word->name.c_str());
        return status;
      }
    }
  }
  Report(scoring);
  return VOXIRA_OK;
}
