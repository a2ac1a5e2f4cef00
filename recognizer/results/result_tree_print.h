#pragma once
// The printed tree of a result list: a "SENTENCE:" line, then each word with its phones and their
// states, one line each, and the backtrace's dump of every sentence result to its dump stream.

#include <cstdio>

struct BACKTRACE;
struct RESULT_LIST;

void print_backtrace_tree(RESULT_LIST *list, std::FILE *stream);
// Nothing without a dump file name; a warning when the name is set but no stream is open.
void backtrace_dump(BACKTRACE *bt, RESULT_LIST *list);
