/*
 * Sets up and tears down the context that a command compile works in: borrowed grammar tables,
 * growable stacks and three pools. Initialization clears the record before acquiring anything, so
 * the release routine can also undo a partial setup. The owns_pools flag decides whether release
 * frees the pools or merely forgets them.
 */
#include "nl/nl_compile_info.h"

#include <cstring>

#include "utilities/memory.h"
#include "utilities/messages.h"

namespace {

constexpr std::int32_t kFeatureRoom = 20;
constexpr std::int32_t kPathRoom = 10;
constexpr int kStandaloneBlockSize = 5000;

LBUF *NewPool(const char *label) {
  LBUF *pool = new_lbuf(label);
  if (pool != nullptr) set_lbuf_block_size(pool, kStandaloneBlockSize);
  return pool;
}

}  // namespace

int InitializeNLCompileInfo(NLCompileInfo *info, std::int32_t slot_count, char *const *slot_names,
                            char *const *class_names, std::int32_t class_count, std::int32_t next_marker,
                            std::int32_t function_count, const NLUserFunction *functions, LBUF *command_pool,
                            LBUF *data_pool, LBUF *string_pool, int standalone) {
  // Zeroing first leaves owns_pools 0 and the pool pointers null, so the release on the failure
  // path below frees no pool.
  std::memset(info, 0, sizeof *info);
  info->quiet = standalone ? 0 : 1;
  info->slot_count = slot_count;
  info->slot_names = slot_names;
  info->class_names = class_names;
  info->class_count = class_count;
  info->next_marker = next_marker;
  info->function_count = function_count;
  info->functions = functions;
  info->features = static_cast<NLCompileFeature *>(MALLOC(kFeatureRoom, sizeof(NLCompileFeature), kNLCompilationAccount));
  // A failed feature stack does not end the setup: capacity stays 0, and the first push asks for
  // room.
  info->feature_capacity = info->features != nullptr ? kFeatureRoom : 0;
  info->feature_path = static_cast<char **>(MALLOC(kPathRoom, sizeof(char *), kNLCompilationAccount));
  if (info->feature_path == nullptr) {
    report_nonfatal_error("InitializeNLCompileInfo", "Failed to allocate feature path stack!\n");
    ReleaseNLCompileInfo(info);
    return 0;
  }
  info->path_capacity = kPathRoom;
  // Pool creation is not checked here, so 1 can be returned with null pools; the command compiler
  // tests each pool before use and reports a failed allocation.
  if (standalone) {
    info->owns_pools = 1;
    info->command_pool = NewPool(kNLCompilationAccount);
    info->data_pool = NewPool(kNLCompilationAccount);
    info->string_pool = NewPool(kNLCompilationAccount);
  } else {
    info->command_pool = command_pool;
    info->data_pool = data_pool;
    info->string_pool = string_pool;
  }
  return 1;
}

void ReleaseNLCompileInfo(NLCompileInfo *info) {
  FREE(info->features);
  FREE(info->feature_path);
  info->features = nullptr;
  info->feature_path = nullptr;
  info->feature_count = info->feature_capacity = 0;
  info->path_count = info->path_capacity = 0;
  if (info->owns_pools) {
    free_lbuf(info->command_pool);
    free_lbuf(info->data_pool);
    free_lbuf(info->string_pool);
    // Clearing the flag keeps a second release from freeing the pools again.
    info->owns_pools = 0;
  }
  info->command_pool = info->data_pool = info->string_pool = nullptr;
}

void NLCompilePushFeature(NLCompileInfo *info, char *name, NLData *value) {
  // Room goes from 20 to 40 to 80; a capacity of 0 starts at 20, since doubling it would stay 0.
  // Growth may move the array, so positions in it must be held as indexes.
  if (info->feature_count == info->feature_capacity) {
    std::int32_t room = info->feature_capacity > 0 ? 2 * info->feature_capacity : kFeatureRoom;
    info->features = static_cast<NLCompileFeature *>(
        REALLOC(info->features, static_cast<std::size_t>(room) * sizeof(NLCompileFeature), kNLCompilationAccount,
                static_cast<std::size_t>(info->feature_capacity) * sizeof(NLCompileFeature)));
    info->feature_capacity = room;
  }
  info->features[info->feature_count++] = NLCompileFeature{name, value};
}
