/*
 * Keeps tags in doubly linked lists with a head, a tail and a count, and allocates the blocks
 * those tags live in. Tags are relinked and not copied, so a pointer to one stays valid until its
 * block is destroyed. Appending and moving rest on AppendRun and MoveRun, which touch only the
 * ends of a run and so cost the same for any length.
 */
#include "recognizer/backtrace/backtrace_tag_chunk.h"

#include "utilities/messages.h"

namespace {
constexpr char kTagAccount[] = "backtrace tags";
}  // namespace

// The run must be off its old list, linked inside, and exactly n tags long.
void BacktraceTagChunk::AppendRun(BacktraceTag *first, BacktraceTag *last, int n) {
  first->list_prev = tail_;
  last->list_next = nullptr;
  if (tail_ != nullptr) {
    tail_->list_next = first;
  } else {
    head_ = first;
  }
  tail_ = last;
  count_ += n;
}

void BacktraceTagChunk::Append(BacktraceTag *tag) { AppendRun(tag, tag, 1); }

void BacktraceTagChunk::PushHead(BacktraceTag *tag) {
  tag->list_prev = nullptr;
  tag->list_next = head_;
  if (head_ != nullptr) {
    head_->list_prev = tag;
  } else {
    tail_ = tag;
  }
  head_ = tag;
  ++count_;
}

BacktraceTag *BacktraceTagChunk::PopHead() {
  BacktraceTag *tag = head_;
  if (tag != nullptr) Unlink(tag);
  return tag;
}

void BacktraceTagChunk::Unlink(BacktraceTag *tag) {
  // The tag must be on this list: one without a previous tag is taken for the head.
  if (count_ <= 0) report_fatal_error("BacktraceTagChunk::Unlink", "tag removed from an empty list\n");
  if (tag->list_prev != nullptr) {
    tag->list_prev->list_next = tag->list_next;
  } else {
    head_ = tag->list_next;
  }
  if (tag->list_next != nullptr) {
    tag->list_next->list_prev = tag->list_prev;
  } else {
    tail_ = tag->list_prev;
  }
  // Only the list links are cleared; prev, the trace to the tag it extends, stays.
  tag->list_prev = tag->list_next = nullptr;
  --count_;
}

void BacktraceTagChunk::MoveRun(BacktraceTag *first, BacktraceTag *last, int n, BacktraceTagChunk *destination) {
  if (n <= 0) return;
  if (n > count_) report_fatal_error("BacktraceTagChunk::MoveRun", "run of %d tags in a list of %d\n", n, count_);
  BacktraceTag *before = first->list_prev;
  BacktraceTag *after = last->list_next;
  // Closes the gap: taking B and C out of A B C D links A to D and leaves a count of 2.
  if (before != nullptr) {
    before->list_next = after;
  } else {
    head_ = after;
  }
  if (after != nullptr) {
    after->list_prev = before;
  } else {
    tail_ = before;
  }
  count_ -= n;
  destination->AppendRun(first, last, n);
}

void BacktraceTagChunk::AppendAll(BacktraceTagChunk *other) {
  if (other == this || other->count_ == 0) return;
  other->MoveRun(other->head_, other->tail_, other->count_, this);
}

void BacktraceTagChunk::MoveHeadTags(int n, BacktraceTagChunk *destination) {
  if (n > count_) n = count_;
  if (n <= 0) return;
  BacktraceTag *last = head_;
  // It takes n - 1 steps to reach the last tag of the run: 2 steps for n = 3.
  for (int i = 1; i < n; ++i) last = last->list_next;
  MoveRun(head_, last, n, destination);
}

BacktraceTagBlock::BacktraceTagBlock(int n) : tags_(nullptr), size_(n > 0 ? n : 0) {
  if (size_ == 0) return;
  tags_ = static_cast<BacktraceTag *>(CALLOC(size_, sizeof(BacktraceTag), kTagAccount));
  for (int i = 0; i < size_; ++i) {
    // Chained in array order with null ends, the block forms one run ready for a list.
    tags_[i].list_prev = i > 0 ? &tags_[i - 1] : nullptr;
    tags_[i].list_next = i + 1 < size_ ? &tags_[i + 1] : nullptr;
  }
}

BacktraceTagBlock::~BacktraceTagBlock() {
  // The size must equal the one allocated. Lists still holding these tags must not be used
  // afterwards.
  if (tags_ != nullptr) FREEAndCheck(tags_, sizeof(BacktraceTag) * size_, kTagAccount);
}
