/*
 * Hands out and recycles HYP records for the grammar search. AvailableHypListGetLBUF must obtain
 * an arena before the first record is added; ActiveHypListAddHyp then takes a record from the
 * shared free list, or carves a new one from the arena when that list is empty. Deleting or
 * splicing returns records to the free list, while the arena memory itself is given up only as a
 * whole. Active lists that share one available list therefore share its records, and their
 * pointers are good only until the arena is reset or released.
 */
#include "recognizer/grammar/active_hyp_list.h"

#include "utilities/lbuf.h"
#include "utilities/memory.h"
#include "utilities/messages.h"

AvailableHypLbuf::AvailableHypLbuf() : lbuf(new_lbuf(ACTIVE_HYPS_ACCOUNT)) {}

AvailableHypLbuf::~AvailableHypLbuf() { free_lbuf(lbuf); }

void AvailableHypLbuf::reset_for_reuse() { reset_lbuf(lbuf); }

AVAILABLE_HYP_LIST *AvailableHypListNew(int hyps_per_block) {
  if (hyps_per_block < 1) {
    report_warning("AvailableHypListNew", "Illegal number of hyps per block=%d. Using %d.\n", hyps_per_block,
                   kDefaultHypsPerBlock);
    hyps_per_block = kDefaultHypsPerBlock;
  }
  // The zeroed record starts with no free list and no storage, which is the state
  // AvailableHypListGetLBUF reads as "ask the pool".
  auto *list = static_cast<AVAILABLE_HYP_LIST *>(CALLOC(1, sizeof(AVAILABLE_HYP_LIST), ACTIVE_HYPS_ACCOUNT));
  list->hyps_per_block = hyps_per_block;
  return list;
}

void AvailableHypListFree(AVAILABLE_HYP_LIST *list) {
  if (list == nullptr) return;
  delete list->storage;
  FREEAndCheck(list, sizeof(AVAILABLE_HYP_LIST), ACTIVE_HYPS_ACCOUNT);
}

int AvailableHypListGetLBUF(AVAILABLE_HYP_LIST *list, ResourcePoolClient *pool) {
  if (list == nullptr) return 1;
  if (list->storage != nullptr) {
    // Storage still held is emptied and used again without asking the pool. Active lists filled
    // before this must be dropped with ActiveHypListEmpty, since splicing would put dead records
    // on the free list.
    list->storage->reset_for_reuse();
  } else {
    ResourceType<AvailableHypLbuf> holder(&list->storage);
    const int got = pool != nullptr ? pool->Get(holder, kAvailableHypLbufName) : RESOURCE_POOL_REFUSED;
    // Only the "no scratch" answer leads to an own allocation; a refusal, which a null pool also
    // counts as, ends with no storage and a return of 1.
    if (got == RESOURCE_POOL_NO_SCRATCH) {
      list->storage = new AvailableHypLbuf();
    } else if (got != RESOURCE_POOL_OK) {
      list->storage = nullptr;
    }
    if (list->storage != nullptr && list->storage->lbuf == nullptr) {
      delete list->storage;
      list->storage = nullptr;
    }
    if (list->storage == nullptr) return 1;
  }
  // The free records lay in the arena that was just renewed, so the chain must be forgotten before
  // the first add.
  list->free_list = nullptr;
  set_lbuf_block_size(list->storage->lbuf, list->hyps_per_block * static_cast<int>(sizeof(HYP)));
  return 0;
}

int AvailableHypListReleaseLBUF(AVAILABLE_HYP_LIST *list, ResourcePoolClient *pool) {
  if (list == nullptr) return RESOURCE_POOL_REFUSED;
  list->free_list = nullptr;
  if (list->storage == nullptr) return 0;
  ResourceType<AvailableHypLbuf> holder(&list->storage);
  const int put = pool != nullptr ? pool->Put(holder, kAvailableHypLbufName) : RESOURCE_POOL_REFUSED;
  if (put != RESOURCE_POOL_OK) {
    // Nobody else can take it back; the records in it are no longer referenced.
    delete list->storage;
    list->storage = nullptr;
  }
  return put;
}

ACTIVE_HYP_LIST *ActiveHypListNew(AVAILABLE_HYP_LIST *available) {
  auto *list = static_cast<ACTIVE_HYP_LIST *>(CALLOC(1, sizeof(ACTIVE_HYP_LIST), ACTIVE_HYPS_ACCOUNT));
  list->available = available;
  return list;
}

// Reads list->available, so active lists must be freed before the available list they point to.
void ActiveHypListFree(ACTIVE_HYP_LIST *list) {
  if (list == nullptr) return;
  // Records are only touched while their storage is still held.
  if (list->available != nullptr && list->available->storage != nullptr) ActiveHypListSpliceToFree(list);
  FREEAndCheck(list, sizeof(ACTIVE_HYP_LIST), ACTIVE_HYPS_ACCOUNT);
}

HYP *ActiveHypListAddHyp(ACTIVE_HYP_LIST *list) {
  if (list == nullptr || list->available == nullptr) return nullptr;
  AVAILABLE_HYP_LIST *available = list->available;
  HYP *hyp = available->free_list;
  if (hyp != nullptr) {
    available->free_list = hyp->next;
  } else {
    if (available->storage == nullptr || available->storage->lbuf == nullptr) {
      report_nonfatal_error("ActiveHypListAddHyp", "LBUF in available hypothesis list not initialized!\n");
      return nullptr;
    }
    // A record from the arena starts zeroed, unlike a recycled one, where only next and prev are
    // set anew below.
    hyp = static_cast<HYP *>(calloc_in_lbuf_aligned(available->storage->lbuf, 1, sizeof(HYP)));
    if (hyp == nullptr) return nullptr;
  }
  hyp->next = nullptr;
  hyp->prev = list->last;
  if (list->last != nullptr) list->last->next = hyp;
  list->last = hyp;
  // The first record of an empty list becomes both ends: last was null, count goes from 0 to 1 and
  // first is set. A second add only moves last.
  if (++list->count == 1) list->first = hyp;
  return hyp;
}

// The record must be in this very list, as membership isn't checked. Deleting B from A, B, C links
// A to C and back and leaves a count of 2; deleting the sole record sets both ends to null.
int ActiveHypListDeleteHyp(ACTIVE_HYP_LIST *list, HYP *hyp) {
  if (list == nullptr || hyp == nullptr || list->count < 1) {
    report_nonfatal_error("ActiveHypListDeleteHyp", "Empty list input.\n");
    return 0;
  }
  if (hyp->prev != nullptr) hyp->prev->next = hyp->next; else list->first = hyp->next;
  if (hyp->next != nullptr) hyp->next->prev = hyp->prev; else list->last = hyp->prev;
  list->count--;
  hyp->prev = nullptr;
  // next is reused as the free-list link, so it may change only after the neighbours have been
  // joined.
  hyp->next = list->available->free_list;
  list->available->free_list = hyp;
  return 1;
}

void ActiveHypListSpliceToFree(ACTIVE_HYP_LIST *list) {
  if (list == nullptr || list->first == nullptr) {
    ActiveHypListEmpty(list);
    return;
  }
  // Takes the same time for any length. With active records A, B and free record F, B is linked to
  // F and the head becomes A, giving A, B, F. The old prev links stay, and ActiveHypListAddHyp
  // overwrites them.
  list->last->next = list->available->free_list;
  list->available->free_list = list->first;
  ActiveHypListEmpty(list);
}

void ActiveHypListEmpty(ACTIVE_HYP_LIST *list) {
  if (list == nullptr) return;
  list->first = nullptr;
  list->last = nullptr;
  list->count = 0;
}
