/*
 * Ownership runs down a chain: a list deletes its hypotheses and a hypothesis deletes its
 * segments. The plain functions at the end wrap the methods, accept a null list or hypothesis, and
 * take over what they are handed even when it cannot be stored.
 */
#include "recognizer/nbest/nbest_list.h"

#include <cstdio>

void NBestSegment::SetWeights(const int transitions_in[5], int exit_weight_in) {
  for (int i = 0; i < 5; ++i) transitions[i] = static_cast<float>(transitions_in[i]);
  exit_weight = static_cast<float>(exit_weight_in);
}

NBestHypothesis::~NBestHypothesis() {
  for (NBestSegment *segment : segments_) delete segment;
}

int NBestHypothesis::AddSegment(NBestSegment *segment) {
  if (segment == nullptr) return 0;
  if (count() >= capacity_) {
    delete segment;
    return 0;
  }
  segments_.push_back(segment);
  return 1;
}

void NBestHypothesis::SetText(const char *text) {
  text_ = text != nullptr ? text : "";
  if (text_.size() > static_cast<std::size_t>(kNBestTextLimit)) text_.resize(kNBestTextLimit);
}

void NBestHypothesis::Print(const char *label) const {
  std::printf("%s AcProb %g LmProb %g Rescore %g NumFrames %d\n", label, ac_prob, lm_prob, rescore, num_frames);
  std::printf("\t%s\n", text_.c_str());
}

NBestList::~NBestList() {
  for (NBestHypothesis *hypothesis : hypotheses_) delete hypothesis;
}

int NBestList::Add(NBestHypothesis *hypothesis) {
  if (hypothesis == nullptr) return 0;
  hypothesis->rescore = kNBestRescoreWhenAdded;
  if (count() >= capacity_) return 0;
  hypotheses_.push_back(hypothesis);
  return 1;
}

// An index out of range gives a marker different from the one set by Add, so a caller can tell a
// missing hypothesis from one not yet rescored.
float NBestList::Rescore(int i) const {
  const NBestHypothesis *h = hypothesis(i);
  return h != nullptr ? h->rescore : kNBestNoRescore;
}

void NBestList::Print(const char *title) const {
  std::printf("%s (%d)\n", title, count());
  char label[32];
  for (int i = 0; i < count(); ++i) {
    std::snprintf(label, sizeof label, "Result %d:", i);
    hypotheses_[i]->Print(label);
  }
  std::fflush(stdout);
}

NBestList *NBestListCreate(int capacity) { return new NBestList(capacity); }
void NBestListDelete(NBestList *list) { delete list; }

// The caller gives up the hypothesis with the call, so after a 0 its pointer must not be used.
int NBestListAdd(NBestList *list, NBestHypothesis *hypothesis) {
  if (list == nullptr) return 0;
  if (list->Add(hypothesis)) return 1;
  // A hypothesis the list cannot hold would otherwise be lost.
  delete hypothesis;
  return 0;
}

int NBestListCount(const NBestList *list) { return list != nullptr ? list->count() : 0; }

float NBestListGetRescore(const NBestList *list, int i) {
  return list != nullptr ? list->Rescore(i) : kNBestNoRescore;
}

// 12.6 gives 13 and 12.4 gives 12, but -2.7 gives -2 because the cast drops the fraction of -2.2.
// The two marker values exceed what a float holds exactly, so compare the unrounded rescore with
// the constants.
int NBestListGetRoundedRescore(const NBestList *list, int i) {
  return static_cast<int>(NBestListGetRescore(list, i) + 0.5f);
}

NBestHypothesis *NBestHypothesisCreate(int capacity) { return new NBestHypothesis(capacity); }

void NBestHypothesisSetText(NBestHypothesis *hypothesis, const char *text) {
  if (hypothesis != nullptr) hypothesis->SetText(text);
}

// A null hypothesis still consumes the segment, as a full one does, so the caller has nothing to
// free in either case.
int NBestHypothesisAddSegment(NBestHypothesis *hypothesis, NBestSegment *segment) {
  if (hypothesis == nullptr) {
    delete segment;
    return 0;
  }
  return hypothesis->AddSegment(segment);
}

NBestSegment *NBestSegmentCreate(const char *name) { return new NBestSegment(name); }
