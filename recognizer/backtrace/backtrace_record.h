#pragma once
// The backtrace record of a recognition pass and the table of operations of its method. The
// dispatch functions over them are in backtrace.h; a method fills the table.

#include <cstdio>

class BacktraceHost;
class ResourcePoolClient;
struct BacktraceTag;
struct EnrollmentTestState;
struct NODE;
struct PASS;
struct RESULT_LIST;
struct VoxiraConfig;

inline constexpr int kBacktraceSimple = 1;

struct BACKTRACE;

// The operations of a method, in slot order.
struct BACKTRACE_METHODS {
  int kind;
  int (*initialize)(BACKTRACE *bt, ResourcePoolClient *pool, VoxiraConfig *config);
  int (*free)(BACKTRACE *bt);
  BacktraceTag *(*get_initial_tag)(BACKTRACE *bt);
  int (*init_sentence)(BACKTRACE *bt);
  int (*init_frame)(BACKTRACE *bt, int frame);
  int (*end_frame)(BACKTRACE *bt, int frame);
  int (*end_sentence)(BACKTRACE *bt, BacktraceTag *final_tag, RESULT_LIST *list);
  void (*remove)(BACKTRACE *bt, BacktraceTag *tag);
  BacktraceTag *(*add)(BACKTRACE *bt, BacktraceTag *previous, int frame, NODE *node, int type, int score,
                       int grammar_score, int extra);
  int (*update)(BACKTRACE *bt, int count, BacktraceTag **active, RESULT_LIST *partial);
  int (*word_count)(BACKTRACE *bt, BacktraceTag *tag);
  BacktraceTag *(*prev_tag)(BACKTRACE *bt, BacktraceTag *tag);
  NODE *(*node)(BacktraceTag *tag);
  int (*frame)(BACKTRACE *bt, BacktraceTag *tag);
  int (*results)(BACKTRACE *bt, BacktraceTag *tag, RESULT_LIST *list);
  int (*should_garbage_collect)(BACKTRACE *bt);
  void (*mark_previous_set)(BACKTRACE *bt, BacktraceTag **tags, int count);
  void (*free_unused_tags)(BACKTRACE *bt);
};

struct BACKTRACE {
  int kind;                    // 1 once configured
  BACKTRACE_METHODS *methods;  // owned
  PASS *pass;                  // not owned
  void *method_data;           // the method's own record, owned by the method
  int current_frame;           // -1 from the sentence start until the first frame
  int phones;                  // phone tags are recorded
  int states;                  // state tags are recorded
  int update_period;           // period of update_backtrace in frames; 0 = never
  int times;                   // results carry start, end and duration frames
  int start_times;
  int duration;
  int types;  // results carry the tag type letter; when 0 every entry is a word
  int probs;  // results carry acoustic score differences
  int gprobs;  // results carry grammar score differences
  char *dump_file_name;  // owned, or null
  std::FILE *dump_stream;  // null, the standard output, or a file opened for appending
  RESULT_LIST *partial_list;  // not owned
  int partial_period;         // in frames; 0 = off
  int enroll_count;
  int enroll_offset;
  int cc_test_version;
  int consistency_threshold;
  int clash_threshold;
  int consistency_norm;
  EnrollmentTestState *enroll_state;  // owned; null until enrollment pronunciations are set
  // The pass's services (word of a node, the recognizer's partial-result list); not owned.
  BacktraceHost *host;
};
