#pragma once
// What the pass gives its backtrace: the words of grammar nodes, from the pass's grammar
// processor, and a home for a partial-result list the backtrace makes on the fly (the
// recognizer's partial-result list, which the recognizer names once the pass exists).

#include "recognizer/backtrace/backtrace_host.h"
#include "recognizer/pass/pass_engines.h"

// The pass's own fields behind the enrollment tests' requests (the pass's reject weight and its
// engines); any may be null, which makes those requests do nothing.
struct PassHostFields {
  int *reject_weight = nullptr;
  PHONE_PROCESSOR *const *pp = nullptr;
  BACKTRACE *const *bt = nullptr;
};

class PassBacktraceHost : public BacktraceHost {
 public:
  PassBacktraceHost(const PassEngines *engines, GRAMMAR_PROCESSOR *gp, PassHostFields pass = PassHostFields())
      : engines_(engines), gp_(gp), pass_(pass) {}
  const char *WordOfNode(const NODE *node) const override;
  void AdoptPartialResultList(RESULT_LIST *list) override;
  int RejectWeight() const override;
  void SetRejectWeight(int weight) override;
  int WordTransitionWeight() const override;
  void RecordFrameScores(bool on) override;
  void SetPartialListHome(RESULT_LIST **home) { home_ = home; }

 private:
  const PassEngines *engines_;
  GRAMMAR_PROCESSOR *gp_;
  PassHostFields pass_;
  RESULT_LIST **home_ = nullptr;
};
