#pragma once
// Storage of the grammar search: the free list of HYP records over a block arena that the
// resource pool lends for one utterance at a time, and the doubly linked lists that hold the
// active hypotheses. Nothing here allocates per hypothesis: a record comes from the free list or
// the arena and goes back to the free list.

#include "recognizer/grammar/hyp.h"
#include "utilities/resource_pool.h"

struct LBUF;

inline constexpr const char *ACTIVE_HYPS_ACCOUNT = "active hypotheses";
inline constexpr const char *kAvailableHypLbufName = "AvailableHypLBUF";
inline constexpr int kDefaultHypsPerBlock = 1024;

// The pooled scratch object: one LBUF "active hypotheses", emptied at every hand-out.
class AvailableHypLbuf : public PooledResource {
 public:
  AvailableHypLbuf();
  ~AvailableHypLbuf() override;
  AvailableHypLbuf(const AvailableHypLbuf &) = delete;
  AvailableHypLbuf &operator=(const AvailableHypLbuf &) = delete;
  void reset_for_reuse() override;

  LBUF *lbuf;
};

struct AVAILABLE_HYP_LIST {
  HYP *free_list;  // linked through next
  int hyps_per_block;
  AvailableHypLbuf *storage;  // held between AvailableHypListGetLBUF and ...ReleaseLBUF
};

struct ACTIVE_HYP_LIST {
  HYP *first;
  HYP *last;
  int count;
  AVAILABLE_HYP_LIST *available;
};

AVAILABLE_HYP_LIST *AvailableHypListNew(int hyps_per_block);
// Frees the list record; storage still held goes back to nobody, so release it first.
void AvailableHypListFree(AVAILABLE_HYP_LIST *list);
// 0 ok, 1 when no storage could be had.
int AvailableHypListGetLBUF(AVAILABLE_HYP_LIST *list, ResourcePoolClient *pool);
// 0 ok, else the pool's answer.
int AvailableHypListReleaseLBUF(AVAILABLE_HYP_LIST *list, ResourcePoolClient *pool);

ACTIVE_HYP_LIST *ActiveHypListNew(AVAILABLE_HYP_LIST *available);
// Splices the records onto the free list, then frees the list record.
void ActiveHypListFree(ACTIVE_HYP_LIST *list);
// A record appended at the tail, or none. A record from the free list keeps its state arrays.
HYP *ActiveHypListAddHyp(ACTIVE_HYP_LIST *list);
int ActiveHypListDeleteHyp(ACTIVE_HYP_LIST *list, HYP *hyp);
// Moves every record onto the free list in one splice and empties the list.
void ActiveHypListSpliceToFree(ACTIVE_HYP_LIST *list);
// Forgets the records without touching them (their storage was renewed).
void ActiveHypListEmpty(ACTIVE_HYP_LIST *list);
