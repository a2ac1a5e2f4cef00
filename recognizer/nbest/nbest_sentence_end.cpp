/*
 * Turns the final hypotheses of a sentence into a list of answers with text and probability. The
 * backtrace is evaluated first, then each answer in turn passes through one shared result list,
 * from which its text, score and confidences are taken. With a rescoring pass, a hypothesis is
 * filled alongside each answer, and the new scores replace the probabilities and decide the final
 * order.
 */
#include "recognizer/nbest/nbest_sentence_end.h"

#include <algorithm>

#include "recognizer/nbest/nbest_list.h"
#include "recognizer/nbest/nbest_results.h"
#include "recognizer/rescore/rescore.h"
#include "recognizer/results/result_list.h"
#include "recognizer/results/result_strings.h"
#include "utilities/messages.h"

namespace {

constexpr const char *kFunction = "EndSentenceNBest";
constexpr int kHypothesisSegments = 200;
constexpr int kTextSize = 5000;

}  // namespace

int NBestEndSentenceAnswers(const NBestSentenceEnd &end, std::vector<NBestSentenceAnswer> *answers) {
  answers->clear();
  // Goes in as the number wanted and comes back as the number found.
  int count = end.wanted;
  if (!backtrace_evaluate_nbest(end.bt, end.tags, end.scores, end.grammar_scores, end.num_final, end.beam, &count)) {
    report_nonfatal_error(kFunction, "Failed to evaluate nbest in the backtrace!\n");
    return 0;
  }
  RESULT_LIST *list = ResultListNew();
  if (list == nullptr) {
    report_nonfatal_error(kFunction, "Can't allocate result list!\n");
    return 0;
  }
  NBestList *hypotheses = end.rescore != nullptr ? NBestListCreate(count) : nullptr;
  std::vector<int> hypothesis_of;  // the hypothesis of each answer kept
  char text[kTextSize];
  for (int i = 0; i < count; ++i) {
    NBestHypothesis *hypothesis = nullptr;
    if (hypotheses != nullptr) {
      hypothesis = NBestHypothesisCreate(kHypothesisSegments);
      if (!NBestListAdd(hypotheses, hypothesis)) hypothesis = nullptr;
    }
    if (!backtrace_results_nbest(end.bt, i, list, hypothesis)) {
      report_nonfatal_error("print_n_best_hypothesis", "failed backtrace_multi_result()\n");
      report_warning(kFunction, "Failed print_n_best_hypothesis(%d)\n", i);
      // The failed answer is left out and the function still returns 1, so there may be fewer
      // answers than count.
      continue;
    }
    NBestSentenceAnswer answer;
    answer.probability = ResultListGetTotalScore(list);
    text[0] = '\0';
    convert_results_to_string(end.bt, list, text, kTextSize);
    answer.text = text;
    if (end.nbest_output != nullptr) {
      std::fprintf(end.nbest_output, "NBEST_HYP_%d: %s (%d)\n", i, text, answer.probability);
      std::fflush(end.nbest_output);
    }
    // There can be more answers than final hypotheses; those beyond num_final keep a null tag and
    // kNBestNoScore.
    if (i < end.num_final) {
      answer.final_tag = end.tags[i];
      answer.final_score = end.scores[i];
      answer.grammar_score = end.grammar_scores[i];
    }
    if (end.confidence != nullptr) end.confidence(end.confidence_context, list, &answer);
    if (hypothesis != nullptr) hypothesis->SetText(text);
    answers->push_back(std::move(answer));
    // Positions in the two lists drift apart when an answer is skipped after its hypothesis was
    // added: if answer 1 of 0 to 2 fails, hypothesis_of is {0, 2}.
    hypothesis_of.push_back(hypotheses != nullptr ? hypotheses->count() - 1 : -1);
  }
  if (end.rescore != nullptr) {
    if (count > 0) {
      end.rescore->RescoreNBest(hypotheses);
      // The scores must be copied before the sort, which moves the answers but not hypothesis_of.
      // Equal scores keep their earlier order.
      for (std::size_t a = 0; a < answers->size(); ++a)
        (*answers)[a].probability = NBestListGetRoundedRescore(hypotheses, hypothesis_of[a]);
      std::stable_sort(answers->begin(), answers->end(),
                       [](const NBestSentenceAnswer &x, const NBestSentenceAnswer &y) { return x.probability > y.probability; });
    }
    end.rescore->ResetSamples();
  }
  NBestListDelete(hypotheses);
  ResultListFree(list);
  return 1;
}
