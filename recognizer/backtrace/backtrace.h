#pragma once
// The backtrace of a recognition pass: while the pass decodes, the search records each word,
// phone and state end that survives pruning as a tag pointing back to the tag it extends; at the
// end of the utterance (and every few frames for partial results) the best tag is traced back to
// the initial tag into a RESULT_LIST.
//
// The backtrace is a record with a table of operations; the search code calls it only through
// the dispatch functions below, each of which checks the record, its method data, its table and
// its own slot before calling. One method exists, the simple backtrace.

#include "recognizer/backtrace/backtrace_record.h"

class BacktraceHost;
class ResourcePoolClient;
struct BacktraceTag;
struct NODE;
struct PASS;
struct RESULT_LIST;
struct VoxiraConfig;

// Null when the record cannot be made or the configuration is refused.
BACKTRACE *backtrace_initialize(ResourcePoolClient *pool, PASS *pass, VoxiraConfig *config);
// The pass's services, set once the grammar processor exists.
void backtrace_set_host(BACKTRACE *bt, BacktraceHost *host);
// An n-best pass needs every tag: the periodic update is switched off.
void backtrace_set_nbest(BACKTRACE *bt, int nbest);
int backtrace_tracing_phones(const BACKTRACE *bt);
int backtrace_tracing_states(const BACKTRACE *bt);

int backtrace_init_sentence(BACKTRACE *bt);
int backtrace_init_frame(BACKTRACE *bt, int frame);
// Also makes the partial result when one is due; *changed is 1 when its words changed.
int backtrace_end_frame(BACKTRACE *bt, int frame, BacktraceTag *best_tag, int *changed);
int backtrace_end_sentence(BACKTRACE *bt, BacktraceTag *final_tag, RESULT_LIST *list);

BacktraceTag *get_backtrace_initial_tag(BACKTRACE *bt);
void remove_backtrace(BACKTRACE *bt, BacktraceTag *tag);
// A score below -400000000 adds nothing and gives back `previous`.
BacktraceTag *add_backtrace(BACKTRACE *bt, BacktraceTag *previous, int frame, NODE *node, int type, int score,
                            int grammar_score, int extra);

// The active tags of the search, borrowed for one update and then handed back.
using BacktraceGetActiveTags = BacktraceTag **(*)(void *search, int *count);
using BacktraceReleaseActiveTags = void (*)(void *search, int count, BacktraceTag **tags);
int update_backtrace(BACKTRACE *bt, BacktraceGetActiveTags get, BacktraceReleaseActiveTags release, void *search);

int backtrace_results(BACKTRACE *bt, BacktraceTag *tag, RESULT_LIST *list);
int backtrace_word_count(BACKTRACE *bt, BacktraceTag *tag);
BacktraceTag *backtrace_prev_tag(BACKTRACE *bt, BacktraceTag *tag);
NODE *backtrace_node(BACKTRACE *bt, BacktraceTag *tag);
int backtrace_frame(BACKTRACE *bt, BacktraceTag *tag);

// Garbage collection: when due, the search marks what its hypotheses hold (in batches of copies:
// the array is used as a work list and overwritten), then the unmarked tags are freed.
int BacktraceShouldWeGabageCollectNow(BACKTRACE *bt);
void BacktraceMarkPreviousSet(BACKTRACE *bt, BacktraceTag **tags, int count);
void BacktraceFreeUnusedTags(BACKTRACE *bt);

int backtrace_free(BACKTRACE *bt);
