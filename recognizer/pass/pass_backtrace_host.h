#pragma once
// What the pass gives its backtrace: the words of grammar nodes, from the pass's grammar
// processor, and a home for a partial-result list the backtrace makes on the fly, the recognizer.

#include "recognizer/backtrace/backtrace_host.h"

struct PASS;

class PassBacktraceHost : public BacktraceHost {
 public:
  explicit PassBacktraceHost(PASS *pass) : pass_(pass) {}
  const char *WordOfNode(const NODE *node) const override;
  void AdoptPartialResultList(RESULT_LIST *list) override;

 private:
  PASS *pass_;
};
