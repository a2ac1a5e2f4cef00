/*
 * Runs an n-best evaluation and turns its answers into result lists. The evaluation sets up the
 * search data, runs the word or the quick search by its kind and leaves the answers in the open
 * list, from which they are then fetched by index, so it must come first. Answers hold their tags
 * from the end backwards, so entries are appended latest first and the list is reversed before its
 * sums, text and times are made. Scores of entries are differences between two tags' running
 * scores.
 */
#include "recognizer/nbest/nbest_results.h"

#include <cstring>
#include <vector>

#include "lexicon/networks/node_array.h"
#include "recognizer/backtrace/backtrace_record.h"
#include "recognizer/backtrace/backtrace_tag.h"
#include "recognizer/backtrace/backtrace_tag_chunk.h"
#include "recognizer/backtrace/simple_backtrace.h"
#include "recognizer/nbest/nbest_answer.h"
#include "recognizer/nbest/nbest_grammar.h"
#include "recognizer/nbest/nbest_list.h"
#include "recognizer/nbest/nbest_search.h"
#include "recognizer/results/model_names.h"
#include "recognizer/results/result_list.h"
#include "recognizer/results/result_strings.h"
#include "recognizer/results/result_tree_print.h"
#include "utilities/memory.h"
#include "utilities/messages.h"

namespace {

constexpr const char *kFunction = "backtrace_results_nbest";

// Gives an entry a name of its own, independent of the symbol texts. Null becomes an empty string,
// so later readers need no null test.
char *CopyName(const char *name) {
  if (name == nullptr) name = "";
  const std::size_t size = std::strlen(name) + 1;
  auto *copy = static_cast<char *>(MALLOC(size, 1, "backtrace-results"));
  std::memcpy(copy, name, size);
  return copy;
}

RESULT_ENTRY *Append(RESULT_LIST *list, const NodeWordSource *words, char kind, NODE *node, int end, int earlier_frame,
                     int score, int grammar_score) {
  RESULT_ENTRY *entry = ResultListGetSpareEntry(list);
  entry->kind = kind;
  entry->node = node;
  // The name is looked up from the entry itself, so its kind and node must be set before this.
  entry->name = CopyName(node != nullptr ? model_name_from_result_entry(words, entry) : "");
  entry->end_frame = end;
  // The earlier frame is the last one before this entry. An end of 57 after an earlier frame of 50
  // gives a duration of 7 and a start of 51.
  entry->duration = end - earlier_frame;
  entry->start_frame = end - entry->duration + 1;
  entry->score = score;
  entry->grammar_score = grammar_score;
  ResultListAppendEntry(list, entry);
  return entry;
}

// For answers of the word search, whose tags stand for words. Each word is followed by its phones,
// found along the tags' prev links up to the first tag that is no phone; after the later reversal
// the phones come before their word.
void BuildWordLevel(NBestSearchData *data, const NBestAnswer &answer, RESULT_LIST *list, BacktraceTag *initial) {
  for (std::size_t i = 0; i < answer.tags.size(); ++i) {
    BacktraceTag *tag = answer.tags[i];
    BacktraceTag *previous = NBestPreviousWordTag(tag);
    if (previous == nullptr) {
      report_nonfatal_error(kFunction, "Error in get_previous_word_tag!\n");
      report_warning(kFunction, "TAG %d backtraced to BAD_TAG!\n", tag->frame);
      // Measuring from the start of the utterance keeps the entry usable, though its span and
      // score then cover everything before it.
      previous = initial;
    }
    int score = tag->score - previous->score;
    int grammar_score = tag->grammar_score - previous->grammar_score;
    // The first tag is the last word, which alone takes the way from its tag to the final
    // hypothesis. With a tag at 700, a previous word at 450 and an offset of 30 it scores 280.
    if (i == 0) {
      score += answer.score_offset;
      grammar_score += answer.grammar_offset;
    }
    Append(list, data->grammar, tag->type, tag->node, tag->frame, previous->frame, score, grammar_score);
    for (BacktraceTag *phone = tag->prev; phone != nullptr && phone->type == kTagPhone; phone = phone->prev) {
      BacktraceTag *earlier = phone->prev != nullptr ? phone->prev : initial;
      Append(list, data->grammar, kTagPhone, phone->node, phone->frame, earlier->frame, phone->score - earlier->score,
             phone->grammar_score - earlier->grammar_score);
    }
  }
}

bool HasFlag(const BacktraceTag *tag, unsigned flag) { return tag->node != nullptr && (tag->node->flags & flag) != 0; }

// Quick answers hold phone tags: words start at the first tag and at every word-final phone.
void BuildQuick(NBestSearchData *data, const NBestAnswer &answer, RESULT_LIST *list, BacktraceTag *initial) {
  RESULT_ENTRY *open_word = nullptr;
  BacktraceTag *open_word_tag = nullptr;
  int word_offset = 0;
  // A word's start is known only when the next earlier word is reached, so its entry is appended
  // first and completed here. With an end at frame 80 and an earlier word ending at 62 it lasts 18
  // frames from frame 63. Does nothing while no word is open.
  auto close_word = [&](BacktraceTag *earlier) {
    if (open_word == nullptr) return;
    open_word->duration = open_word->end_frame - earlier->frame;
    open_word->start_frame = earlier->frame + 1;
    open_word->score = word_offset + open_word_tag->score - earlier->score;
    open_word->grammar_score = open_word_tag->grammar_score - earlier->grammar_score;
    open_word = nullptr;
  };
  auto add_phone = [&](BacktraceTag *tag, BacktraceTag *earlier) {
    Append(list, data->grammar, kTagPhone, tag->node, tag->frame, earlier->frame, tag->score - earlier->score,
           tag->grammar_score - earlier->grammar_score);
  };
  for (std::size_t i = 0; i < answer.tags.size(); ++i) {
    BacktraceTag *tag = answer.tags[i];
    BacktraceTag *earlier = i + 1 < answer.tags.size() ? answer.tags[i + 1] : initial;
    // The last tag opens a word even without the word-final flag, so that the phones at the end
    // belong to some word entry.
    if (i == 0 || HasFlag(tag, NODE_WORD_FINAL)) {
      close_word(tag);
      RESULT_ENTRY *entry = ResultListGetSpareEntry(list);
      entry->kind = kTagWord;
      entry->node = tag->node;
      entry->name = CopyName(data->grammar != nullptr ? data->grammar->WordOfNode(tag->node) : "");
      entry->end_frame = tag->frame;
      ResultListAppendEntry(list, entry);
      // The pointer is kept while phones are appended behind it, so the list must not move its
      // entries.
      open_word = entry;
      open_word_tag = tag;
      // The last word takes what the answer's score has over its last tag, so the word scores add
      // up. With an answer at 950, a last tag at 900, an earlier word ending at 600 and a start at
      // 0, the words score 350 and 600. Phone entries do not get this share.
      word_offset = i == 0 ? answer.score - tag->score : 0;
    }
    if (HasFlag(tag, NODE_WORD_INITIAL)) {
      // The pauses before a word's first phone belong to it; the answer itself steps over them.
      std::vector<BacktraceTag *> pauses;
      // Passing false makes the step stop at pauses too. The frame test is needed because the
      // answer's earlier tag may be an alternative that is not on this tag's own chain, so the
      // walk could otherwise pass it unnoticed.
      for (BacktraceTag *p = NBestPreviousPhoneTag(tag, initial, false);
           p != initial && p != earlier && p->frame > earlier->frame && HasFlag(p, NODE_PAUSE);
           p = NBestPreviousPhoneTag(p, initial, false))
        pauses.push_back(p);
      // Each piece is measured against the one before it, so together they cover the same span as
      // one step. A phone ending at 50 with pauses ending at 40 and 35 after an earlier tag at 30
      // gives durations of 10, 5 and 5.
      add_phone(tag, pauses.empty() ? earlier : pauses.front());
      for (std::size_t k = 0; k < pauses.size(); ++k) add_phone(pauses[k], k + 1 < pauses.size() ? pauses[k + 1] : earlier);
      continue;
    }
    add_phone(tag, earlier);
  }
  // No earlier word remains to close the first word of the utterance, so it is measured from the
  // initial tag.
  close_word(initial);
}

// Copies the phone entries as segments, in time order because the list is already reversed. It
// also reads the list's duration and totals, so the list must be finished first.
void FillHypothesis(NBestSearchData *data, RESULT_LIST *list, NBestHypothesis *hypothesis) {
  hypothesis->num_frames = list->duration;
  for (int i = 0; i < ResultListGetNumEntries(list); ++i) {
    const RESULT_ENTRY *entry = ResultListGetEntry(list, i);
    if (entry->kind != kTagPhone) continue;
    auto *segment = new NBestSegment(entry->name);
    segment->start_frame = entry->start_frame;
    segment->end_frame = entry->end_frame;
    segment->score = static_cast<float>(entry->score);
    segment->grammar_score = static_cast<float>(entry->grammar_score);
    // A phone without a model keeps the segment's defaults: no distributions and zero weights.
    NBestPhoneModel model;
    if (data->grammar != nullptr && data->grammar->PhoneModel(entry->node, &model)) {
      segment->distributions = model.distributions;
      segment->SetWeights(model.transitions, model.exit_weight);
    }
    const bool carries_word = entry->node != nullptr && (entry->node->flags & NODE_WORD_FINAL) != 0 &&
                              (entry->node->flags & NODE_PAUSE) == 0;
    if (carries_word && data->grammar != nullptr)
      segment->word_transition_weight = static_cast<float>(data->grammar->WordTransitionWeight());
    // A full hypothesis deletes the segment, so it must not be used after this call. With room for
    // 10 segments and 12 phones, the first 10 stay.
    hypothesis->AddSegment(segment);
  }
  hypothesis->ac_prob = static_cast<float>(list->word_score_total);
  hypothesis->lm_prob = static_cast<float>(list->second_total);
}

}  // namespace

// Rebuilds one answer into the given list, whose old entries are cleared, and leaves the search
// data unchanged, so the same index can be fetched again. The index is checked against the open
// list, which holds the finished answers once the search is over. On a bad index the list is left
// as it was.
int backtrace_results_nbest(BACKTRACE *bt, int index, RESULT_LIST *list, NBestHypothesis *hypothesis) {
  NBestSearchData *data = BacktraceNBestData(bt);
  if (data == nullptr) return 0;
  const int count = static_cast<int>(data->open.size());
  if (index < 0 || index >= count) {
    report_nonfatal_error(kFunction, "Requested hypothesis %d out of range [0, %d)!\n", index, count);
    return 0;
  }
  if (!ResultListIsValid(list)) return 0;
  ResultListClear(list);
  const NBestAnswer &answer = *data->open[static_cast<std::size_t>(index)];
  BacktraceTag *initial = simple_backtrace_data(bt)->active_list->head();
  if (answer.reject) {
    const int frames = data->grammar != nullptr ? data->grammar->FrameCount() : 0;
    RESULT_ENTRY *entry = ResultListGetSpareEntry(list);
    entry->kind = kTagWord;
    entry->name = CopyName("@reject@");
    // The reject answer has no tags to measure by, so its one word spans all frames, or none
    // without a grammar.
    entry->end_frame = entry->duration = frames;
    entry->score = answer.score;
    ResultListAppendEntry(list, entry);
  } else if (data->kind == kNBestNormal) {
    BuildWordLevel(data, answer, list, initial);
  } else {
    BuildQuick(data, answer, list, initial);
  }
  ResultListReverse(list);
  const int total = ResultListSumWordScores(list);
  // The front tag is the latest one of the answer; the reject answer has none.
  list->tag = answer.tags.empty() ? nullptr : answer.tags.front();
  ResultListMakeAnswerString(list);
  ResultListSetTimes(list);
  if (total != answer.score)
    report_warning(kFunction, "RESULT_LIST score (%d) disagrees with NBEST score (%d)!\n", total, answer.score);
  // The answer's own score is set as the total even when the entries add up to something else,
  // which is reported but does not fail the call.
  ResultListSetTotalScore(list, answer.score);
  if (hypothesis != nullptr && data->kind == kNBestQuick) FillHypothesis(data, list, hypothesis);
  return 1;
}

// On entry *count is the number of answers wanted, on return the number found. A null count asks
// for 0 and leaves the number found only in the search data.
int backtrace_evaluate_nbest(BACKTRACE *bt, BacktraceTag **tags, const int *scores, const int *grammar_scores,
                             int num_final, int beam, int *count) {
  const int wanted = count != nullptr ? *count : 0;
  if (!BacktraceNBestInitialize(bt, wanted, beam)) {
    report_nonfatal_error("backtrace_evaluate", "Error initializing backtrace for N-Best processing!\n");
    return 0;
  }
  NBestSearchData *data = BacktraceNBestData(bt);
  // A negative count or a missing array is treated as no final hypotheses at all, which leads the
  // quick search to its reject answer.
  if (num_final < 0 || (num_final > 0 && (tags == nullptr || scores == nullptr || grammar_scores == nullptr)))
    num_final = 0;
  const int ok = data->kind == kNBestNormal ? BacktraceNBestWordSearch(data, tags, scores, grammar_scores, num_final)
                                            : BacktraceNBestQuickSearch(data, tags, scores, grammar_scores, num_final);
  if (count != nullptr) *count = data->answers_found;
  // The dump builds every answer in a list of its own, freed before the next. A failure here is
  // reported but does not change the result of the evaluation.
  if (bt->dump_stream != nullptr && data->answers_found > 0) {
    for (int i = 0; i < data->answers_found; ++i) {
      RESULT_LIST *list = ResultListNew();
      if (list == nullptr) {
        report_nonfatal_error("backtrace_evaluate", "Can't allocate result list!\n");
        break;
      }
      if (backtrace_results_nbest(bt, i, list, nullptr)) {
        std::fprintf(bt->dump_stream, "NBEST_BACKTRACE %d:\n\n", i);
        print_backtrace_tree(list, bt->dump_stream);
      } else {
        report_warning("backtrace_evaluate", "failed to generate backtrace for N-Best result %d!\n", i);
      }
      ResultListFree(list);
    }
  }
  return ok;
}
