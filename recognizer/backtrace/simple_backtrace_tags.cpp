// Tag memory of the simple backtrace: chunks of 3000 tags from the pool first, otherwise a fresh
// block that the pool keeps until it ends; free tags go back to the pool in whole chunks.
#include "recognizer/backtrace/backtrace_tag_chunk.h"
#include "recognizer/backtrace/simple_backtrace.h"
#include "utilities/messages.h"
#include "utilities/resource_pool.h"

namespace {
constexpr char kChunkAccount[] = "backtrace tag chunks";
constexpr char kBlockAccount[] = "backtrace tags";
}  // namespace

int simple_backtrace_get_tags(SimpleBacktraceData *data, int n) {
  static const char kFunction[] = "simple_backtrace_get_tags";
  if (data == nullptr || data->pool == nullptr) return 0;
  while (n > 0) {
    BacktraceTagChunk *chunk = nullptr;
    ResourceType<BacktraceTagChunk> holder(&chunk);
    if (data->pool->Get(holder, kBacktraceTagChunkName) != RESOURCE_POOL_OK || chunk == nullptr) break;
    data->free_list->AppendAll(chunk);
    delete chunk;
    n -= kBacktraceTagsPerChunk;
  }
  if (n <= 0) return 1;

  const long long wanted = static_cast<long long>(kBacktraceTagsPerChunk) *
                           ((static_cast<long long>(n) + kBacktraceTagsPerChunk - 1) / kBacktraceTagsPerChunk);
  auto *block = new (kBlockAccount) BacktraceTagBlock(static_cast<int>(wanted));
  BacktraceTag *tags = block->tags();
  const int size = block->size();
  ResourceType<BacktraceTagBlock> holder(&block);
  // The pool frees the block when it ends, so no backtrace ever frees tags another may hold.
  if (data->pool->Put(holder, kBacktraceTagBlockName) != RESOURCE_POOL_OK) {
    if (block != nullptr) delete block;
    report_nonfatal_error(kFunction, "couldn't hand %d backtrace tags to the resource pool.\n", size);
    return 0;
  }
  for (int i = 0; i < size; ++i) data->free_list->Append(&tags[i]);
  return size == wanted ? 1 : 0;
}

int simple_backtrace_return_tags(SimpleBacktraceData *data, int keep) {
  static const char kFunction[] = "simple_backtrace_return_tags";
  if (data == nullptr || data->pool == nullptr) return 0;
  while (data->free_list->count() >= keep + kBacktraceTagsPerChunk) {
    auto *chunk = new (kChunkAccount) BacktraceTagChunk;
    data->free_list->MoveHeadTags(kBacktraceTagsPerChunk, chunk);
    ResourceType<BacktraceTagChunk> holder(&chunk);
    if (data->pool->Put(holder, kBacktraceTagChunkName) != RESOURCE_POOL_OK) {
      // The tags stay in their block, which the pool frees; only the list is dropped.
      delete chunk;
      report_nonfatal_error(kFunction, "couldn't return backtrace tags to the resource pool.\n");
      return 0;
    }
  }
  return 1;
}
