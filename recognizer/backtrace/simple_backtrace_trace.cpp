// Tracing a final tag back to the initial tag into a result list.
#include <cstring>

#include "recognizer/backtrace/backtrace_record.h"
#include "recognizer/backtrace/backtrace_host.h"
#include "recognizer/backtrace/backtrace_tag.h"
#include "recognizer/backtrace/backtrace_tag_chunk.h"
#include "recognizer/backtrace/simple_backtrace.h"
#include "recognizer/results/model_names.h"
#include "recognizer/results/result_list.h"
#include "recognizer/results/result_strings.h"
#include "utilities/memory.h"
#include "utilities/messages.h"

namespace {

constexpr char kFunction[] = "backtrace_results_simple";

// Every entry gets its own heap copy, so it does not point into the model tables. A null name
// becomes an empty string, since strlen needs a real one.
char *CopyName(const char *name) {
  if (name == nullptr) name = "";
  const std::size_t size = std::strlen(name) + 1;
  auto *copy = static_cast<char *>(MALLOC(size, 1, "backtrace-results"));
  std::memcpy(copy, name, size);
  return copy;
}

// The tag's previous tag, pointed at the initial tag when it is missing or lies later in time.
BacktraceTag *RepairedPrevious(BacktraceTag *tag, BacktraceTag *initial) {
  // The repair is written into the tag itself, so the trace loop's own step along prev follows the
  // corrected link and the path ends at the initial tag. Equal frames pass as valid.
  if (tag->prev == nullptr) {
    report_nonfatal_error(kFunction, "found NULL previous tag; pointing to initial instead\n");
    tag->prev = initial;
  } else if (tag->frame < tag->prev->frame) {
    report_nonfatal_error(kFunction, "Tag @ time %d points to tag @ time %d;\n\tpointing to initial tag instead.\n",
                          tag->frame, tag->prev->frame);
    tag->prev = initial;
  }
  return tag->prev;
}

}  // namespace

int backtrace_results_simple(BACKTRACE *bt, BacktraceTag *final_tag, RESULT_LIST *list) {
  SimpleBacktraceData *data = simple_backtrace_data(bt);
  if (data == nullptr || !ResultListIsValid(list)) return 0;
  // Cleared before the final tag is tested, so a call that fails on the tag leaves an empty list,
  // not the previous result.
  ResultListClear(list);
  BacktraceTag *initial = data->active_list->head();
  if (final_tag == initial) return 0;
  if (final_tag == nullptr) {
    report_nonfatal_error(kFunction, "got a NULL TAG pointer!! \n");
    return 0;
  }

  // A path visits each live tag at most once; more steps than live tags means a loop.
  int steps_left = data->active_list->count();
  for (BacktraceTag *tag = final_tag; tag != initial && tag != nullptr; tag = tag->prev) {
    if (--steps_left < 0) {
      report_nonfatal_error(kFunction, "tag path does not reach the initial tag\n");
      ResultListClear(list);
      return 0;
    }
    RESULT_ENTRY *entry = ResultListGetSpareEntry(list);
    entry->kind = bt->types ? tag->type : kTagWord;
    entry->node = tag->node;
    entry->name = CopyName(model_name_from_result_entry(bt->host, entry));

    BacktraceTag *previous = RepairedPrevious(tag, initial);
    BacktraceTag *base = previous;
    if (bt->types) {
      // With several kinds of tag in one path, an entry reaches back to the previous tag of its
      // own kind, not to its direct neighbour. A word tag at frame 40 whose previous word tag is
      // at 25 skips the phone tags between them. The guard sends a looping chain to the initial
      // tag.
      for (int guard = data->active_list->count(); base != initial && base->type != entry->kind; --guard) {
        base = base->prev != nullptr && guard > 0 ? base->prev : initial;
      }
    }
    if (bt->times) {
      entry->end_frame = tag->frame;
      // With the tag at 40 and its base at 25, the duration is 15 and the start frame 26, the
      // frame after the base.
      entry->duration = tag->frame - base->frame;
      entry->start_frame = entry->end_frame - entry->duration + 1;
    }
    // Tag scores accumulate along the path, so the difference from the base is the entry's own
    // share.
    if (bt->probs) entry->score = tag->score - base->score;
    if (bt->gprobs) entry->grammar_score = tag->grammar_score - base->grammar_score;
    ResultListAppendEntry(list, entry);
  }

  // The walk ran from the last tag to the first; reversing puts the entries in spoken order.
  ResultListReverse(list);
  ResultListSumWordScores(list);
  list->tag = final_tag;
  ResultListMakeAnswerString(list);
  return 1;
}
