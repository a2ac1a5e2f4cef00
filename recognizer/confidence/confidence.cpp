/*
 * Turns a recognition result into confidence numbers by way of one record per frame.
 * ComputeConfidence lays the result list out in the records, adds the phone loop's rival path
 * where the method calls for it, and lets the method name pick the averaging. Frames are averaged
 * within a phone first and phones after that, so a long phone weighs no more than a short one. The
 * records come from the grammar processor and keep their contents between calls;
 * ComputeConfidenceSegment only reads them, so they must already be filled for the same utterance.
 */
#include "recognizer/confidence/confidence.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "lexicon/dictionary/answer_pause_word.h"
#include "lexicon/networks/node_array.h"
#include "recognizer/confidence/phone_loop.h"
#include "recognizer/grammar/gp_record.h"
#include "recognizer/ppr/ppr.h"
#include "recognizer/ppr/ppr_scratch.h"
#include "recognizer/results/result_list.h"
#include "utilities/messages.h"
#include "utilities/status.h"
#include "utilities/voxira_status.h"

namespace {

constexpr std::int32_t kFloor = -500000000;
// This is 20 x 1024: the no-rejection means are multiplied by 1024, and CalcUttMeanPosteriorProb
// uses 20.0 on unscaled ones. A mean of 10 thus sits at the same point of both curves, as 10240 /
// 20480 = 10 / 20.
constexpr double kLogProbBeta = 20480.0;

PPR *PprOf(GRAMMAR_PROCESSOR *gp) { return gp != nullptr ? static_cast<PPR *>(gp->ppr) : nullptr; }

// Truncation toward zero, held within the int range (scores far below give means beyond it).
int Truncated(double value) {
  // Converting a double outside the int range is undefined, so the limits are tested first. The
  // negated comparison also catches NaN, which becomes INT_MIN.
  if (!(value > INT_MIN)) return INT_MIN;
  if (!(value < INT_MAX)) return INT_MAX;
  return static_cast<int>(value);
}

// The sigmoid runs from -0.5 to 0.5, so the result runs from 0 to 100. The adjustment is added in
// raw units before the curve: a sum of 0 gives 50, a sum of 20480 gives 73.
int Mapped(double raw, int adjustment) { return Truncated(50.0 + 100.0 * sigmoid(raw + adjustment, kLogProbBeta)); }

// The phone-posterior tables as the phone loop reads them.
class PprLoopData : public PhoneLoopData {
 public:
  // Keeps a borrowed pointer to the scratch tables, so the object must not outlive them. The
  // attributes of all phones go into one flat array, kPprPhoneAttributes values per phone in table
  // order.
  explicit PprLoopData(PPR *ppr) : scratch_(ppr->scratch) {
    num_classes = ppr->num_phones;
    for (const PprPhone &phone : ppr->table->phones) {
      names.push_back(phone.name);
      weights.insert(weights.end(), phone.attributes, phone.attributes + kPprPhoneAttributes);
      frame_weight.push_back(phone.prior);
    }
  }
  std::int32_t State(int s, int t, int k) const override {
    // Callers check only state[0] before building this object; any other missing table reads as
    // the floor.
    const std::int32_t *table = scratch_->state[s];
    return table != nullptr ? table[scratch_->Cell(t, k)] : kFloor;
  }

 private:
  PPRScratch *scratch_;
};

// The walk of the no-rejection means: phones are runs from a start mark to an end mark; the
// value of a frame is its hypothesis score per frame beyond the frame's log probability.
struct MeanWalk {
  double phone_sum = 0.0;
  int phone_count = 0;
  double word_sum = 0.0;
  int word_phones = 0;
  double utterance_sum = 0.0;
  int utterance_phones = 0;

  // A frame that does not count still opens a phone, but an empty one. The walks also call this
  // with false to wipe a finished phone.
  void StartPhone(bool counts, double value) {
    phone_sum = counts ? value : 0.0;
    phone_count = counts ? 1 : 0;
  }
  void Add(bool counts, double value) {
    if (!counts) return;
    phone_sum += value;
    ++phone_count;
  }
  void EndPhone() {
    // A phone without counted frames adds to neither the sums nor the phone counts, which also
    // keeps the division below away from zero.
    if (phone_count == 0) return;
    const double mean = phone_sum / phone_count;
    word_sum += mean;
    ++word_phones;
    utterance_sum += mean;
    ++utterance_phones;
  }
};

double Value(const RejectionRecord &r) { return static_cast<double>(r.score_per_frame) - r.frame_log_prob; }

bool BothNonSpeech(const RejectionRecord &r) {
  return ConfidenceIsNonSpeech(r.rejection_phone) && ConfidenceIsNonSpeech(r.hypothesis_phone);
}

// Guards the modulo in the walks: a missing or non-positive increment becomes 1, so every frame is
// sampled.
int StepOf(const PPR *ppr) { return ppr != nullptr && ppr->window_increment > 0 ? ppr->window_increment : 1; }

}  // namespace

double sigmoid(double x, double beta) {
  if (beta == 0.0) {
    report_nonfatal_error("sigmoid", "beta == 0.0!\n");
    return 0.0;
  }
  return 1.0 / (1.0 + std::exp(-x / beta)) - 0.5;
}

// These are substring tests, so a hyphen anywhere in the name is enough, and "bclk" matches
// through "clk". A null name counts as speech.
bool ConfidenceIsNonSpeech(const char *name) {
  if (name == nullptr) return false;
  return std::strstr(name, "-") != nullptr || std::strstr(name, "clk") != nullptr ||
         std::strstr(name, "exh") != nullptr || std::strstr(name, "inh") != nullptr;
}

std::int32_t RejectGetPprLikelihood(GRAMMAR_PROCESSOR *gp, int frame, int phone_class) {
  constexpr const char *kWho = "RejectGetPprLikelihood";
  // FillRejectionStructure passes -1 for a phone entry without a node, an expected case that
  // deserves no message.
  if (phone_class == -1) return kFloor;
  PPR *ppr = PprOf(gp);
  // Without tables the class count is 0, so the range test below rejects every class before ppr is
  // dereferenced.
  const int classes = ppr != nullptr ? ppr->num_phones : 0;
  if (phone_class < 0 || phone_class >= classes) {
    report_nonfatal_error(kWho, "Index %d out of range\n", phone_class);
    return kFloor;
  }
  const int allocated = ppr->scratch != nullptr && ppr->scratch->best_state != nullptr ? ppr->scratch->num_frames : 0;
  if (frame < 0 || frame >= allocated) {
    report_nonfatal_error(kWho, "Frame %d >= ppr->num_frame_allocated %d\n", frame, allocated);
    return kFloor;
  }
  return ppr->scratch->BestState(frame, phone_class);
}

int FillRejectionStructure(GRAMMAR_PROCESSOR *gp, RESULT_LIST *list, RejectionRecord *records, int *n) {
  constexpr const char *kWho = "FillRejectionStructure";
  const int count = list != nullptr ? ResultListGetNumEntries(list) : 0;
  if (count <= 0) {
    report_info(kWho, "Empty result list\n");
    return VOXIRA_RECRESULT_EMPTY;
  }
  const int size = *n;
  for (int f = 0; f < size; ++f) records[f].status = kRejectInside;
  // Stays -1 when the list holds neither words nor phones, which makes *n 0 and leaves the means
  // nothing to walk.
  int last_end = -1;
  for (int i = 0; i < count; ++i) {
    const RESULT_ENTRY *entry = ResultListGetEntry(list, i);
    if (entry == nullptr) {
      report_info(kWho, "Can't get re %d\n", i);
      return 1;
    }
    if (entry->kind == 'w') {
      // A word must end before the last record: with 500 records, frame 498 is the latest allowed.
      // One word beyond that fails the whole call, with *n unchanged and the records partly
      // written.
      if (entry->start_frame >= size - 1 || entry->end_frame >= size - 1 || entry->start_frame < 0 ||
          entry->end_frame < 0) {
        report_info(kWho, "Number of frames required > %d allocated\n", size);
        return 1;
      }
      const bool pause = IsAnswerPauseWord(entry->name);
      records[entry->start_frame].status = pause ? kRejectPauseStart : kRejectWordStart;
      records[entry->end_frame].status = pause ? kRejectPauseEnd : kRejectWordEnd;
      last_end = entry->end_frame;
    } else if (entry->kind == 'p') {
      const int start = entry->start_frame;
      // Only the end is limited to the records; a phone that starts beyond them (or has no frames)
      // is left out.
      const int end = entry->end_frame < size - 1 ? entry->end_frame : size - 1;
      if (start < 0 || start >= size || end < start) continue;
      // Phone marks replace only statuses below kRejectWordStart, while word marks are written
      // unconditionally. A word start therefore survives whether the word or its first phone comes
      // first in the list.
      if (records[start].status < kRejectWordStart) records[start].status = kRejectPhoneStart;
      if (records[end].status < kRejectWordStart) records[end].status = kRejectPhoneEnd;
      // The phone's score is spread evenly over its frames: 3000 over frames 10 to 14 gives 600
      // for each of the five.
      const float per_frame = static_cast<float>(entry->score) / static_cast<float>(end - start + 1);
      const int phone_class = entry->node != nullptr ? entry->node->engine_word : -1;
      for (int f = start; f <= end; ++f) {
        records[f].hypothesis_class = phone_class;
        records[f].hypothesis_likelihood = RejectGetPprLikelihood(gp, f, phone_class) / 1024;
        records[f].score_per_frame = per_frame;
        RejectionCopyName(records[f].hypothesis_phone, kHypothesisNameSize, entry->name);
      }
      last_end = entry->end_frame;
    }
  }
  *n = 1 + last_end;
  return VOXIRA_OK;
}

int FillRejectionStructureWithRejInfo(GRAMMAR_PROCESSOR *gp, RejectionRecord *records, int *n) {
  PPR *ppr = PprOf(gp);
  // This method is scored without the rival path, so the phone loop decode is skipped. Status 0
  // lets the caller carry on.
  if (gp->confidence_method != nullptr && std::strcmp(gp->confidence_method, kConfidenceNoRejHyp) == 0) return 0;
  // Missing tables are not treated as a failure either: no rejection fields are written and
  // scoring goes on.
  if (ppr == nullptr || ppr->scratch == nullptr || ppr->scratch->state[0] == nullptr) return 0;
  const int allocated = ppr->scratch->num_frames;
  // The cut goes back to the caller through n, so the means cover the same frames as the decoded
  // path.
  if (*n > allocated) {
    report_warning("FillRejectionStructureWithRejInfo",
                   "num_phonetic_frame_in_backtrace %d > ppr->num_frame_allocated %d, only filling information up to "
                   "ppr->num_frame_allocated\n",
                   *n, allocated);
    *n = allocated;
  }
  PprLoopData data(ppr);
  const PhoneLoopPath path = PhoneLoopDecode(data, *n);
  PhoneLoopFillRecords(data, path, records, *n);
  return 0;
}

int CalcUttMeanPosteriorProbNoRejHyp(const RejectionRecord *records, int n, int *num_words, int *word_confidences,
                                     int step) {
  constexpr const char *kWho = "CalcUttMeanPosteriorProbNoRejHyp";
  if (step < 1) step = 1;
  // On entry *num_words is the capacity of word_confidences; it is overwritten with the stored
  // count on the way out.
  const int capacity = *num_words;
  int stored = 0, word_index = 0;
  MeanWalk walk;
  for (int f = 0; f < n; ++f) {
    const RejectionRecord &r = records[f];
    // Only every step-th frame is sampled, counted from the start of the utterance: with step 3,
    // frames 2, 5 and 8. Non-speech frames are left out altogether.
    const bool counts = !ConfidenceIsNonSpeech(r.hypothesis_phone) && (f + 1) % step == 0;
    const double value = Value(r);
    switch (r.status) {
      case kRejectPhoneStart:
      case kRejectWordStart:
      case kRejectPauseStart:
        walk.StartPhone(counts, value);
        // A word or pause start clears the word sums, while a plain phone start keeps them so that
        // the phones of a word add up. The utterance sums are never cleared.
        if (r.status != kRejectPhoneStart) walk.word_sum = 0.0, walk.word_phones = 0;
        break;
      case kRejectInside: walk.Add(counts, value); break;
      case kRejectPhoneEnd:
      case kRejectWordEnd:
      case kRejectPauseEnd:
        walk.Add(counts, value);
        walk.EndPhone();
        // Pauses, words ending in a non-speech phone and words without a sampled phone store
        // nothing, so the stored values need not match the list's words one for one.
        if (r.status == kRejectWordEnd && !ConfidenceIsNonSpeech(r.hypothesis_phone) && walk.word_phones > 0) {
          // A full array stops only the storing. The walk goes on, with a message for each surplus
          // word, so the overall mean still covers the whole utterance.
          if (stored >= capacity) {
            report_nonfatal_error(kWho, "num_word_in_utt %d >= *num_words %d\nstopping at word %d\n", stored, capacity,
                                  word_index);
          } else {
            // Phone means of 2.0 and 4.0 give (2 + 4) / 2 x 1024 = 3072, however long each phone
            // was.
            word_confidences[stored++] = Truncated(walk.word_sum / walk.word_phones * 1024.0);
          }
          ++word_index;
        }
        // Leaves an empty phone behind. In a run of one frame the end mark can overwrite the start
        // mark, and that frame must then be averaged alone, not together with the phone before it.
        walk.StartPhone(false, 0.0);
        break;
      default:
        report_nonfatal_error(kWho, "Status %d for frame %d not recognized\n", r.status, f);
        *num_words = stored;
        return 0;
    }
  }
  *num_words = stored;
  return walk.utterance_phones > 0 ? Truncated(walk.utterance_sum / walk.utterance_phones * 1024.0) : 0;
}

int CalcUttMeanPosteriorProb(const RejectionRecord *records, int n) {
  MeanWalk walk;
  for (int f = 0; f < n; ++f) {
    const RejectionRecord &r = records[f];
    // A frame is dropped only when both the hypothesis and the rejection path are non-speech.
    // Where just one of them is, the disagreement still counts.
    const bool counts = !BothNonSpeech(r);
    const double value = Value(r);
    if (r.status == kRejectPhoneStart || r.status == kRejectWordStart || r.status == kRejectPauseStart) {
      walk.StartPhone(counts, value);
    } else if (r.status == kRejectInside) {
      // Word and pause marks serve merely as phone boundaries here, since this method gives no
      // word values.
      walk.Add(counts, value);
    } else if (r.status <= kRejectPauseEnd && r.status > 0) {
      walk.Add(counts, value);
      walk.EndPhone();
      walk.StartPhone(false, 0.0);
    } else {
      report_nonfatal_error("CalcUttMeanPosteriorProb", "Status %d for frame %d not recognized\n", r.status, f);
      return 0;
    }
  }
  if (walk.utterance_phones == 0) return 0;
  // The mean is not scaled by 1024 here, hence the smaller beta: a mean of 0 gives 50, a mean of
  // 20 gives 73.
  return Truncated(50.0 + 100.0 * sigmoid(walk.utterance_sum / walk.utterance_phones, 20.0));
}

int CalcUttMeanRank(const RejectionRecord *records, int n) {
  double phones_log_sum = 0.0;
  int phones = 0;
  double log_sum = 0.0;
  int frames = 0;
  const char *current = nullptr;
  const auto close = [&] {
    if (frames > 0) {
      phones_log_sum += log_sum / frames;  // the log of the phone's geometric mean
      ++phones;
    }
    log_sum = 0.0;
    frames = 0;
  };
  for (int f = 0; f < n; ++f) {
    const RejectionRecord &r = records[f];
    // Skipped frames do not close the current phone, so the same phone on both sides of a pause is
    // averaged as one run.
    if (BothNonSpeech(r)) continue;
    // Runs are split where the name changes, not at the status marks, so two neighbouring phones
    // of the same name merge into one.
    if (current == nullptr || std::strncmp(current, r.hypothesis_phone, kHypothesisNameSize) != 0) {
      close();
      current = r.hypothesis_phone;
    }
    // A rank of 0 or less is taken as 1, as its logarithm would not be finite.
    log_sum += std::log(static_cast<double>(r.hypothesis_rank > 0 ? r.hypothesis_rank : 1));
    ++frames;
  }
  close();
  // With no counted frame the geometric means have nothing to average: confidence 0.
  if (phones == 0) return 0;
  // Ranks 1 and 4 in one phone have the geometric mean 2, which gives 100 - 10 = 90. The mean rank
  // is at least 1, so 95 is the highest result.
  return Truncated(100.0 - 5.0 * std::exp(phones_log_sum / phones));
}

int CalcUttMeanPosteriorProbNoRejHypSegment(const RejectionRecord *records, int first, int last, int step) {
  if (step < 1) step = 1;
  MeanWalk walk;
  // A phone already running at first counts with its frames from there on. One that continues past
  // last never meets its end mark and adds nothing.
  for (int f = first; f <= last; ++f) {
    const RejectionRecord &r = records[f];
    // Unlike the whole-utterance walk, this one has no non-speech test, so pauses inside the
    // segment count. Sampling still follows utterance frame numbers, not the distance from first.
    const bool counts = (f + 1) % step == 0;
    const double value = Value(r);
    if (r.status == kRejectPhoneStart || r.status == kRejectWordStart || r.status == kRejectPauseStart) {
      walk.StartPhone(counts, value);
    } else if (r.status == kRejectInside) {
      walk.Add(counts, value);
    } else if (r.status <= kRejectPauseEnd && r.status > 0) {
      walk.Add(counts, value);
      walk.EndPhone();
      walk.StartPhone(false, 0.0);
    } else {
      report_nonfatal_error("CalcUttMeanPosteriorProbNoRejHypSegment", "Status %d for frame %d not recognized\n",
                            r.status, f);
      return 0;
    }
  }
  return walk.utterance_phones > 0 ? Truncated(walk.utterance_sum / walk.utterance_phones * 1024.0) : 0;
}

int ComputeConfidence(GRAMMAR_PROCESSOR *gp, RESULT_LIST *list, int *num_words, int *word_confidences) {
  constexpr const char *kWho = "ComputeConfidence";
  RejectionRecord *records = GpRejectionRecords(gp);
  if (records == nullptr) {
    report_nonfatal_error(kWho,
                          "reject_record was not allocated during initialization\nrec.GenConfidence needs to be TRUE "
                          "during initialization\n");
    *num_words = 0;
    return 0;
  }
  PPR *ppr = PprOf(gp);
  if (ppr == nullptr) {
    report_nonfatal_error(kWho, "ppr structure was not allocated.  Setting confidence to 0.\n");
    *num_words = 0;
    return 0;
  }
  // Goes in as the number of records available and comes back as the number of frames the result
  // uses.
  int n = gp->num_rejection_records;
  int status = FillRejectionStructure(gp, list, records, &n);
  if (status != VOXIRA_OK) {
    report_warning(kWho, "FillRejectionStructure returned %s\n", VoxiraStatusMessage(static_cast<VoxiraStatus>(status)));
    *num_words = 0;
    return 0;
  }
  // Must follow the layout step, which sets n, and come before any averaging, because
  // CalcUttMeanPosteriorProb also looks at the rejection phones.
  status = FillRejectionStructureWithRejInfo(gp, records, &n);
  if (status != VOXIRA_OK) {
    report_warning(kWho, "FillRejectionStructure returned %s num_phonetic_frame_in_backtrace %d\n",
                   VoxiraStatusMessage(static_cast<VoxiraStatus>(status)), n);
    *num_words = 0;
    return 0;
  }
  const char *method = gp->confidence_method != nullptr ? gp->confidence_method : "";
  const int adjustment = ppr->total_adjustment_for_confidence;
  if (std::strcmp(method, kConfidenceNoRejHyp) == 0) {
    const int raw = CalcUttMeanPosteriorProbNoRejHyp(records, n, num_words, word_confidences, StepOf(ppr));
    // Word means and the overall mean pass through the same curve with the same adjustment, so
    // they can be compared. Without any counted phone the raw mean is 0, which maps to 50 when the
    // adjustment is 0.
    for (int w = 0; w < *num_words; ++w) word_confidences[w] = Mapped(word_confidences[w], adjustment);
    return Mapped(raw, adjustment);
  }
  if (std::strcmp(method, kConfidenceNoRejHypUnmapped) == 0)
    return CalcUttMeanPosteriorProbNoRejHyp(records, n, num_words, word_confidences, StepOf(ppr));
  if (std::strcmp(method, kConfidencePosterior) == 0) return CalcUttMeanPosteriorProb(records, n);
  if (std::strcmp(method, kConfidenceRank) == 0) {
    PPR *p = ppr;
    if (p->scratch != nullptr && p->scratch->state[0] != nullptr) {
      PprLoopData data(p);
      // CalcUttMeanRank reads the ranks from the records, so they are worked out first, for no
      // more frames than the tables hold.
      RankHypPhone(data, records, n < p->scratch->num_frames ? n : p->scratch->num_frames);
    }
    return CalcUttMeanRank(records, n);
  }
  // A null method was replaced by an empty string above, so it ends up here too and yields 0.
  report_nonfatal_error(kWho, "Don't know how to use method %s to compute confidence scores\n", method);
  return 0;
}

int ComputeConfidenceSegment(GRAMMAR_PROCESSOR *gp, int first, int last, int *confidence) {
  constexpr const char *kWho = "ComputeConfidenceSegment";
  *confidence = 0;
  RejectionRecord *records = GpRejectionRecords(gp);
  if (records == nullptr) {
    report_nonfatal_error(kWho,
                          "reject_record was not allocated during initialization\nrec.GenConfidence needs to be TRUE "
                          "during initialization\n");
    return 1;
  }
  PPR *ppr = PprOf(gp);
  if (ppr == nullptr) {
    report_nonfatal_error(kWho, "ppr structure was not allocated.  Setting confidence to 0.\n");
    return 1;
  }
  // Tested against the full number of records, not the frames the last result used. A first beyond
  // last passes and gives a raw mean of 0.
  if (first < 0 || last >= gp->num_rejection_records) {
    report_nonfatal_error(kWho, "Input frame out of range.  Setting confidence to 0.\n");
    return 1;
  }
  // Uses the no-rejection mean and its mapping whatever confidence method is set, so it needs no
  // phone loop path.
  const int raw = CalcUttMeanPosteriorProbNoRejHypSegment(records, first, last, StepOf(ppr));
  *confidence = Mapped(raw, ppr->total_adjustment_for_confidence);
  return 0;
}
