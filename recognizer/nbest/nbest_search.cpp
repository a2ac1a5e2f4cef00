/*
 * Builds, resets and tears down the state the n-best searches work on, and pools their answers and
 * tag lists. The constructor picks the kind, then an NBestSearchData is filled from defaults and
 * configuration and installed on the backtrace. Initialization has to run before each search,
 * because it takes back the previous sentence's answers and cached lists and recomputes the
 * pruning. Ownership lies in all_answers and all_lists; the other lists only pass the same
 * pointers around, so objects are deleted in Release alone.
 */
#include "recognizer/nbest/nbest_search.h"

#include "lexicon/networks/node_array.h"
#include "recognizer/backtrace/backtrace_record.h"
#include "recognizer/backtrace/backtrace_tag.h"
#include "recognizer/backtrace/simple_backtrace.h"
#include "recognizer/nbest/nbest_answer.h"
#include "utilities/config.h"
#include "utilities/messages.h"
#include "utilities/twoint_hash.h"
#include "utilities/voxira_status.h"

namespace {

constexpr const char *kAllocate = "BacktraceNBestAllocate";
constexpr int kHashBuckets = 65536;
constexpr int kTagListCapacity = 10;

// Leaves *value alone when the parameter can't be read, so callers must store the default first.
void ReadInt(VoxiraConfig *config, const char *name, int *value) {
  int v = 0;
  if (VoxiraConfigGetIntParameter(config, name, &v) == VOXIRA_OK) *value = v;
}

// Doubles as the release callback and as the cleanup of a half-built object, hence the null test
// on the hash. Deleting through the two owning lists frees each object once, wherever else its
// pointer is held.
void Release(NBestBacktraceData *base) {
  auto *data = static_cast<NBestSearchData *>(base);
  for (NBestAnswer *answer : data->all_answers) delete answer;
  for (NBestTagList *list : data->all_lists) delete list;
  if (data->frame_node_to_list_hash != nullptr) free_twoint_hash(data->frame_node_to_list_hash);
  delete data;
}

// Every answer back to the free list, every cached extension list back to the spares.
int ClearForSentence(NBestSearchData *data) {
  for (auto *list : {&data->open, &data->next, &data->complete}) {
    for (NBestAnswer *answer : *list) data->free_answers.push_back(answer);
    list->clear();
  }
  // Answers freed during the search come back uncleared, so the whole free list is cleared here.
  for (NBestAnswer *answer : data->free_answers) answer->Clear();
  int ok = 1;
  if (data->kind == kNBestNormal) {
    // The two key vectors run in parallel: entry i of both forms one hash key. Removing just these
    // keys empties the table without rebuilding its buckets. A failed key is reported and the loop
    // goes on, so the remaining lists still return to the pool.
    for (std::size_t i = 0; i < data->hash_keys1.size(); ++i) {
      std::intptr_t value = 0;
      if (!twoint_gethash(data->frame_node_to_list_hash, data->hash_keys1[i], data->hash_keys2[i], &value)) {
        report_nonfatal_error("ClearNBestHash", "Couldn't find a list!\n");
        ok = 0;
        continue;
      }
      NBestGiveBackTagList(data, reinterpret_cast<NBestTagList *>(value));
      if (!twoint_delhash(data->frame_node_to_list_hash, data->hash_keys1[i], data->hash_keys2[i])) {
        report_nonfatal_error("ClearNBestHash", "failed DeleteListNBestHash()\n");
        ok = 0;
      }
    }
    data->hash_keys1.clear();
    data->hash_keys2.clear();
    for (NBestTagList *list : data->uncached_lists) NBestGiveBackTagList(data, list);
    data->uncached_lists.clear();
  } else {
    // This writes into the tags themselves, so they must still exist when the next sentence is
    // initialized. Resetting nbest_link keeps a tag from pointing at a list that another tag may
    // get from the pool.
    for (BacktraceTag *tag : data->tags_with_lists) {
      NBestGiveBackTagList(data, static_cast<NBestTagList *>(tag->nbest_link));
      tag->nbest_link = nullptr;
    }
    data->tags_with_lists.clear();
  }
  data->visited.clear();
  return ok;
}

}  // namespace

NBestAnswer *NBestNewAnswer(NBestSearchData *data) {
  if (!data->free_answers.empty()) {
    NBestAnswer *answer = data->free_answers.back();
    data->free_answers.pop_back();
    answer->Clear();
    return answer;
  }
  auto *answer = new NBestAnswer();
  answer->words.reserve(kTagListCapacity);
  answer->tags.reserve(kTagListCapacity);
  data->all_answers.push_back(answer);
  return answer;
}

// Only returns the pointer to the pool; the object stays allocated. An answer must be given back
// once per use, or two later callers would receive the same object.
void NBestFreeAnswer(NBestSearchData *data, NBestAnswer *answer) {
  if (answer != nullptr) data->free_answers.push_back(answer);
}

NBestTagList *NBestNewTagList(NBestSearchData *data) {
  if (!data->spare_lists.empty()) {
    NBestTagList *list = data->spare_lists.back();
    data->spare_lists.pop_back();
    list->clear();
    return list;
  }
  auto *list = new NBestTagList();
  list->reserve(kTagListCapacity);
  data->all_lists.push_back(list);
  return list;
}

// The list is emptied but keeps its capacity for the next user. No other holder may go on reading
// it after this call.
void NBestGiveBackTagList(NBestSearchData *data, NBestTagList *list) {
  if (list == nullptr) return;
  list->clear();
  data->spare_lists.push_back(list);
}

// Starts at tag->prev, so the tag itself is not a candidate. The result may be the initial tag, so
// callers test its type before treating it as a word.
BacktraceTag *NBestPreviousWordTag(BacktraceTag *tag) {
  if (tag == nullptr) return nullptr;
  for (BacktraceTag *t = tag->prev; t != nullptr; t = t->prev) {
    if (t->type == kTagWord || t->type == kTagInitial) return t;
  }
  return nullptr;
}

BacktraceTag *NBestPreviousPhoneTag(BacktraceTag *tag, BacktraceTag *initial, bool skip_pauses) {
  if (tag == nullptr) return initial;
  for (BacktraceTag *t = tag->prev; t != nullptr; t = t->prev) {
    // The initial tag is tested before the pause filter and so ends the walk whatever its node is.
    if (t->type == kTagInitial) return t;
    if (t->type != kTagPhone) continue;
    if (skip_pauses && t->node != nullptr && (t->node->flags & NODE_PAUSE) != 0) continue;
    return t;
  }
  return initial;
}

int BacktraceNBestAllocate(BACKTRACE *bt, VoxiraConfig *config, NBestGrammar *grammar, int kind) {
  if (bt == nullptr || bt->kind != kBacktraceSimple || simple_backtrace_data(bt) == nullptr) {
    report_nonfatal_error(kAllocate, "NBEST only supported in the standard backtrace method!  NO CAN DO!!!\n");
    return 0;
  }
  if (config == nullptr) {
    report_nonfatal_error(kAllocate, "Configuration is NULL!\n");
    return 0;
  }
  // The parentheses zero the members not set below. That gives a null hash pointer, which Release
  // tests, and a max_answers_kept of 0, which means no cap.
  auto *data = new NBestSearchData();
  data->release = Release;
  data->kind = kind;
  data->bt = bt;
  data->grammar = grammar;
  data->remove_duplicates = 1;
  data->remove_pause_duplicates = 1;
  data->use_pruning = 1;
  data->use_recognizer_pruning = 1;
  data->pruning_threshold = kNBestDefaultPruningThreshold;
  data->use_probs_from_gp = 1;
  data->num_answers_ratio = kNBestDefaultAnswersRatio;
  data->best_score = kNBestNoBestScore;
  ReadInt(config, "rec.pass1.bt.NBestRemoveDuplicates", &data->remove_duplicates);
  ReadInt(config, "rec.pass1.bt.NBestRemovePauseDuplicates", &data->remove_pause_duplicates);
  ReadInt(config, "rec.pass1.bt.NBestUsePruning", &data->use_pruning);
  ReadInt(config, "rec.pass1.bt.NBestUseRecognizerPruning", &data->use_recognizer_pruning);
  ReadInt(config, "rec.pass1.bt.NBestUseProbsFromGP", &data->use_probs_from_gp);
  ReadInt(config, "rec.pass1.bt.NBestPruningThreshold", &data->pruning_threshold);
  data->pruning_threshold = NBestClampPruningThreshold(data->pruning_threshold);
  float ratio = 0.0f;
  if (VoxiraConfigGetFloatParameter(config, "rec.pass1.bt.NBestNumAnswersRatio", &ratio) == VOXIRA_OK)
    data->num_answers_ratio = NBestClampAnswersRatio(ratio);

  if (kind == kNBestNormal) {
    data->frame_node_to_list_hash = make_twoint_hash("N-best frame_node_to_list_hash", kHashBuckets);
    if (data->frame_node_to_list_hash == nullptr) {
      report_nonfatal_error("AllocateNBestHash", "Couldn't allocate frame_node_to_list_hash, size %d\n", kHashBuckets);
      report_nonfatal_error(kAllocate, "Couldn't allocate backtrace NBEST hash!\n");
      Release(data);
      return 0;
    }
    data->hash_keys1.reserve(kNBestAnswersAllocated);
    data->hash_keys2.reserve(kNBestAnswersAllocated);
  }
  for (int i = 0; i < kNBestAnswersAllocated; ++i) NBestFreeAnswer(data, NBestNewAnswer(data));
  data->spare_lists.reserve(kNBestAnswersAllocated);
  report_info(kAllocate, "Nbest method = %s\n", kind == kNBestNormal ? "NORMAL" : "QUICK");
  // The old data is released only once the new data is complete, so a failure above leaves the
  // earlier installation working.
  if (NBestBacktraceData *old = simple_backtrace_get_nbest(bt); old != nullptr && old->release != nullptr)
    old->release(old);
  simple_backtrace_set_nbest(bt, data);
  return 1;
}

// Quick is the default: the normal kind is chosen only when the parameter can be read and is
// exactly 0. A null configuration also selects quick here, but the allocation then refuses it and
// the result is 0.
int BacktraceNBestConstructor(BACKTRACE *bt, VoxiraConfig *config, NBestGrammar *grammar) {
  int quick = 1;
  if (config != nullptr && VoxiraConfigGetIntParameter(config, "rec.QuickNBest", &quick) == VOXIRA_OK && quick == 0) {
    quick = 0;
  } else {
    quick = 1;
  }
  if (!BacktraceNBestAllocate(bt, config, grammar, quick ? kNBestQuick : kNBestNormal)) {
    report_nonfatal_error("BacktraceNBestConstructor", "Couldn't allocate backtrace NBEST structure!\n");
    return 0;
  }
  return 1;
}

// The release pointer serves as the type tag that makes the downcast valid; anything else yields
// null, which callers must check.
NBestSearchData *BacktraceNBestData(BACKTRACE *bt) {
  if (bt == nullptr || bt->kind != kBacktraceSimple) return nullptr;
  NBestBacktraceData *base = simple_backtrace_get_nbest(bt);
  // Only this search installs n-best data, always with its own release.
  return base != nullptr && base->release == Release ? static_cast<NBestSearchData *>(base) : nullptr;
}

int BacktraceNBestInitialize(BACKTRACE *bt, int answers_wanted, int beam) {
  NBestSearchData *data = BacktraceNBestData(bt);
  if (data == nullptr) {
    report_nonfatal_error("BacktraceNBestInitialize", "no NBEST structure has been allocated.\n");
    return 0;
  }
  if (!ClearForSentence(data)) {
    report_nonfatal_error("BacktraceNBestInitialize", "Couldn't clear backtrace NBEST structure for new sentence!\n");
    return 0;
  }
  data->answers_wanted = answers_wanted;
  data->answers_found = 0;
  data->best_score = kNBestNoBestScore;
  // The cap on open answers scales with the request: 10 wanted at a ratio of 2.5 keeps 25. A ratio
  // of 0 leaves max_answers_kept as it was.
  if (data->num_answers_ratio != 0.0f)
    data->max_answers_kept = static_cast<int>(static_cast<float>(answers_wanted) * data->num_answers_ratio);
  // The beam may come with either sign; -800 and 800 both give a width of 800.
  data->recognizer_beam = beam < 0 ? -beam : beam;
  // Recomputed for each sentence, because the word search narrows pruning_in_use while it runs.
  // The default below replaces only a configured threshold of 0; a recognizer beam of 0 is kept as
  // it is.
  data->pruning_in_use = data->use_recognizer_pruning ? data->recognizer_beam : data->pruning_threshold;
  if (data->use_pruning && !data->use_recognizer_pruning && data->pruning_in_use == 0) {
    report_warning("BacktraceNBestInitialize", "Using default pruning_threshold of %d\n",
                   kNBestDefaultPruningThreshold);
    data->pruning_in_use = kNBestDefaultPruningThreshold;
  }
  return 1;
}

// Index 5 of 3 answers is reported and gives the last one, index 2. An empty list gives null
// without a report, so the result needs a null check. The answer still belongs to the pool.
NBestAnswer *GetNBestAnswer(const std::vector<NBestAnswer *> &answers, int index) {
  const int count = static_cast<int>(answers.size());
  if (count == 0) return nullptr;
  if (index < 0) {
    report_nonfatal_error("GetNBestAnswer", "Answer index out of range (%d < 0)\n", index);
    index = 0;
  } else if (index >= count) {
    report_nonfatal_error("GetNBestAnswer", "Answer index out of range (%d >= %d)\n", index, count);
    index = count - 1;
  }
  return answers[static_cast<std::size_t>(index)];
}
