#include "recognizer/pass/pass_backtrace_host.h"


const char *PassBacktraceHost::WordOfNode(const NODE *node) const {
  const char *word = engines_->gp_word_name_for_node(gp_, node);
  return word != nullptr ? word : "";
}

void PassBacktraceHost::AdoptPartialResultList(RESULT_LIST *list) {
  const PassEngines &e = *engines_;
  if (home_ == nullptr) {
    // No one could own it.
    if (list != nullptr) e.result_list_free(list);
    return;
  }
  if (*home_ != nullptr && *home_ != list) e.result_list_free(*home_);
  *home_ = list;
}
