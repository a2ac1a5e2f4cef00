/*
 * Implements the simple backtrace as tags that move between a free list and an active list.
 * InitSentence tops up the free list from the resource pool, Add moves a tag to the active list,
 * and EndSentence traces the result before it retires the tags and returns them. During a
 * sentence, MarkPreviousSet and then FreeUnusedTags recover the tags that no live path reaches.
 * The initial tag is allocated apart from the pool and stays at the head of the active list, so
 * code that empties or sweeps that list takes it off first and puts it back afterwards.
 */
#include "recognizer/backtrace/simple_backtrace.h"

#include <climits>

#include "recognizer/backtrace/backtrace_record.h"
#include "recognizer/backtrace/nbest_backtrace_data.h"
#include "recognizer/backtrace/backtrace_tag_chunk.h"
#include "utilities/config.h"
#include "utilities/memory.h"
#include "utilities/messages.h"

namespace {

constexpr char kDataAccount[] = "simple-backtrace";
constexpr char kFreeListAccount[] = "backtrace tag free list";
constexpr char kActiveListAccount[] = "backtrace tag active list";
// Free tags at 3/17 of the active ones are 3/20, or 15 percent, of all tags on the two lists.
constexpr double kCollectRatio = 0.1764706;  // 3/17

SimpleBacktraceData *Data(BACKTRACE *bt) { return static_cast<SimpleBacktraceData *>(bt->method_data); }

// Moves every active tag but the initial one to the tail of the free list.
void RetireActiveTags(SimpleBacktraceData *data) {
  // Left in the list, the initial tag would reach the free list and be handed out by Add or
  // returned to a pool it did not come from.
  BacktraceTag *initial = data->active_list->PopHead();
  data->free_list->AppendAll(data->active_list);
  if (initial != nullptr) data->active_list->PushHead(initial);
}

BacktraceTag *GetInitialTag(BACKTRACE *bt) { return Data(bt)->active_list->head(); }

int InitSentence(BACKTRACE *bt) {
  SimpleBacktraceData *data = Data(bt);
  // More than the initial tag means that the last sentence left tags behind; retiring them first
  // lowers the number to ask the pool for.
  if (data->active_list->count() > 1) RetireActiveTags(data);
  // Only the shortfall is fetched: an initial size of 3000 with 1000 tags free asks for 2000.
  const int missing = data->initial_size - data->free_list->count();
  if (missing > 0 && !simple_backtrace_get_tags(data, missing)) {
    report_nonfatal_error("init_sentence_backtrace_simple", "couldn't get %d backtrace tags.", missing);
    return 0;
  }
  return 1;
}

int InitFrame(BACKTRACE *, int) { return 1; }
int EndFrame(BACKTRACE *, int) { return 1; }

int EndSentence(BACKTRACE *bt, BacktraceTag *final_tag, RESULT_LIST *list) {
  // The trace follows the tags' links, so it has to run before they are retired and returned to
  // the pool.
  const int traced = backtrace_results_simple(bt, final_tag, list);
  SimpleBacktraceData *data = Data(bt);
  RetireActiveTags(data);
  simple_backtrace_return_tags(data, 0);
  return traced;
}

// Puts one tag at the head of the free list, where the next Add picks it up. The prev links of
// other tags are not changed, so no tag still in use may lead to it.
void Remove(BACKTRACE *bt, BacktraceTag *tag) {
  SimpleBacktraceData *data = Data(bt);
  if (tag == nullptr || tag == data->initial_tag) return;
  data->active_list->Unlink(tag);
  data->free_list->PushHead(tag);
}

BacktraceTag *Add(BACKTRACE *bt, BacktraceTag *previous, int frame, NODE *node, int type, int score,
                  int grammar_score, int extra) {
  static const char kFunction[] = "add_backtrace_simple";
  SimpleBacktraceData *data = Data(bt);
  if (data->free_list->count() == 0 && !simple_backtrace_get_tags(data, data->increment)) {
    report_nonfatal_error(kFunction, "couldn't get %d backtrace tags.", data->increment);
    return nullptr;
  }
  BacktraceTag *tag = data->free_list->PopHead();
  // Also covers a request for tags that succeeded without adding any.
  if (tag == nullptr) {
    report_nonfatal_error(kFunction, "error allocating a new backtrace tag!\n");
    return nullptr;
  }
  // A reused tag still holds its former values, so each of these fields is set again. A mark left
  // at 1 would make MarkPreviousSet stop there and leave the tags before it to be freed.
  tag->prev = previous;
  tag->node = node;
  tag->mark = 0;
  tag->type = static_cast<char>(type);
  tag->frame = frame;
  tag->score = score;
  tag->grammar_score = grammar_score;
  tag->extra = extra;
  tag->nbest_link = nullptr;
  // Appending keeps the initial tag at the head, where GetInitialTag and the sweeps expect it.
  data->active_list->Append(tag);
  return tag;
}

int Update(BACKTRACE *, int, BacktraceTag **, RESULT_LIST *) { return 0; }

// Counts the tags from this one back to the initial tag, which is left out. Without tag types
// every tag counts as a word.
int WordCount(BACKTRACE *bt, BacktraceTag *tag) {
  const BacktraceTag *initial = GetInitialTag(bt);
  int count = 0;
  for (const BacktraceTag *t = tag; t != nullptr && t != initial; t = t->prev) {
    if (!bt->types || t->type == kTagWord) ++count;
  }
  return count;
}

BacktraceTag *PrevTag(BACKTRACE *, BacktraceTag *tag) { return tag != nullptr ? tag->prev : nullptr; }
NODE *Node(BacktraceTag *tag) { return tag != nullptr ? tag->node : nullptr; }
// The initial tag carries frame -1, which is reported as 0, as is a null tag.
int Frame(BACKTRACE *, BacktraceTag *tag) { return tag != nullptr && tag->frame > 0 ? tag->frame : 0; }

int ShouldGarbageCollect(BACKTRACE *bt) {
  SimpleBacktraceData *data = Data(bt);
  // No collection is asked for while n-best data is attached.
  if (data->nbest != nullptr) return 0;
  return BacktraceGarbageCollectionDue(data->free_list->count(), data->active_list->count());
}

// The array is the work list: a tag not yet marked is marked and replaced by its previous tag;
// a null or marked entry is replaced by the last entry and the list shrinks.
void MarkPreviousSet(BACKTRACE *, BacktraceTag **tags, int count) {
  if (tags == nullptr) return;
  while (count > 0) {
    BacktraceTag *tag = tags[0];
    if (tag != nullptr && (tag->mark & 1) == 0) {
      tag->mark |= 1;
      tags[0] = tag->prev;
    } else {
      tags[0] = tags[--count];
    }
  }
}

// Sweeps the active list after marking. Every live path must have gone through MarkPreviousSet
// first, as an unmarked tag is taken to be free.
void FreeUnusedTags(BACKTRACE *bt) {
  SimpleBacktraceData *data = Data(bt);
  BacktraceTagChunk *active = data->active_list;
  // Taken out of the sweep so that it keeps its mark, which is what ends each chain in
  // MarkPreviousSet.
  BacktraceTag *initial = active->PopHead();
  BacktraceTag *tag = active->head();
  while (tag != nullptr) {
    if ((tag->mark & 1) != 0) {
      // Cleared so that the next collection starts with unmarked tags.
      tag->mark &= static_cast<unsigned char>(~1u);
      tag = tag->list_next;
      continue;
    }
    // Neighbouring unmarked tags move as one run: in A, B, C, D with A and D marked, B to C moves
    // in a single step with n at 2.
    BacktraceTag *first = tag;
    BacktraceTag *last = tag;
    int n = 1;
    while (last->list_next != nullptr && (last->list_next->mark & 1) == 0) {
      last = last->list_next;
      ++n;
    }
    // Read before MoveRun, which links the run into the free list and changes last->list_next.
    tag = last->list_next;
    active->MoveRun(first, last, n, data->free_list);
  }
  if (initial != nullptr) active->PushHead(initial);
  if (!simple_backtrace_return_tags(data, kBacktraceTagsPerChunk)) {
    report_nonfatal_error("simple_backtrace_free_tags", "return of tags to resource pool failed.");
  }
}

// Reads an optional tag count; false when it is there but unreadable.
bool ReadTagCount(VoxiraConfig *config, const char *name, int *value) {
  if (!VoxiraConfigParameterExists(config, name)) return true;
  int v = 0;
  if (VoxiraConfigGetIntParameter(config, name, &v) != 0) return false;
  *value = BacktraceRoundTagCount(v);
  return true;
}

int AllocateMemory(BACKTRACE *, SimpleBacktraceData *data) {
  static const char kFunction[] = "allocate_backtrace_memory_simple";
  if (data->pool == nullptr) {
    report_nonfatal_error(kFunction, "this backtrace doesn't have a resource pool pointer.");
    return 0;
  }
  report_info(kFunction, "initializing simple backtrace memory to 0\n");
  data->free_list = new (kFreeListAccount) BacktraceTagChunk;
  data->active_list = new (kActiveListAccount) BacktraceTagChunk;
  // Zeroed memory leaves prev null, so a walk back through the tags ends here.
  auto *initial = static_cast<BacktraceTag *>(CALLOC(1, sizeof(BacktraceTag), kActiveListAccount));
  initial->type = kTagInitial;
  // Marked for good, so that marking stops at this tag.
  initial->mark = 1;
  initial->frame = -1;
  initial->extra = -1;
  data->initial_tag = initial;
  data->active_list->Append(initial);
  return 1;
}

// Also works on data that is only partly built, since the record starts zeroed and each part is
// checked or may be deleted as null. Deleting the lists frees no tags; the initial tag belongs to
// this record and is freed on its own.
void FreeData(SimpleBacktraceData *data) {
  if (data->nbest != nullptr && data->nbest->release != nullptr) data->nbest->release(data->nbest);
  data->nbest = nullptr;
  delete data->free_list;
  delete data->active_list;
  if (data->initial_tag != nullptr) FREEAndCheck(data->initial_tag, sizeof(BacktraceTag), kActiveListAccount);
  FREEAndCheck(data, sizeof(SimpleBacktraceData), kDataAccount);
}

}  // namespace

// Rounds up to whole chunks: 1 and 3000 give 3000, 3001 gives 6000. The division truncates toward
// zero, so 0 gives 3000 as well, while -5000 comes out as 0. The long long arithmetic keeps values
// near INT_MAX from overflowing before the upper limit is applied.
int BacktraceRoundTagCount(int value) {
  const long long v = value;
  long long rounded = kBacktraceTagsPerChunk * ((v - 1) / kBacktraceTagsPerChunk + 1);
  if (rounded < 0) rounded = 0;
  if (rounded > kBacktraceMaxTagCount) {
    report_warning("BacktraceRoundTagCount", "%d backtrace tags asked for; using %d.\n", value, kBacktraceMaxTagCount);
    rounded = kBacktraceMaxTagCount;
  }
  return static_cast<int>(rounded);
}

// With 3400 active tags the limit is about 600, so 500 free tags call for a collection and 700 do
// not.
int BacktraceGarbageCollectionDue(int free_count, int active_count) {
  return static_cast<double>(free_count) < static_cast<double>(active_count) * kCollectRatio ? 1 : 0;
}

int initialize_backtrace_simple(BACKTRACE *bt, ResourcePoolClient *pool, VoxiraConfig *config) {
  static const char kFunction[] = "initialize_backtrace_simple";
  if (bt == nullptr) {
    report_nonfatal_error(kFunction, "no BACKTRACE supplied!\n");
    return 0;
  }
  if (config == nullptr) {
    report_nonfatal_error(kFunction, "VoxiraConfig == NULL!\n");
    return 0;
  }
  if (!bt->times) {
    bt->start_times = 0;
    bt->duration = 0;
  }
  BACKTRACE_METHODS *m = bt->methods;
  m->kind = kBacktraceSimple;
  m->initialize = initialize_backtrace_simple;
  m->free = free_backtrace_simple;
  m->get_initial_tag = GetInitialTag;
  m->init_sentence = InitSentence;
  m->init_frame = InitFrame;
  m->end_frame = EndFrame;
  m->end_sentence = EndSentence;
  m->remove = Remove;
  m->add = Add;
  m->update = Update;
  m->word_count = WordCount;
  m->prev_tag = PrevTag;
  m->node = Node;
  m->frame = Frame;
  m->results = backtrace_results_simple;
  m->should_garbage_collect = ShouldGarbageCollect;
  m->mark_previous_set = MarkPreviousSet;
  m->free_unused_tags = FreeUnusedTags;

  auto *data = static_cast<SimpleBacktraceData *>(CALLOC(1, sizeof(SimpleBacktraceData), kDataAccount));
  data->pool = pool;
  data->initial_size = kBacktraceDefaultTagCount;
  data->increment = kBacktraceDefaultTagCount;
  if (!ReadTagCount(config, "rec.pass1.bt.InitialSize", &data->initial_size) ||
      !ReadTagCount(config, "rec.pass1.bt.IncrementFactor", &data->increment)) {
    report_nonfatal_error(kFunction, "Couldn't get arguments from configuration file!\n");
    FreeData(data);
    return 0;
  }
  // A strongly negative setting is rounded to 0, and this gives it a usable minimum.
  if (data->initial_size < 50) data->initial_size = 50;
  if (!AllocateMemory(bt, data)) {
    report_nonfatal_error(kFunction, "couldn't initialize a backtrace data object!");
    FreeData(data);
    return 0;
  }
  // Set only once everything has succeeded, so bt does not point at data that a failure above has
  // released.
  bt->method_data = data;
  return 1;
}

// Returns the tags to the pool before the lists are deleted, since the lists are the only way to
// reach them. The result is 1 only when there was a pool, the return succeeded and the free list
// ended up empty. A second call finds no data and returns 0.
int free_backtrace_simple(BACKTRACE *bt) {
  SimpleBacktraceData *data = Data(bt);
  if (data == nullptr) return 0;
  int ok = 0;
  if (data->pool != nullptr) {
    RetireActiveTags(data);
    ok = simple_backtrace_return_tags(data, 0);
    if (data->free_list->count() != 0) {
      report_nonfatal_error("free_backtrace_simple", "Couldn't free backtrace memory!\n");
      ok = 0;
    }
  }
  FreeData(data);
  bt->method_data = nullptr;
  return ok;
}

// The kind is checked before the cast, because method_data of another method would be a different
// type. The accessors below turn the null into 0 or null.
SimpleBacktraceData *simple_backtrace_data(BACKTRACE *bt) {
  return bt != nullptr && bt->methods != nullptr && bt->methods->kind == kBacktraceSimple ? Data(bt) : nullptr;
}

int simple_backtrace_free_count(BACKTRACE *bt) {
  SimpleBacktraceData *data = simple_backtrace_data(bt);
  return data != nullptr ? data->free_list->count() : 0;
}

int simple_backtrace_active_count(BACKTRACE *bt) {
  SimpleBacktraceData *data = simple_backtrace_data(bt);
  return data != nullptr ? data->active_list->count() : 0;
}

NBestBacktraceData *simple_backtrace_get_nbest(BACKTRACE *bt) {
  SimpleBacktraceData *data = simple_backtrace_data(bt);
  return data != nullptr ? data->nbest : nullptr;
}

// The data set here is released by FreeData through its own release function, so the caller must
// not free it while it is attached.
void simple_backtrace_set_nbest(BACKTRACE *bt, NBestBacktraceData *nbest) {
  SimpleBacktraceData *data = simple_backtrace_data(bt);
  if (data != nullptr) data->nbest = nbest;
}
