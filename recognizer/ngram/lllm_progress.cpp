/*
 * Keeps one progress line open for the object's lifetime, so a reader that returns early still
 * ends its line.
 */
#include "recognizer/ngram/lllm_progress.h"

#include <string>

#include "utilities/messages.h"

LllmProgress::LllmProgress(const char *who, const char *what, int count) {
  report_info(who, "going through %d %s: ", count, what);
}

LllmProgress::~LllmProgress() { report_info_text("\n"); }

void LllmProgress::Tick() {
  if (++done_ % 10000 == 0) report_info_text("%d ", done_);
}
