// The word-level n-best search: answers grow from the end of the utterance backwards, one word
// at a time, by every other history of their earliest word (same word node ending at the same
// frame) that survives the pruning.
#include <algorithm>
#include <cstdint>

#include "lexicon/networks/node_array.h"
#include "recognizer/backtrace/backtrace_record.h"
#include "recognizer/backtrace/backtrace_tag.h"
#include "recognizer/backtrace/backtrace_tag_chunk.h"
#include "recognizer/backtrace/simple_backtrace.h"
#include "recognizer/nbest/nbest_answer.h"
#include "recognizer/nbest/nbest_grammar.h"
#include "recognizer/nbest/nbest_search.h"
#include "utilities/messages.h"
#include "utilities/twoint_hash.h"

namespace {

constexpr const char *kCreate = "BacktraceNBestCreateInitialAnswers";
constexpr const char *kExtensions = "BacktraceNBestGetExtensions";

BacktraceTag *InitialTag(NBestSearchData *data) { return simple_backtrace_data(data->bt)->active_list->head(); }

// May return null, so callers must be ready for a tag without a word.
const char *WordOf(NBestSearchData *data, const BacktraceTag *tag) {
  if (tag == nullptr || tag->node == nullptr || data->grammar == nullptr) return nullptr;
  return data->grammar->WordOfNode(tag->node);
}

// Compares the word's node and end frame, not the tag's address or the chain before it. Two tags
// that agree here lead GetExtensions to the same set of alternatives.
bool SameHistory(const BacktraceTag *a, const BacktraceTag *b) {
  return a->node == b->node && a->frame == b->frame;
}

// Of final hypotheses whose last words have the same history, only the better one stays.
void FilterInitialTagList(BacktraceTag **tags, int *scores, int *grammar_scores, int count) {
  for (int i = 0; i < count; ++i) {
    if (tags[i] == nullptr) continue;
    // The entry is only left out of the comparison. It stays in the array, and
    // CreateInitialAnswers still makes an answer of it after a warning, unless it is the initial
    // tag.
    if (tags[i]->type != kTagWord) {
      report_warning(kCreate, "Found a non-word bt entry %d, skipping!\n", i);
      continue;
    }
    BacktraceTag *pi = NBestPreviousWordTag(tags[i]);
    if (pi == nullptr) {
      report_nonfatal_error(kCreate, "Error in get_previous_word_tag (i)!\n");
      continue;
    }
    for (int j = i + 1; j < count; ++j) {
      if (tags[j] == nullptr || tags[j]->type != kTagWord) continue;
      BacktraceTag *pj = NBestPreviousWordTag(tags[j]);
      if (pj == nullptr) {
        report_nonfatal_error(kCreate, "Error in get_previous_word_tag (j)!\n");
        continue;
      }
      if (!SameHistory(pi, pj)) continue;
      // The better hypothesis moves into the earlier slot with both its scores. With -100 at i and
      // -80 at j, slot i ends up with j's tag and -80, and slot j is emptied.
      if (scores[j] > scores[i]) {
        tags[i] = tags[j];
        scores[i] = scores[j];
        grammar_scores[i] = grammar_scores[j];
        pi = pj;
      }
      tags[j] = nullptr;
      // Zero scores mark a slot emptied on purpose; CreateInitialAnswers warns about a null tag
      // only when one of its scores is not 0.
      scores[j] = grammar_scores[j] = 0;
    }
  }
}

void SortByScore(std::vector<NBestAnswer *> &answers) {
  std::sort(answers.begin(), answers.end(), [](const NBestAnswer *a, const NBestAnswer *b) { return a->score > b->score; });
}

void CreateInitialAnswers(NBestSearchData *data, BacktraceTag **in_tags, const int *in_scores,
                          const int *in_grammar_scores, int count) {
  // Works on copies because the filter overwrites and empties entries, while the caller still
  // reads its own arrays after the search.
  std::vector<BacktraceTag *> tags(in_tags, in_tags + count);
  std::vector<int> scores(in_scores, in_scores + count);
  std::vector<int> grammar_scores(in_grammar_scores, in_grammar_scores + count);
  data->best_score = kNBestNoBestScore;
  FilterInitialTagList(tags.data(), scores.data(), grammar_scores.data(), count);
  BacktraceTag *initial = InitialTag(data);
  for (int i = 0; i < count; ++i) {
    BacktraceTag *tag = tags[static_cast<std::size_t>(i)];
    if (tag == nullptr) {
      if (scores[static_cast<std::size_t>(i)] != 0 || grammar_scores[static_cast<std::size_t>(i)] != 0)
        report_warning(kCreate, "Found a BAD TAG, skipping it!\n");
      continue;
    }
    if (tag == initial || tag->type == kTagInitial) {
      report_warning(kCreate, "Found an initial TAG, skipping it!\n");
      continue;
    }
    const char *word = WordOf(data, tag);
    if (tag->type != kTagWord)
      report_warning(kCreate, "Found a non-word backtrace entry for word '%s'!\n", word != nullptr ? word : "");
    NBestAnswer *answer = NBestNewAnswer(data);
    answer->words.push_back(word);
    answer->tags.push_back(tag);
    // The offsets hold what the final scores add to the tag's own: a final score of -950 on a tag
    // of -1000 gives 50.
    answer->score_offset = scores[static_cast<std::size_t>(i)] - tag->score;
    answer->grammar_offset = grammar_scores[static_cast<std::size_t>(i)] - tag->grammar_score;
    answer->score = data->use_probs_from_gp ? scores[static_cast<std::size_t>(i)] : tag->score;
    BacktraceTag *previous = NBestPreviousWordTag(tag);
    answer->complete = previous == nullptr || previous->type == kTagInitial ? 1 : 0;
    // Only initial answers raise best_score. The extension steps leave it alone, so pruning
    // measures against this value to the end of the search.
    data->best_score = std::max(data->best_score, answer->score);
    data->open.push_back(answer);
  }
  SortByScore(data->open);
}

// Every word tag of the active list with p's frame and node, found near p in the list.
void ListTagsAtFrameNode(BacktraceTag *p, NBestTagList *list) {
  // The list is only roughly ordered by frame, so both scans tolerate one frame of disorder. For p
  // at frame 120 the forward scan stops at the first tag of frame 122 or later, the backward scan
  // at 118 or earlier. The forward scan starts at p itself and the backward one behind it, so p is
  // listed once and the answer's present history is among its own extensions.
  const int frame = p->frame;
  for (BacktraceTag *t = p; t != nullptr && t->frame <= frame + 1; t = t->list_next) {
    if (t->frame < frame - 1) report_warning("ListTagsAtFrameNode", "up error, tag %d, time %d!\n", t->frame, frame);
    if (t->type == kTagWord && t->frame == frame && t->node == p->node) list->push_back(t);
  }
  for (BacktraceTag *t = p->list_prev; t != nullptr && t->frame >= frame - 1; t = t->list_prev) {
    if (t->frame > frame + 1) report_warning("ListTagsAtFrameNode", "down error, tag %d, time %d!\n", t->frame, frame);
    if (t->type == kTagWord && t->frame == frame && t->node == p->node) list->push_back(t);
  }
}

// Among tags whose histories agree only the best-scoring one is kept; order is kept otherwise.
void FilterTaglist(NBestTagList *list) {
  // Tags in this list share node and frame, so two with the same previous word would grow into the
  // same word sequences; dropping the worse one avoids that early. A tag with a broken chain has
  // nothing to compare and is kept.
  NBestTagList &tags = *list;
  for (std::size_t i = 0; i < tags.size(); ++i) {
    if (tags[i] == nullptr) continue;
    BacktraceTag *pi = NBestPreviousWordTag(tags[i]);
    for (std::size_t j = i + 1; j < tags.size() && pi != nullptr; ++j) {
      if (tags[j] == nullptr) continue;
      BacktraceTag *pj = NBestPreviousWordTag(tags[j]);
      if (pj == nullptr || !SameHistory(pi, pj)) continue;
      // pi needs no update after the exchange, since both histories have the same node and frame.
      if (tags[j]->score > tags[i]->score) tags[i] = tags[j];
      tags[j] = nullptr;
    }
  }
  tags.erase(std::remove(tags.begin(), tags.end(), nullptr), tags.end());
}

// Gives the tags that can stand in for the word before t, not for t itself. The list belongs to
// the search data and may be shared by many answers through the cache, so it must only be read. It
// stays valid until the next sentence is initialized. On failure the result is an empty list, not
// null, and the caller then drops the answer.
const NBestTagList *GetExtensions(NBestSearchData *data, BacktraceTag *t) {
  static const NBestTagList kNone;
  if (t == nullptr) {
    report_nonfatal_error(kExtensions, "Can't get extensions of BAD_TAG!\n");
    return &kNone;
  }
  BacktraceTag *p = NBestPreviousWordTag(t);
  if (p == nullptr) {
    report_nonfatal_error(kExtensions, "Error in get_previous_word_tag!\n");
    return &kNone;
  }
  if (p->type == kTagInitial) {
    report_warning(kExtensions, "Predecessor to TAG %d is INITIAL_TAG!\n", t->frame);
    return &kNone;
  }
  const NODE_ARRAY *array = nullptr;
  int index = -1;
  const bool located = data->grammar != nullptr && data->grammar->Locate(p->node, &array, &index);
  std::intptr_t cached = 0;
  if (located && twoint_gethash(data->frame_node_to_list_hash, index, p->frame, &cached)) {
    auto *list = reinterpret_cast<NBestTagList *>(cached);
    // The key holds only an index and a frame, so the first tag's node decides whether the hit
    // really belongs to p.
    if (!list->empty() && list->front()->node == p->node) return list;
  }
  NBestTagList *list = NBestNewTagList(data);
  ListTagsAtFrameNode(p, list);
  FilterTaglist(list);
  // A nonzero cached value here means the key is taken by another node's list, which must not be
  // overwritten. The new list then goes to uncached_lists, so that ClearForSentence can still
  // return it to the pool.
  if (located && cached == 0) {
    twoint_puthash(data->frame_node_to_list_hash, index, p->frame, reinterpret_cast<std::intptr_t>(list));
    data->hash_keys1.push_back(index);
    data->hash_keys2.push_back(p->frame);
  } else {
    data->uncached_lists.push_back(list);
  }
  return list;
}

void ExtendNBestAnswer(NBestSearchData *data, NBestAnswer *answer, BacktraceTag *e, int previous_score) {
  // Swaps the part of the score up to the replaced word for that of e. An answer at -1000 whose
  // predecessor has -600 becomes -1050 with an e of -650. The pauses joined below lie on e's own
  // chain, so they add nothing further.
  answer->score += e->score - previous_score;
  const char *word = WordOf(data, e);
  if (word == nullptr) report_warning("ExtendNBestAnswer", "NULL word for tag %d\n", e->frame);
  answer->words.push_back(word);
  answer->tags.push_back(e);
  BacktraceTag *last = e;
  BacktraceTag *q = NBestPreviousWordTag(last);
  // A run of pauses joins the answer whole, so that the next word's alternatives are sought.
  while (q != nullptr && q->type == kTagWord && NBestIsPauseWord(word) && NBestIsPauseWord(WordOf(data, q))) {
    word = WordOf(data, q);
    answer->words.push_back(word);
    answer->tags.push_back(q);
    // last must follow the run, so that the next round looks for alternatives to the word before
    // the earliest pause.
    last = q;
    q = NBestPreviousWordTag(last);
  }
  if (q == nullptr) report_warning("ExtendNBestAnswer", "Predecessor to TAG %d is BAD_TAG!\n", last->frame);
  answer->complete = q == nullptr || q->type == kTagInitial ? 1 : 0;
}

// Cuts the open list to the answers kept and adapts the threshold to what was cut.
void PruneOpenList(NBestSearchData *data) {
  std::vector<NBestAnswer *> &open = data->open;
  SortByScore(open);
  // Frees the tail before shrinking the vector; the list must be sorted by then, so that the tail
  // holds the worst answers.
  auto cut = [&](std::size_t from) {
    for (std::size_t i = from; i < open.size(); ++i) NBestFreeAnswer(data, open[i]);
    open.resize(from);
  };
  if (data->max_answers_kept > 0 && open.size() > static_cast<std::size_t>(data->max_answers_kept))
    cut(static_cast<std::size_t>(data->max_answers_kept));
  if (data->use_pruning) {
    // Starts at 1, so the best open answer survives however far it lies below best_score. With a
    // best_score of -1000 and a threshold of 200, the first answer under -1200 takes all those
    // after it along.
    for (std::size_t i = 1; i < open.size(); ++i) {
      if (open[i]->score < data->best_score - data->pruning_in_use) {
        cut(i);
        break;
      }
    }
  }
  if (data->max_answers_kept > 0 && open.size() >= static_cast<std::size_t>(data->max_answers_kept)) {
    // A full list shows how wide the beam needs to be. With 3 answers kept at -1000, -1040 and
    // -1090, d is 90, and a threshold of 200 shrinks to 90. The threshold is only ever narrowed
    // here, and pruning is switched on if it was off.
    const int d = open.front()->score - open[static_cast<std::size_t>(data->max_answers_kept) - 1]->score;
    if (!data->use_pruning) {
      data->use_pruning = 1;
      data->pruning_in_use = d;
    } else if (d < data->pruning_in_use) {
      data->pruning_in_use = d;
    }
  }
}

// Keeps the first answer of each run that compares equal, after sorting by (words, score).
void RemoveDuplicates(NBestSearchData *data, int (*compare)(const NBestAnswer &, const NBestAnswer &)) {
  std::vector<NBestAnswer *> &open = data->open;
  // Sorting puts equal answers side by side with the best score first, so comparing with the last
  // one kept is enough. The list is left in word order, and the caller has to sort it by score
  // again.
  std::sort(open.begin(), open.end(), [compare](const NBestAnswer *a, const NBestAnswer *b) {
    const int order = compare(*a, *b);
    return order != 0 ? order < 0 : a->score > b->score;
  });
  std::vector<NBestAnswer *> kept;
  for (NBestAnswer *answer : open) {
    if (!kept.empty() && compare(*kept.back(), *answer) == 0) {
      NBestFreeAnswer(data, answer);
    } else {
      kept.push_back(answer);
    }
  }
  open.swap(kept);
}

}  // namespace

int BacktraceNBestWordSearch(NBestSearchData *data, BacktraceTag **tags, const int *scores, const int *grammar_scores,
                             int count) {
  CreateInitialAnswers(data, tags, scores, grammar_scores, count);
  bool incomplete = true;
  // Each round carries complete answers over and replaces each incomplete one by its extensions,
  // which reach at least one word further back. The loop ends after a round that met no incomplete
  // answer.
  while (incomplete) {
    incomplete = false;
    for (NBestAnswer *answer : data->open) {
      if (answer->complete) {
        data->next.push_back(answer);
        continue;
      }
      incomplete = true;
      BacktraceTag *t = answer->Earliest();
      BacktraceTag *p = NBestPreviousWordTag(t);
      // The bound below reads p->score, so p must not be null even though GetExtensions returns
      // nothing in that case.
      if (p == nullptr) p = InitialTag(data);
      const NBestTagList *extensions = GetExtensions(data, t);
      // This is the pruning test solved for e->score, which spares copying answers that would be
      // cut anyway. With a best_score of -1000, an answer at -1050, a threshold of 200 and p at
      // -600, the bound is -750: an e of -750 gives -1200, just inside the beam.
      const int bound = data->best_score - answer->score - data->pruning_in_use + p->score;
      for (BacktraceTag *e : *extensions) {
        if (data->use_pruning && e->score < bound) continue;
        NBestAnswer *copy = NBestNewAnswer(data);
        copy->CopyFrom(*answer);
        ExtendNBestAnswer(data, copy, e, p->score);
        data->next.push_back(copy);
      }
      // Must wait until the last copy is made; freed earlier, the same object could come back from
      // NBestNewAnswer as its own copy.
      NBestFreeAnswer(data, answer);
    }
    data->open.swap(data->next);
    // Drops only pointers: the old answers were either carried over or given back to the pool.
    data->next.clear();
    PruneOpenList(data);
  }
  // The pause-blind pass merges answers that differ only in pauses and keeps the best-scoring one
  // of each group.
  if (data->remove_pause_duplicates) RemoveDuplicates(data, NBestComparePauseBlind);
  if (data->remove_duplicates) RemoveDuplicates(data, NBestCompareWords);
  // Restores the score order that the duplicate removal broke; ties go by words, which makes the
  // order repeatable.
  std::sort(data->open.begin(), data->open.end(), [](const NBestAnswer *a, const NBestAnswer *b) {
    return a->score != b->score ? a->score > b->score : NBestCompareWords(*a, *b) < 0;
  });
  // The surplus goes back to the pool before the list shrinks. With answers_wanted at 0 or below,
  // all answers stay.
  if (data->answers_wanted > 0 && data->open.size() > static_cast<std::size_t>(data->answers_wanted)) {
    for (std::size_t i = static_cast<std::size_t>(data->answers_wanted); i < data->open.size(); ++i)
      NBestFreeAnswer(data, data->open[i]);
    data->open.resize(static_cast<std::size_t>(data->answers_wanted));
  }
  data->answers_found = static_cast<int>(data->open.size());
  return 1;
}
