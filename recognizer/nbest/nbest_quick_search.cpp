// The quick n-best search: best first, phone by phone, each step checked against the grammar, so
// that only answers the grammar allows are completed.
#include <algorithm>
#include <cstring>
#include <string>

#include "lexicon/networks/node_array.h"
#include "recognizer/backtrace/backtrace_tag.h"
#include "recognizer/backtrace/backtrace_tag_chunk.h"
#include "recognizer/backtrace/simple_backtrace.h"
#include "recognizer/nbest/nbest_answer.h"
#include "recognizer/nbest/nbest_connection.h"
#include "recognizer/nbest/nbest_grammar.h"
#include "recognizer/nbest/nbest_search.h"
#include "utilities/messages.h"

namespace {

constexpr const char *kCreate = "BacktraceQuickNBestCreateInitialAnswers";
// Iterations between two sorts of the open list. Pruning to the kept maximum needs the sorted
// order and so happens at the same moments.
constexpr int kSortPeriod = 20;

// The head of the active list marks the start of the utterance. The search recognises it by
// address, so it must stay the head throughout.
BacktraceTag *InitialTag(NBestSearchData *data) { return simple_backtrace_data(data->bt)->active_list->head(); }

// A null tag or one without a node, such as the initial tag may be, reads as having no flags, so
// the tests below are false for it.
unsigned Flags(const BacktraceTag *tag) { return tag != nullptr && tag->node != nullptr ? tag->node->flags : 0u; }
bool IsWordFinal(const BacktraceTag *tag) { return (Flags(tag) & NODE_WORD_FINAL) != 0; }
bool IsPause(const BacktraceTag *tag) { return (Flags(tag) & NODE_PAUSE) != 0; }

// The place of a tag in the grammar; the initial tag stands at the initial node.
bool PlaceOf(NBestSearchData *data, const BacktraceTag *tag, NBestGrammarPlace *place) {
  if (data->grammar == nullptr || tag == nullptr) return false;
  const NODE *node = tag->type == kTagInitial ? data->grammar->InitialNode() : tag->node;
  const NODE_ARRAY *array = nullptr;
  int index = -1;
  if (node == nullptr || !data->grammar->Locate(node, &array, &index)) {
    report_nonfatal_error("GetNodeAndBaseNodes", "Couldn't find node\n");
    return false;
  }
  *place = {node, array, tag->type == kTagInitial ? -1 : tag->extra};
  return true;
}

// Takes the target as a place because the final node has no tag to start from. The weight found is
// dropped; here the grammar only allows or forbids a step.
bool Connects(NBestSearchData *data, const BacktraceTag *a, const NBestGrammarPlace &to) {
  NBestGrammarPlace from;
  if (!PlaceOf(data, a, &from)) return false;
  int weight = 0;
  return NBestConnect(*data->grammar, from, to, &data->visited, &weight) == 1;
}

bool Connects(NBestSearchData *data, const BacktraceTag *a, const BacktraceTag *b) {
  NBestGrammarPlace to;
  return PlaceOf(data, b, &to) && Connects(data, a, to);
}

// The phone (or initial) tags at a tag's frame whose node agrees with it on the word flag.
void ListTagsAtFrame(BacktraceTag *p, bool include_pauses, NBestTagList *list) {
  const int frame = p->frame;
  const bool word_final = IsWordFinal(p);
  auto consider = [&](BacktraceTag *t) {
    if (t->frame != frame) return;
    if (t->type != kTagPhone && t->type != kTagInitial) return;
    if (t->type == kTagPhone && !include_pauses && IsPause(t)) return;
    if (t->type == kTagPhone && IsWordFinal(t) != word_final) return;
    list->push_back(t);
  };
  // Both walks go one frame beyond the wanted one, so a tag of this frame that lies behind a
  // neighbour of the next or previous frame is still found. The list must therefore be ordered by
  // frame to within one frame. The second walk starts at the previous tag so that p is not listed
  // twice.
  for (BacktraceTag *t = p; t != nullptr && t->frame <= frame + 1; t = t->list_next) consider(t);
  for (BacktraceTag *t = p->list_prev; t != nullptr && t->frame >= frame - 1; t = t->list_prev) consider(t);
}

void CreateInitialAnswer(NBestSearchData *data, BacktraceTag *tag, int final_score, const BacktraceTag *hyp_tag) {
  NBestAnswer *answer = NBestNewAnswer(data);
  if (IsWordFinal(tag)) answer->words.push_back(data->grammar->WordOfNode(tag->node));
  answer->tags.push_back(tag);
  // The final hypothesis may score more or less than its tag, and the difference is carried over
  // to the alternative tag. With a tag at 480, a final score of 520 and a hypothesis tag at 500,
  // the answer starts at 500.
  answer->score = data->use_probs_from_gp ? tag->score + (final_score - hyp_tag->score) : tag->score;
  // With true the step back passes over pauses, so an answer counts as complete when at most
  // pauses lie between its earliest phone and the start.
  answer->complete = NBestPreviousPhoneTag(tag, InitialTag(data), true) == InitialTag(data) ? 1 : 0;
  data->best_score = std::max(data->best_score, answer->score);
  data->open.push_back(answer);
}

// Seeds the open list from the final hypotheses. Each one gives its own last phone tag and, unless
// that already stands at the final node, the other tags of that frame from which the grammar
// reaches the final node. Null and initial tags are skipped, so the open list may stay empty,
// which the caller turns into the reject answer.
void CreateInitialAnswers(NBestSearchData *data, BacktraceTag **tags, const int *scores, int count) {
  data->best_score = kNBestNoBestScore;
  BacktraceTag *initial = InitialTag(data);
  NBestGrammarPlace final_place;
  bool have_final = false;
  if (data->grammar != nullptr && data->grammar->FinalNode() != nullptr) {
    const NODE_ARRAY *array = nullptr;
    int index = -1;
    have_final = data->grammar->Locate(data->grammar->FinalNode(), &array, &index);
    final_place = {data->grammar->FinalNode(), array, -1};
  }
  for (int i = 0; i < count; ++i) {
    BacktraceTag *hyp_tag = tags[i];
    if (hyp_tag == nullptr) continue;
    if (hyp_tag == initial || hyp_tag->type == kTagInitial) {
      report_warning(kCreate, "Found an initial TAG, skipping it!\n");
      continue;
    }
    BacktraceTag *tag = hyp_tag;
    // Quick answers are made of phone tags, so another kind of tag is replaced by the nearest
    // phone before it. Pauses count here because the utterance may end in one.
    if (tag->type != kTagPhone) {
      tag = NBestPreviousPhoneTag(tag, initial, false);
      if (tag == initial) {
        report_nonfatal_error(kCreate, "Error in get_previous_phone_tag!\n");
        continue;
      }
    }
    if (have_final && tag->node == final_place.node) {
      CreateInitialAnswer(data, tag, scores[i], hyp_tag);
      continue;
    }
    NBestTagList *found = NBestNewTagList(data);
    ListTagsAtFrame(tag, true, found);
    for (BacktraceTag *t : *found) {
      // The hypothesis' own tag is taken without a connection test, so it gives an answer even
      // when the grammar has no final node to test against.
      if (t == tag || (have_final && Connects(data, t, final_place))) CreateInitialAnswer(data, t, scores[i], hyp_tag);
    }
    NBestGiveBackTagList(data, found);
  }
  // The search takes the front of this list as its first answer, so the best must stand there.
  std::sort(data->open.begin(), data->open.end(), [](const NBestAnswer *a, const NBestAnswer *b) { return a->score > b->score; });
}

// The list depends only on the tag, not on the answer being extended, so it is built once and kept
// in the tag's nbest_link for other answers that pass through the same tag. The tag is also noted
// in tags_with_lists, from which the search gives the lists back at its end; a link set without
// that note would outlive the search.
const NBestTagList *QuickExtensions(NBestSearchData *data, BacktraceTag *t) {
  if (t->nbest_link != nullptr) return static_cast<const NBestTagList *>(t->nbest_link);
  BacktraceTag *initial = InitialTag(data);
  BacktraceTag *p = NBestPreviousPhoneTag(t, initial, true);
  if (p == initial) report_warning("BacktraceQuickNBestGetExtensions", "Predecessor to TAG %d is INITIAL_TAG!\n", t->frame);
  NBestTagList *candidates = NBestNewTagList(data);
  // Pauses are left out because the step back has already passed over them. The remaining
  // candidates share the frame and word flag of the first-pass predecessor, and the grammar test
  // below decides among them.
  ListTagsAtFrame(p, false, candidates);
  NBestTagList *list = NBestNewTagList(data);
  for (BacktraceTag *e : *candidates) {
    if (Connects(data, e, t)) list->push_back(e);
  }
  NBestGiveBackTagList(data, candidates);
  t->nbest_link = list;
  data->tags_with_lists.push_back(t);
  return list;
}

void ExtendQuickNBestAnswer(NBestSearchData *data, NBestAnswer *answer, BacktraceTag *e, const BacktraceTag *p) {
  if (e->frame != p->frame) report_nonfatal_error("ExtendQuickNBestAnswer", "Extension tag at unexpected frame\n");
  // Tag scores run from the start of the utterance, so exchanging the part before this point costs
  // just the difference of the two. An answer at 900 whose predecessor has 400 becomes 880 with an
  // extension at 380, and stays at 900 when e is p.
  answer->score += e->score - p->score;
  if (IsWordFinal(e)) {
    const char *word = data->grammar->WordOfNode(e->node);
    if (word == nullptr) report_warning("ExtendQuickNBestAnswer", "NULL word for tag %d\n", e->frame);
    answer->words.push_back(word);
  }
  answer->tags.push_back(e);
  answer->complete = NBestPreviousPhoneTag(e, InitialTag(data), true) == InitialTag(data) ? 1 : 0;
}

// Searches by address because sorting may have moved the answer since it was chosen. The answer
// itself is not freed.
void RemoveFromOpen(NBestSearchData *data, NBestAnswer *answer) {
  auto it = std::find(data->open.begin(), data->open.end(), answer);
  if (it != data->open.end()) data->open.erase(it);
}

// A scan rather than the front, since answers pushed after the last sort stand at the end in no
// order. Equal scores keep the one standing first; an empty list gives null.
NBestAnswer *BestOpen(NBestSearchData *data) {
  NBestAnswer *best = nullptr;
  for (NBestAnswer *a : data->open) {
    if (best == nullptr || a->score > best->score) best = a;
  }
  return best;
}

// A complete answer joins the complete list unless one there has the same words.
void Complete(NBestSearchData *data, NBestAnswer *answer) {
  char text[kNBestAnswerText];
  char other[kNBestAnswerText];
  if (!NBestAnswerText(*answer, text, sizeof text))
    report_warning("BacktraceQuickNBest", "Answer text longer than %d characters compared on its start\n",
                   kNBestAnswerText);
  // Answers that differ only in pauses or in the tags behind their words have the same text, and
  // the one completed first stays. The other is freed here, so the caller must not touch its
  // answer after this call.
  for (const NBestAnswer *done : data->complete) {
    NBestAnswerText(*done, other, sizeof other);
    if (std::strcmp(text, other) == 0) {
      NBestFreeAnswer(data, answer);
      return;
    }
  }
  data->complete.push_back(answer);
}

}  // namespace

// Each round takes one answer off the open list and either completes it or replaces it by copies
// one phone longer. At the end the completed answers are moved into the open list, where the
// result building looks for them. The return value is 1 even when none was completed;
// answers_found is then 0.
int BacktraceNBestQuickSearch(NBestSearchData *data, BacktraceTag **tags, const int *scores, const int *, int count) {
  BacktraceTag *initial = InitialTag(data);
  if (data->grammar != nullptr) CreateInitialAnswers(data, tags, scores, count);
  // Without a grammar or a usable hypothesis the caller still gets one answer, scored like the
  // first hypothesis.
  if (data->open.empty()) {
    NBestAnswer *reject = NBestNewAnswer(data);
    reject->reject = true;
    reject->words.push_back("@reject@");
    reject->score = count > 0 ? scores[0] : 0;
    reject->complete = 1;
    data->open.push_back(reject);
    data->answers_found = 1;
    return 1;
  }
  // A best score of 1000 and a beam of 300 give 700. An extension must score above the bound, so
  // one at exactly 700 is dropped.
  int bound = data->best_score - data->recognizer_beam;
  report_info("BacktraceQuickNBest", "Initial backtrace pruning = %d \n", bound);
  NBestAnswer *current = data->open.front();
  for (int iteration = 1; iteration <= kNBestMaxQuickIterations; ++iteration) {
    if (iteration % kSortPeriod == 0) {
      std::sort(data->open.begin(), data->open.end(),
                [](const NBestAnswer *a, const NBestAnswer *b) { return a->score > b->score; });
      if (data->max_answers_kept > 0 && data->open.size() > static_cast<std::size_t>(data->max_answers_kept)) {
        const std::size_t kept = static_cast<std::size_t>(data->max_answers_kept);
        // The best dropped answer sets the new bound. With two kept of 90, 80, 70 and 60 the bound
        // becomes 70, and later extensions at 70 or less are not opened. It must be read before
        // the loop frees that answer.
        bound = data->open[kept]->score;
        for (std::size_t i = kept; i < data->open.size(); ++i) {
          // The current answer is still in the open list at this point and may be among those
          // freed. Clearing the pointer makes the search choose again below.
          if (data->open[i] == current) current = nullptr;
          NBestFreeAnswer(data, data->open[i]);
        }
        data->open.resize(kept);
      }
    }
    if (current == nullptr) current = BestOpen(data);
    if (current == nullptr) {
      report_info("BacktraceQuickNBest", "Cannot find extendable answer\n");
      break;
    }
    RemoveFromOpen(data, current);
    BacktraceTag *t = current->Earliest();
    BacktraceTag *p = NBestPreviousPhoneTag(t, initial, true);
    NBestAnswer *next_current = nullptr;
    if (p == initial) {
      Complete(data, current);
    } else {
      if (!Connects(data, p, t)) report_warning("n-best", "Couldn't connect best previous tag!\n");
      NBestTagList only_p{p};
      // Alternatives are tried only at tags with one of these two flags. Elsewhere the answer
      // follows the first-pass predecessor, even if the test above found no connection.
      const NBestTagList *extensions =
          (Flags(t) & (NODE_PAUSE | NODE_MEETING)) != 0 ? QuickExtensions(data, t) : &only_p;
      for (BacktraceTag *e : *extensions) {
        NBestAnswer *copy = NBestNewAnswer(data);
        // Extensions branch from the same answer, so each works on its own copy and the original
        // is freed after the last.
        copy->CopyFrom(*current);
        ExtendQuickNBestAnswer(data, copy, e, p);
        if (copy->score > bound) {
          data->open.push_back(copy);
          // The best new copy is followed next even when an older open answer scores higher. The
          // search returns to the best open one when no copy survives or an answer was completed.
          if (next_current == nullptr || copy->score > next_current->score) next_current = copy;
        } else {
          NBestFreeAnswer(data, copy);
        }
      }
      NBestFreeAnswer(data, current);
    }
    current = next_current;
    if (static_cast<int>(data->complete.size()) >= data->answers_wanted || data->open.empty()) break;
  }
  // The tags outlive this search, and a link left behind would be taken for a ready list by the
  // next one.
  for (BacktraceTag *tag : data->tags_with_lists) {
    NBestGiveBackTagList(data, static_cast<NBestTagList *>(tag->nbest_link));
    tag->nbest_link = nullptr;
  }
  data->tags_with_lists.clear();
  // The unfinished answers are freed before the swap, and the clear then drops their dead
  // pointers. The completed ones keep the order in which they were completed, which need not be
  // that of their scores.
  for (NBestAnswer *answer : data->open) NBestFreeAnswer(data, answer);
  data->open.swap(data->complete);
  data->complete.clear();
  // Five wanted and three completed give three; a wanted count of zero or less gives all that were
  // completed.
  data->answers_found = std::min(data->answers_wanted > 0 ? data->answers_wanted : static_cast<int>(data->open.size()),
                                 static_cast<int>(data->open.size()));
  return 1;
}
