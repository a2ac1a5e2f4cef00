/*
 * Runs a search that finds hypotheses by node and last word, so that two word histories meeting on
 * one node do not overwrite each other. GpNBestSetUp must succeed first, as it gives the backtrace
 * the n-best data that QuickKind looks at. The initial activation then seeds the key, and
 * ProcessStartsNBest asks GpNBestLastWordKey for the next one and enters or improves successors
 * under it. EndSentenceNBest sorts the final hypotheses, hands them to the sentence-end search and
 * copies the answers into gp->nbest.
 */
#include "recognizer/search/method_nbest.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "lexicon/compile/null_skipping.h"
#include "lexicon/networks/node_array.h"
#include "lexicon/networks/symbol_table.h"
#include "recognizer/confidence/nbest_confidence.h"
#include "recognizer/confidence/rejection_records.h"
#include "recognizer/grammar/final_hyps.h"
#include "recognizer/grammar/gp_method.h"
#include "recognizer/grammar/gp_record.h"
#include "recognizer/grammar/gp_statistics.h"
#include "recognizer/grammar/gstate_map.h"
#include "recognizer/grammar/hyp_activation.h"
#include "recognizer/nbest/gp_nbest_grammar.h"
#include "recognizer/nbest/nbest_search.h"
#include "recognizer/nbest/nbest_sentence_end.h"
#include "recognizer/ppr/ppr.h"
#include "recognizer/pruning/pruning_data.h"
#include "recognizer/rescore/rescore.h"
#include "recognizer/search/initial_activation.h"
#include "recognizer/search/propagation.h"
#include "utilities/memory.h"
#include "utilities/messages.h"

namespace {

using Score = std::int32_t;

constexpr const char *kEndSentence = "EndSentenceNBest";

bool QuickKind(const GRAMMAR_PROCESSOR *gp) {
  // A backtrace without n-best data counts as not quick, so ProcessStartsNBest then keys by last
  // word.
  const NBestSearchData *data = BacktraceNBestData(gp->pass.backtrace);
  return data != nullptr && data->kind == kNBestQuick;
}

// Answer i of the table; its old text is dropped.
void SetAnswer(GRAMMAR_PROCESSOR *gp, int i, const char *text, int probability, HypTag tag, Score final_score,
               Score grammar_score) {
  GpNBestEntry &entry = gp->nbest[i];
  FREE(entry.text);
  // The entry owns a copy, so the caller's string may go away after the call.
  entry.text = STRDUP(text);
  entry.probability = probability;
  // Clears the confidences of the utterance before, which is why SetAnswerConfidences has to run
  // after SetAnswer for the same entry.
  entry.confidence = 0;
  entry.num_word_confidences = 0;
  entry.final_tag = tag;
  entry.final_score = final_score;
  entry.grammar_score = grammar_score;
}

// The answer's confidences, when confidence scoring gave them; an array that cannot grow keeps
// the words it has room for.
void SetAnswerConfidences(GRAMMAR_PROCESSOR *gp, int i, const NBestSentenceAnswer &answer) {
  GpNBestEntry &entry = gp->nbest[i];
  entry.confidence = answer.confidence;
  const int words = static_cast<int>(answer.word_confidences.size());
  if (words > entry.word_confidence_capacity) GpExtend(gp, i, words);
  // The capacity is read again after GpExtend. With 12 words and room for only 8 the first 8 are
  // stored; with no array at all, none.
  const int stored = std::min(words, entry.word_confidences != nullptr ? entry.word_confidence_capacity : 0);
  for (int w = 0; w < stored; ++w) entry.word_confidences[w] = answer.word_confidences[static_cast<std::size_t>(w)];
  entry.num_word_confidences = stored;
}

}  // namespace

// The key changes only on leaving a word-final node; inside a word the key the hypothesis came in
// with is passed on. If word 42 is followed by a pause and word 7, successors get 42 after the
// first word, still 42 after the pause, and 7 only after the end of word 7.
int GpNBestLastWordKey(const GRAMMAR_PROCESSOR *gp, const HYP *hyp) {
  const NODE *node = hyp->node;
  if ((node->flags & NODE_WORD_FINAL) == 0) return hyp->last_word_key;
  // A pause between two words leaves the word before it as the context.
  const char *name = get_symbol_name(gp->word_symbols, node->word);
  // A word with no name, or an empty one, is not tested as a pause and becomes the key itself.
  if (name != nullptr && name[0] != '\0' && IsPauseWord(name)) return hyp->last_word_key;
  return node->word;
}

// The grammar is stored before any step that can fail, so a caller may forget its pointer even
// after a 0. It must not be the grammar that gp already holds, since that one is deleted first. A
// repeated call also closes the output file of the earlier one.
int GpNBestSetUp(GRAMMAR_PROCESSOR *gp, VoxiraConfig *config, NBestGrammar *grammar) {
  constexpr const char *kFunction = "GpNBestSetUp";
  delete gp->nbest_grammar;
  gp->nbest_grammar = grammar;
  if (gp->nbest_file != nullptr) std::fclose(gp->nbest_file);
  gp->nbest_file = nullptr;
  if (gp->nbest_filename != nullptr) {
    gp->nbest_file = std::fopen(gp->nbest_filename, "w");
    // Only reported: the set-up goes on with a null nbest_file, which EndSentenceNBest later
    // passes to the search as it is.
    if (gp->nbest_file == nullptr) report_nonfatal_error(kFunction, "Could not open nbest output %s\n", gp->nbest_filename);
  }
  if (gp->pass.backtrace_states) {
    report_nonfatal_error(kFunction, "STATE Backtrace not supported in the nbest method, YOU WILL CRASH AND BURN!!!\n");
    return 0;
  }
  if (grammar == nullptr || !BacktraceNBestConstructor(gp->pass.backtrace, config, grammar)) {
    report_nonfatal_error(kFunction,
                          "Failure allocating nbest structure!!, the odds are very likely that: YOU WILL CRASH AND "
                          "BURN!!!\n");
    return 0;
  }
  return 1;
}

int GpInitializeMethodNBest(GRAMMAR_PROCESSOR *gp, VoxiraConfig *config) {
  constexpr const char *kFunction = "GpInitializeMethodNBest";
  GP_METHOD *method = gp != nullptr ? gp->method : nullptr;
  if (method == nullptr) {
    report_nonfatal_error(kFunction, "NULL method object input.\n");
    return 0;
  }
  GpMethodSetName(method, "n_best");
  method->activate_initial = ActivateInitialHypothesisNBest;
  method->process_starts = ProcessStartsNBest;
  method->process_ends = ProcessEndsBase;
  method->end_sentence = EndSentenceNBest;
  // A node can hold several hypotheses here, one per context, so the map has to take the context
  // into account as well as the node. The lookup below must fit this kind of map.
  gp->map = GstateToActiveMapNew(GSTATE_MAP_STD_HASH);
  if (gp->map == nullptr) {
    report_nonfatal_error(kFunction, "Couldn't create the gstate_to_active_map.\n");
    return 0;
  }
  method->map_lookup = GstateToActiveMapStdHashLookup;
  return GpNBestSetUp(gp, config, new GpNBestGrammar(gp));
}

int ActivateInitialHypothesisNBest(GRAMMAR_PROCESSOR *gp) {
  constexpr const char *kFunction = "ActivateInitialHypothesisNBest";
  HYP *hyp = GpActivateInitialNode(gp, kGpNBestInitialKey, kFunction);
  if (hyp == nullptr) return 0;
  // The key serves as the search context and is also kept on the hypothesis, where
  // GpNBestLastWordKey reads it until the first word end. It is set before the null walk so that
  // nodes entered there can take it over.
  hyp->last_word_key = kGpNBestInitialKey;
  return GpExtendInitialNulls(gp, hyp, kFunction);
}

// Enters the successors of `hyp`. The two entry scores of a successor, each with its own tag, are
// improved independently, so one may come from this predecessor while the other stays from an
// earlier one. The result is 0 only when an activation fails with an error.
int ProcessStartsNBest(GRAMMAR_PROCESSOR *gp, HYP *hyp, int frame, Score first_score, HypTag first_tag,
                       int *first_used, Score second_score, HypTag second_tag, int *second_used, int ppr_applies) {
  constexpr const char *kFunction = "ProcessStartsNBest";
  // The tags stay for the n-best search, which reads histories nobody holds any more.
  *first_used = 1;
  *second_used = 1;
  const NODE *node = hyp->node;
  // A hypothesis with this flag carries its one successor and the score to reach it, which is used
  // as it stands, without the grammar weight being applied here.
  const bool single = (hyp->flags & HYP_SINGLE_SUCC) != 0;
  const int count = single ? 1 : node->num_succs;
  const Score threshold = PruningGetThreshold(gp->pass.pruning);
  // The quick search rebuilds word sequences itself and needs no histories kept apart.
  const int context = QuickKind(gp) ? 0 : GpNBestLastWordKey(gp, hyp);
  NODE *nodes = gp->grammar->nodes;
  GpStatistics *stats = gp->stats;
  for (int i = 0; i < count; ++i) {
    const int target = single ? hyp->succ_node : GpSuccTarget(node->succs[i]);
    const Score weight = single ? hyp->succ_score : GpWeightedSuccScore(node->succs[i], gp->grammar_weight);
    const Score first = weight + first_score;
    const Score second = weight + second_score;
    // Ends the loop instead of skipping one successor, so it relies on weights in falling order.
    // With a threshold of -500 and both scores at -300, a weight of -100 gives -400 and goes on,
    // while -250 gives -550 and stops.
    if (first < threshold && second < threshold) break;
    if (ppr_applies && PprEntryPrune(static_cast<PPR *>(gp->ppr), &nodes[target], frame, first > second ? first : second))
      continue;
    HYP *succ = gp->method->map_lookup(gp, target, context);
    bool changed = false;
    if (succ == nullptr) {
      int error = 0;
      succ = ActiveHypActivate(gp, &nodes[target], target, first, second, first_tag, second_tag, context, nullptr,
                               &error);
      if (succ == nullptr) {
        // No hypothesis and no error means the node was not taken up; the search goes on with the
        // next successor.
        if (!error) continue;
        report_nonfatal_error(kFunction, "failed ActiveHypActivate()(%d, %d, %d, %d, %d, %d, %d)\n", target, first,
                              second, frame, context, hyp->last_word_key, error);
        return 0;
      }
      // In the quick search this is 0 too, so paths that meet on a node share the hypothesis under
      // context 0.
      succ->last_word_key = context;
      succ->entry_grammar_score = 0;
      succ->exit_grammar_score = 0;
      changed = true;
    } else {
      // Ties keep the older entry.
      if (first > succ->entry_score1) {
        succ->entry_score1 = first;
        succ->entry_tag1 = first_tag;
        changed = true;
      }
      if (second > succ->entry_score2) {
        succ->entry_score2 = second;
        succ->entry_tag2 = second_tag;
        changed = true;
      }
    }
    // Only an entry that is new or improved counts as a start in this method.
    if (!changed) continue;
    if ((succ->flags & HYP_NULL) != 0) {
      // Dated one frame back, the hypothesis no longer looks extended in this frame, and
      // null_pending asks for another null walk. Without both, an improvement would not reach the
      // nodes behind it in this frame.
      succ->last_extended_frame = frame - 1;
      gp->null_pending = 1;
      ++stats->null_starts;
    } else {
      ++stats->real_starts;
      if (gp->reject_flag && (succ->flags & HYP_REJECT) != 0) ++stats->reject_starts;
    }
  }
  return 1;
}

int EndSentenceNBest(GRAMMAR_PROCESSOR *gp, HypTag *best_tag, Score *best_score) {
  int count = 0;
  HYP **finals = get_all_final_hyps(gp, best_tag, best_score, &count);
  if (finals == nullptr || count < 1) {
    report_nonfatal_error(kEndSentence, "failed get_all_final_hyps()\n");
    FREE(finals);
    return 0;
  }
  Rescore *rescore = gp->pass.rescore;
  if (count == 1 && finals[0] == nullptr) {
    // Nothing final and nothing else active.
    SetAnswer(gp, 0, "", *best_score, nullptr, kGpNoNBestScore, kGpNoNBestScore);
    // Set to 1 so that the empty answer counts as the whole list and no answers of the last
    // utterance stay in view.
    gp->num_nbest_held = 1;
    if (rescore != nullptr) rescore->ResetSamples();
    FREE(finals);
    return 1;
  }
  // Best second entry score first; the stable sort leaves equal scores in the order
  // get_all_final_hyps gave them.
  std::stable_sort(finals, finals + count, [](const HYP *a, const HYP *b) { return a->entry_score2 > b->entry_score2; });
  // Three parallel arrays in which index i is the same hypothesis throughout; they take the values
  // out before the pointer array is freed.
  std::vector<BacktraceTag *> tags(static_cast<std::size_t>(count));
  std::vector<int> scores(static_cast<std::size_t>(count)), grammar_scores(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    tags[static_cast<std::size_t>(i)] = finals[i]->entry_tag2;
    scores[static_cast<std::size_t>(i)] = finals[i]->entry_score2;
    grammar_scores[static_cast<std::size_t>(i)] = finals[i]->entry_grammar_score;
  }
  FREE(finals);
  // The reject answer spans the frames decoded, two per step.
  if (auto *grammar = dynamic_cast<GpNBestGrammar *>(gp->nbest_grammar)) grammar->frames = 2 * gp->stats->frames;

  // Borrows the vectors through raw pointers, so they must neither be resized nor go out of scope
  // before NBestEndSentenceAnswers returns.
  NBestSentenceEnd end;
  end.bt = gp->pass.backtrace;
  end.tags = tags.data();
  end.scores = scores.data();
  end.grammar_scores = grammar_scores.data();
  end.num_final = count;
  // A width below the best score, not a score itself: a best of -1000 and a threshold of -6000
  // give 5000.
  end.beam = PruningGetBestScore(gp->pass.pruning) - PruningGetThreshold(gp->pass.pruning);
  end.wanted = gp->num_nbest;
  end.nbest_output = gp->nbest_file;
  end.rescore = rescore;
  if (gp->rejection_records != nullptr) {
    end.confidence = GpFillNBestConfidence;
    end.confidence_context = gp;
  }
  std::vector<NBestSentenceAnswer> answers;
  if (!NBestEndSentenceAnswers(end, &answers)) return 0;

  // Answers beyond the table's capacity are dropped: ten answers and room for five leave the first
  // five.
  const int held = std::min(static_cast<int>(answers.size()), gp->nbest_capacity);
  for (int i = 0; i < held; ++i) {
    const NBestSentenceAnswer &answer = answers[static_cast<std::size_t>(i)];
    SetAnswer(gp, i, answer.text.c_str(), answer.probability, answer.final_tag, answer.final_score,
              answer.grammar_score);
    SetAnswerConfidences(gp, i, answer);
  }
  gp->num_nbest_held = held;
  // Without a rescorer the score and tag from get_all_final_hyps stand. The test on held also
  // keeps answers[0] from being read in an empty list.
  if (rescore != nullptr && held > 0) {
    *best_score = answers[0].probability;
    // An answer without a final hypothesis of its own leaves the best path's tag for the
    // sentence result.
    if (answers[0].final_tag != nullptr) *best_tag = answers[0].final_tag;
  }
  return 1;
}

namespace {
// The installer is registered as "n-best" with a hyphen, while the installed method names itself
// "n_best" with an underscore.
[[maybe_unused]] const bool kRegistered = GpSetMethodInstaller("n-best", GpInitializeMethodNBest) != 0;
}  // namespace
