#include "recognizer/pass/pass_backtrace_host.h"

#include "recognizer/core/recognizer.h"
#include "recognizer/pass/pass.h"

const char *PassBacktraceHost::WordOfNode(const NODE *node) const {
  const char *word = pass_->engines->gp_word_name_for_node(pass_->gp, node);
  return word != nullptr ? word : "";
}

void PassBacktraceHost::AdoptPartialResultList(RESULT_LIST *list) {
  RESULT_LIST *held = RecognizerGetPartialResultList(pass_->recognizer);
  if (held != nullptr && held != list) pass_->engines->result_list_free(held);
  RecognizerSetPartialResultList(pass_->recognizer, list);
}
