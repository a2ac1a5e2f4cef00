/*
 * Writes a recognised sentence as indented text, one line for each entry of its tree.
 * backtrace_dump checks the dump settings and hands its open stream to print_backtrace_tree, which
 * has the tree built before it reads anything from the list. Each word is then walked depth first,
 * so a parent's line stands directly above the lines of its constituents.
 */
#include "recognizer/results/result_tree_print.h"

#include "recognizer/backtrace/backtrace_record.h"
#include "recognizer/results/result_list.h"
#include "utilities/messages.h"

namespace {

// Per-frame averages; an entry or list of zero duration prints 0 there.
long long PerFrame(int total, int duration) {
  // Widened before the division, which truncates toward zero: a total of -250 over 100 frames
  // gives -2, not -3.
  return duration != 0 ? static_cast<long long>(total) / duration : 0;
}

// The kind letter picks the indentation, and a null name prints as nothing. The position matters
// to states alone.
void PrintEntry(std::FILE *stream, const RESULT_ENTRY *entry, int position) {
  const char *name = entry->name != nullptr ? entry->name : "";
  switch (entry->kind) {
    case 'w':
      std::fprintf(stream, "%c:   %s", 'w', name);
      break;
    case 'p':
      std::fprintf(stream, "%c:      %s", 'p', name);
      break;
    case 's':
      // States are told apart by their index in the parent's list: an entry named "ah" at index 2
      // prints as "ah-2".
      std::fprintf(stream, "%c:         %s-%d", 's', name, position);
      break;
    default:
      std::fprintf(stream, "%c:\t", 'u');
      break;
  }
  // A leaf may have no list at all; counting it as 0 keeps the number of columns the same on every
  // entry line.
  const int constituents = entry->constituents != nullptr ? entry->constituents->count : 0;
  std::fprintf(stream, " %d %d %d %d %d %lld %d %d %d\n", constituents, entry->start_frame, entry->end_frame,
               entry->duration, entry->score, PerFrame(entry->score, entry->duration), entry->grammar_score,
               entry->posterior, entry->confidence);
}

// Recursion ends at an entry whose list is null or empty. Positions restart at 0 in each list.
void PrintSubtree(std::FILE *stream, const RESULT_ENTRY *entry, int position) {
  PrintEntry(stream, entry, position);
  const RESULT_ENTRY_LIST *below = entry->constituents;
  for (int i = 0; below != nullptr && i < below->count; ++i) PrintSubtree(stream, below->items[i], i);
}

}  // namespace

void print_backtrace_tree(RESULT_LIST *list, std::FILE *stream) {
  if (stream == nullptr) return;
  // The tree has to be made first, because list->words is read only after make_backtrace_tree has
  // succeeded.
  if (!make_backtrace_tree(list) || list->words == nullptr) {
    report_nonfatal_error("print_backtrace_tree", "Couldn't summarize result list for printing!\n");
    return;
  }
  std::fprintf(stream, "SENTENCE:  %d %d %d %d %d %lld %d\n", list->words->count, list->start_frame,
               list->end_frame, list->duration, list->word_score_total,
               PerFrame(list->word_score_total, list->duration), list->second_total);
  for (int w = 0; w < list->words->count; ++w) PrintSubtree(stream, list->words->items[w], w);
  std::fprintf(stream, "\n");
  // Pushes the finished tree out of the stdio buffer, so it is not held back until the stream is
  // closed.
  std::fflush(stream);
}

void backtrace_dump(BACKTRACE *bt, RESULT_LIST *list) {
  if (bt == nullptr || bt->dump_file_name == nullptr) return;
  if (bt->dump_stream == nullptr) {
    report_warning("backtrace_dump", "Cannot print because output file pointer is NULL.\n");
    return;
  }
  print_backtrace_tree(list, bt->dump_stream);
}
