#pragma once
// NLCompileInfo: what compiling NL command strings against an existing grammar needs: the
// grammar's slots, classes and user functions, the working stacks of the compiler, the next free
// string-marker index, and the pools that compiled commands, values and texts go into.

#include <cstdint>

#include "nl/nl_command.h"
#include "nl/nl_data.h"
#include "utilities/lbuf.h"

inline constexpr const char *kNLCompilationAccount = "NL Misc Compilation Account";

struct NLCompileFeature {
  char *name;  // in the string pool
  NLData *value;
};

struct NLCompileInfo {
  int quiet;
  std::int32_t slot_count;
  char *const *slot_names;  // entries 0..S, entry 0 unused
  char *const *class_names;
  std::int32_t class_count;
  // Features of the structures being read, pushed as written and popped into their structure.
  NLCompileFeature *features;
  std::int32_t feature_count;
  std::int32_t feature_capacity;
  // Feature paths of variable references; kept for the layout, unused by string input.
  char **feature_path;
  std::int32_t path_count;
  std::int32_t path_capacity;
  std::int32_t next_marker;
  std::int32_t function_count;
  const NLUserFunction *functions;
  LBUF *command_pool;
  LBUF *data_pool;
  LBUF *string_pool;
  int owns_pools;
};

// 1, or 0 when a stack cannot be had. With `standalone` 1 the info makes pools of its own
// (blocks of 5000 bytes) and ignores the three given; with 0 the given pools are used and stay
// the caller's.
int InitializeNLCompileInfo(NLCompileInfo *info, std::int32_t slot_count, char *const *slot_names,
                            char *const *class_names, std::int32_t class_count, std::int32_t next_marker,
                            std::int32_t function_count, const NLUserFunction *functions, LBUF *command_pool,
                            LBUF *data_pool, LBUF *string_pool, int standalone);
// Frees the stacks, and the pools when the info made them.
void ReleaseNLCompileInfo(NLCompileInfo *info);

// Pushes a feature, doubling the stack when full.
void NLCompilePushFeature(NLCompileInfo *info, char *name, NLData *value);
