#pragma once
// Lists of backtrace tags and the blocks they live in.
//
// A BacktraceTagChunk is only a list (head, tail, count) and never owns memory, so that a chunk
// can be deleted as soon as its tags have moved elsewhere. The tag memory is held by
// BacktraceTagBlock objects, which are handed to the resource pool at once and freed only when
// the pool itself ends; chunks of 3000 tags travel through the pool as scratch objects so that
// every backtrace of a client reuses the same tags.

#include "recognizer/backtrace/backtrace_tag.h"
#include "utilities/memory.h"
#include "utilities/resource_pool.h"

inline constexpr int kBacktraceTagsPerChunk = 3000;
inline constexpr char kBacktraceTagChunkName[] = "BacktraceTagChunk";
inline constexpr char kBacktraceTagBlockName[] = "BacktraceTagChunkDeleteHook";

class BacktraceTagChunk : public PooledResource, public AccountedObject {
 public:
  BacktraceTagChunk() = default;
  ~BacktraceTagChunk() override = default;
  BacktraceTagChunk(const BacktraceTagChunk &) = delete;
  BacktraceTagChunk &operator=(const BacktraceTagChunk &) = delete;

  BacktraceTag *head() const { return head_; }
  BacktraceTag *tail() const { return tail_; }
  int count() const { return count_; }

  void Append(BacktraceTag *tag);
  void PushHead(BacktraceTag *tag);
  // Null when the list is empty.
  BacktraceTag *PopHead();
  // The tag must be in this list.
  void Unlink(BacktraceTag *tag);
  // Moves every tag of `other` to the tail of this list, in order.
  void AppendAll(BacktraceTagChunk *other);
  // Moves the first n tags (at most all) to the tail of `destination`, in order.
  void MoveHeadTags(int n, BacktraceTagChunk *destination);
  // Moves the run of n tags from `first` to `last` (in this list, in order) to the tail of
  // `destination`.
  void MoveRun(BacktraceTag *first, BacktraceTag *last, int n, BacktraceTagChunk *destination);

 private:
  void AppendRun(BacktraceTag *first, BacktraceTag *last, int n);

  BacktraceTag *head_ = nullptr;
  BacktraceTag *tail_ = nullptr;
  int count_ = 0;
};

// The memory of n tags, charged to "backtrace tags"; its tags start linked in address order.
class BacktraceTagBlock : public PooledResource, public AccountedObject {
 public:
  explicit BacktraceTagBlock(int n);
  ~BacktraceTagBlock() override;
  BacktraceTagBlock(const BacktraceTagBlock &) = delete;
  BacktraceTagBlock &operator=(const BacktraceTagBlock &) = delete;

  int size() const { return size_; }
  BacktraceTag *tags() const { return tags_; }

 private:
  BacktraceTag *tags_;
  int size_;
};
