// The end of a tested utterance: the recognised gpm models from the sentence's result list, every
// pron aligned over their frames, and the consistency and clash decisions.

#include <cstdio>
#include <cstring>
#include <vector>

#include "recognizer/backtrace/backtrace_host.h"
#include "recognizer/backtrace/backtrace_record.h"
#include "recognizer/backtrace/enrollment.h"
#include "recognizer/results/result_list.h"
#include "utilities/messages.h"

namespace {

constexpr const char *kPrefix = "CCTest";

// True for the name "-pau-" and for any name that ends in "-pau". A null name is no pause, so it
// ends a run of pauses in BtProcessEnrollResult.
bool IsPause(const char *name) {
  if (name == nullptr) return false;
  if (std::strcmp(name, "-pau-") == 0) return true;
  const std::size_t n = std::strlen(name);
  return n >= 4 && std::strcmp(name + n - 4, "-pau") == 0;
}

// Fails each pron whose score lies too far below the utterance's, measured per 100 frames. With an
// utterance score of -4000 over 100 frames, a pron at -5000 normalises to -1000, which fails a
// threshold of 800 and passes one of 1200. The caller makes sure that frames is positive.
void Consistency(BACKTRACE *bt, EnrollmentTestState *s, int utterance, int frames) {
  report_info(kPrefix, "CONSISTENCY SCORES (Original):\n");
  report_info(kPrefix, "Utt prob %d Num frames matched %d\n", utterance, frames);
  for (std::size_t i = 0; i < s->consistency_prons.size(); ++i) {
    const int score = s->consistency_scores[i];
    const float normalized = static_cast<float>((static_cast<double>(score) - utterance) * 100.0 / frames);
    report_info(kPrefix, "    Consistency pron %6d Score %8d  Normalized %8.2f  ( %8.2f )\n", static_cast<int>(i),
                score, static_cast<double>(normalized), 100.0 / frames);
    // Bits are only added here; StartTest cleared the status when the prons were set.
    if (static_cast<float>(-bt->consistency_threshold) > normalized) s->consistency_status |= 1u << i;
  }
  report_info(kPrefix, "CONSISTENCY STATUS = %s  (%d)\n", s->consistency_status == 0 ? "Good" : "Bad",
              static_cast<int>(s->consistency_status));
}

// A pron clashes when it scores better than the utterance less the threshold, taken over whole
// scores and not per frame. With a threshold of 300 and an utterance at -4000, a pron at -4200
// clashes and one at -4500 does not. A threshold of 0 lets nothing clash, and its branch below
// only changes the text of the report.
void Clash(BACKTRACE *bt, EnrollmentTestState *s, int utterance, int frames) {
  const int threshold = bt->clash_threshold;
  report_info(kPrefix, "CLASH SCORES:\n");
  report_info(kPrefix, "Utt prob %8d Num frames matched %8d  Threshold %8d\n", utterance, frames, threshold);
  for (std::size_t i = 0; i < s->clash_prons.size(); ++i) {
    const int score = s->clash_scores[i];
    const long long difference = static_cast<long long>(score) - utterance;
    const int shown = static_cast<int>(difference);
    if (threshold != 0 && difference > -static_cast<long long>(threshold)) {
      // best_clash is -1 until the first clash, so clashed must be tested before it is used as an
      // index. On equal scores the earlier pron stays the best.
      if (!s->clashed || score > s->clash_scores[static_cast<std::size_t>(s->best_clash)]) s->best_clash = static_cast<int>(i);
      s->clashed = 1;
      report_info(kPrefix, "    Clash pron %6d Score %8d  Difference %8d   Clashed\n", static_cast<int>(i), score, shown);
    } else if (threshold == 0 && difference < 0) {
      report_info(kPrefix, "    Clash pron %6d Score %8d  Difference %8d   OK   (rounded to 0)\n", static_cast<int>(i),
                  score, shown);
    } else {
      report_info(kPrefix, "    Clash pron %6d Score %8d  Difference %8d   OK\n", static_cast<int>(i), score, shown);
    }
  }
  report_info(kPrefix, "CLASH STATUS = %s\n", s->clashed ? "Clashed" : "OK");
}

}  // namespace

// Cuts the pauses off both ends of the recognised words, then collects the model numbers and the
// summed score of what lies between. The output arguments are written only on the way to the last
// return, so a caller must check for 0 before using them.
int BtProcessEnrollResult(BACKTRACE *bt, RESULT_LIST *list, int *first_frame, int *last_frame, int *utterance_score,
                          int *pause_score, int *word_weight_total, int *models, int maximum) {
  constexpr const char *kFunction = "BtProcessEnrollResult";
  std::vector<const RESULT_ENTRY *> words;
  const int n = list != nullptr ? ResultListGetNumEntries(list) : 0;
  for (int i = 0; i < n; ++i) {
    const RESULT_ENTRY *e = ResultListGetEntry(list, i);
    if (e != nullptr && e->kind == 'w') words.push_back(e);
  }
  if (words.empty()) {
    report_info(kFunction, "No WORD_BACKTRACE entries\n");
    return 0;
  }
  const int count = static_cast<int>(words.size());
  long long leading = 0;
  int first = 0;
  while (first < count && IsPause(words[static_cast<std::size_t>(first)]->name))
    leading += words[static_cast<std::size_t>(first++)]->score;
  if (first == count) {
    report_info("BacktraceEnroll", "No enrollment models found\n");
    return 0;
  }
  // The backward scan needs no lower bound, because the word at first is known not to be a pause.
  int last = count - 1;
  long long trailing = 0;
  while (IsPause(words[static_cast<std::size_t>(last)]->name)) trailing += words[static_cast<std::size_t>(last--)]->score;
  long long sum = 0;
  int found = 0;
  int gpm_words = 0;
  for (int i = first; i <= last; ++i) {
    const RESULT_ENTRY *e = words[static_cast<std::size_t>(i)];
    // Pauses inside the sequence and words that are not gpm models count in the score too, since
    // their frames lie within the range that is aligned.
    sum += e->score;
    // Checked for each word before it is looked at, so once the array is full any further word
    // gives up, even one that would store nothing.
    if (found >= maximum) {
      report_info("BacktraceEnroll", "Too many gpm models for clash and consistency tests (Max = %d).\n", maximum);
      return 0;
    }
    if (IsPause(e->name)) {
      // With bit 1 set, an inner pause takes part in the sequence as model 0; otherwise it only
      // adds its score.
      if ((bt->cc_test_version & 2) != 0) models[found++] = 0;
      continue;
    }
    int number = 0;
    if (e->name == nullptr || std::sscanf(e->name, "gpm%d", &number) != 1) {
      report_info("BacktraceEnroll", "Model not gpm model %s\n", e->name != nullptr ? e->name : "(null)");
      continue;
    }
    models[found++] = number - bt->enroll_offset;
    ++gpm_words;
  }
  const int wtw = bt->host != nullptr ? bt->host->WordTransitionWeight() : 0;
  // There is one transition fewer than there are gpm words, and their weight is taken out of the
  // sum because the alignment of the prons adds none. Four words with a weight of -50 and a sum of
  // -4150 leave -4000.
  const long long weights = static_cast<long long>(gpm_words - 1) * wtw;
  *first_frame = words[static_cast<std::size_t>(first)]->start_frame;
  *last_frame = words[static_cast<std::size_t>(last)]->end_frame - 1;
  *word_weight_total = static_cast<int>(weights);
  *utterance_score = static_cast<int>(sum - weights);
  *pause_score = static_cast<int>(leading + trailing);
  return found;
}

// Scores every pron over the frames of the recognised sequence and then decides. If no models are
// found it returns early, and the status getters keep reporting the values StartTest set.
void EnrollmentEndSentence(BACKTRACE *bt, RESULT_LIST *list) {
  EnrollmentTestState *s = bt != nullptr ? bt->enroll_state : nullptr;
  if (s == nullptr || s->state == 0) return;
  int first = 0, last = 0, utterance = 0, pauses = 0, weights = 0;
  std::vector<int> models(kEnrollMaxResultModels);
  const int found =
      BtProcessEnrollResult(bt, list, &first, &last, &utterance, &pauses, &weights, models.data(), kEnrollMaxResultModels);
  if (found <= 0) return;
  auto score_all = [&](std::vector<std::vector<int>> &prons, std::vector<int> &scores, int norm, bool penalties) {
    scores.assign(prons.size(), kEnrollNotScored);
    for (std::size_t i = 0; i < prons.size(); ++i) {
      scores[i] = prons[i].empty() ? kEnrollEmptyPron
                                   : EnrollmentAlignmentScore(s, prons[i].data(), static_cast<int>(prons[i].size()),
                                                              first, last, norm, found, penalties);
    }
  };
  // Only consistency prons are penalised for a shape unlike the recognised one; clash prons are
  // compared by their plain alignment score.
  score_all(s->consistency_prons, s->consistency_scores, bt->consistency_norm, true);
  score_all(s->clash_prons, s->clash_scores, 0, false);
  // Replaces the recogniser's score by one from the same alignment and frame table as the prons,
  // so that both sides are measured alike. It relies on the lookup StartTest builds for this bit,
  // where each model has a column.
  if ((bt->cc_test_version & 1) != 0)
    utterance = EnrollmentAlignmentScore(s, models.data(), found, first, last, 0, found, false);
  const int frames = last - first;
  // Reset before the frame check, so that an utterance without frames reports no clash.
  s->best_clash = -1;
  s->clashed = 0;
  // Scores are normalised per frame: over no frames there is nothing to decide.
  if (frames <= 0) {
    report_info(kPrefix, "No frames matched (%d to %d): no consistency or clash decision\n", first, last);
    return;
  }
  if (!s->consistency_prons.empty()) Consistency(bt, s, utterance, frames);
  if (!s->clash_prons.empty()) Clash(bt, s, utterance, frames);
}
