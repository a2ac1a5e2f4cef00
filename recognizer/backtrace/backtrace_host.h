#pragma once
// What the backtrace asks of the pass that owns it: the words of grammar nodes (for the names of
// traced entries), a home for a partial-result list made on the fly, and what the enrollment tests
// change or read of the pass. The pass implements it;
// the backtrace never reaches into the pass or recognizer records.

#include "recognizer/results/node_names.h"

struct RESULT_LIST;

class BacktraceHost : public NodeWordSource {
 public:
  // The recognizer takes the list as its partial-result list, owns it from then on and frees it
  // with itself.
  virtual void AdoptPartialResultList(RESULT_LIST *list) = 0;

  // For the enrollment tests: the pass's reject weight, the grammar processor's word transition
  // weight, and whether the phone processor hands its frame scores to the tests.
  virtual int RejectWeight() const { return 0; }
  virtual void SetRejectWeight(int) {}
  virtual int WordTransitionWeight() const { return 0; }
  virtual void RecordFrameScores(bool) {}
};
