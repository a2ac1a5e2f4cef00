#pragma once
// The simple backtrace: every tag of an utterance in one list in creation order (headed by the
// initial tag), traced into result lists, collected when no hypothesis reaches it any more, and
// kept in chunks of 3000 tags borrowed from and returned to the client's resource pool.

class BacktraceTagChunk;
class ResourcePoolClient;
struct BACKTRACE;
struct BacktraceTag;
struct NBestBacktraceData;
struct RESULT_LIST;
struct VoxiraConfig;

struct SimpleBacktraceData {
  ResourcePoolClient *pool;  // not owned
  BacktraceTagChunk *free_list;
  BacktraceTagChunk *active_list;  // its head is always the initial tag
  NBestBacktraceData *nbest;       // null unless the pass searches n-best
  int initial_size;                // tags to have free at the start of each sentence
  int increment;                   // tags to fetch when the free list is empty
  BacktraceTag *initial_tag;       // owned, outside every block
};

inline constexpr int kBacktraceDefaultTagCount = 3000;
// A larger configured tag count is cut to this, so that a package cannot ask for more memory
// than any utterance needs.
inline constexpr int kBacktraceMaxTagCount = 3000000;

int initialize_backtrace_simple(BACKTRACE *bt, ResourcePoolClient *pool, VoxiraConfig *config);
int free_backtrace_simple(BACKTRACE *bt);
int backtrace_results_simple(BACKTRACE *bt, BacktraceTag *final_tag, RESULT_LIST *list);

// A configured tag count as whole chunks: 3000 x ((v - 1) / 3000 + 1), within the cap.
int BacktraceRoundTagCount(int value);
// Garbage collection is due when the free tags are fewer than 3/17 of the active ones.
int BacktraceGarbageCollectionDue(int free_count, int active_count);

// Moving tags between the backtrace's free list and the pool.
int simple_backtrace_get_tags(SimpleBacktraceData *data, int n);
int simple_backtrace_return_tags(SimpleBacktraceData *data, int keep);

// For the n-best code and for tests.
SimpleBacktraceData *simple_backtrace_data(BACKTRACE *bt);
int simple_backtrace_free_count(BACKTRACE *bt);
int simple_backtrace_active_count(BACKTRACE *bt);
NBestBacktraceData *simple_backtrace_get_nbest(BACKTRACE *bt);
void simple_backtrace_set_nbest(BACKTRACE *bt, NBestBacktraceData *nbest);
