/*
 * Guards the search's calls and forwards them to the method table in the record, and makes and
 * frees that record. backtrace_initialize builds it and lets the configuration set up the method;
 * a sentence then runs from backtrace_init_sentence through the frame calls to
 * backtrace_end_sentence. The current frame kept in the record links these calls:
 * backtrace_init_frame stores it and update_backtrace reads it to decide whether an update is due.
 * A failed guard reports a nonfatal error, and functions with a result then answer 0 or null.
 */
#include "recognizer/backtrace/backtrace.h"

#include <cstring>

#include "recognizer/backtrace/backtrace_configuration.h"
#include "recognizer/backtrace/backtrace_host.h"
#include "recognizer/backtrace/enrollment.h"
#include "recognizer/results/partial_results.h"
#include "recognizer/results/result_list.h"
#include "utilities/memory.h"
#include "utilities/messages.h"

namespace {

constexpr char kAccount[] = "backtrace";
// The lowest score add_backtrace records: -400000000 itself still goes to the method, -400000001
// does not.
constexpr int kNoScore = -400000000;

// The checks every dispatcher makes first, under its own name.
bool Usable(const BACKTRACE *bt, const char *who) {
  if (bt == nullptr) {
    report_nonfatal_error(who, "called with no BT!\n");
    return false;
  }
  if (bt->method_data == nullptr) {
    report_nonfatal_error(who, "called with no internal BT method structure!\n");
    return false;
  }
  if (bt->methods == nullptr) {
    report_nonfatal_error(who, "called with no function pointer method structure!\n");
    return false;
  }
  return true;
}

// The checks and the slot: false (after the slot's message) when the slot is empty.
template <class Slot>
bool HasSlot(const BACKTRACE *bt, const char *who, Slot slot, const char *missing) {
  // Usable comes first, since reading the slot goes through the table pointer. The slot is a
  // pointer to member, so one template serves operations of different signatures.
  if (!Usable(bt, who)) return false;
  if (bt->methods->*slot == nullptr) {
    report_nonfatal_error(who, "%s", missing);
    return false;
  }
  return true;
}

// Closes the dump stream and frees what the record holds besides the method's data.
void FreeRecord(BACKTRACE *bt) {
  // The standard output belongs to the whole process and stays open. backtrace_free may have
  // closed the stream already; the null it leaves makes this step do nothing.
  if (bt->dump_stream != nullptr && bt->dump_stream != stdout) std::fclose(bt->dump_stream);
  bt->dump_stream = nullptr;
  // The size is worked out again from the name and matches the allocation in OpenDumpFile:
  // "stdout" gives 6 + 1 = 7 bytes.
  if (bt->dump_file_name != nullptr) FREEAndCheck(bt->dump_file_name, std::strlen(bt->dump_file_name) + 1, kAccount);
  bt->dump_file_name = nullptr;
  if (bt->methods != nullptr) FREEAndCheck(bt->methods, sizeof(BACKTRACE_METHODS), kAccount);
  bt->methods = nullptr;
  FREEAndCheck(bt, sizeof(BACKTRACE), kAccount);
}

}  // namespace

// The caller owns the result and ends it with backtrace_free. Fields not set here start at 0 or
// null from the zeroed memory, so phones, states and update_period are off unless the
// configuration turns them on.
BACKTRACE *backtrace_initialize(ResourcePoolClient *pool, PASS *pass, VoxiraConfig *config) {
  auto *bt = static_cast<BACKTRACE *>(CALLOC(1, sizeof(BACKTRACE), kAccount));
  bt->methods = static_cast<BACKTRACE_METHODS *>(CALLOC(1, sizeof(BACKTRACE_METHODS), kAccount));
  bt->pass = pass;
  bt->current_frame = -1;
  // These defaults must be in place before the configuration is read, which overwrites just the
  // ones it has a value for.
  bt->times = bt->start_times = bt->duration = 1;
  bt->types = bt->probs = bt->gprobs = 1;
  if (!BacktraceInitializeFromConfiguration(bt, pool, config)) {
    report_nonfatal_error("backtrace_initialize", "Failed to initialize backtrace from configuration.");
    // A refused configuration leaves no method data: only the record's own parts are freed.
    if (bt->method_data != nullptr) {
      backtrace_free(bt);
    } else {
      // Without method data backtrace_free would stop at its Usable check and leave the record
      // allocated.
      FreeRecord(bt);
    }
    return nullptr;
  }
  return bt;
}

void backtrace_set_host(BACKTRACE *bt, BacktraceHost *host) {
  if (bt != nullptr) bt->host = host;
}

void backtrace_set_nbest(BACKTRACE *bt, int nbest) {
  if (!Usable(bt, "backtrace_set_nbest")) return;
  // This works one way: nbest 0 leaves the period alone and does not restore one cleared before.
  // The warning comes first so that it shows the old period.
  if (nbest && bt->update_period != 0) {
    report_warning("backtrace_set_nbest", "Turning backtrace update (%d) OFF since pass is n-best!\n",
                   bt->update_period);
    bt->update_period = 0;
  }
}

int backtrace_tracing_phones(const BACKTRACE *bt) {
  if (bt == nullptr) {
    report_nonfatal_error("backtrace_tracing_phones", "NULL backtrace supplied!\n");
    return 0;
  }
  return bt->phones;
}

int backtrace_tracing_states(const BACKTRACE *bt) {
  if (bt == nullptr) {
    report_nonfatal_error("backtrace_tracing_states", "NULL backtrace supplied!\n");
    return 0;
  }
  return bt->states;
}

int backtrace_init_sentence(BACKTRACE *bt) {
  static const char kFunction[] = "backtrace_init_sentence";
  if (!Usable(bt, kFunction)) return 0;
  // Done before the slot check, so the frame reset and the enrollment call happen even when the
  // method has no init_sentence. The -1 also keeps update_backtrace idle until a later frame
  // starts.
  bt->current_frame = -1;
  EnrollmentInitSentence(bt);
  if (!HasSlot(bt, kFunction, &BACKTRACE_METHODS::init_sentence, "called with no init_sentence function!\n")) return 0;
  return bt->methods->init_sentence(bt);
}

int backtrace_init_frame(BACKTRACE *bt, int frame) {
  static const char kFunction[] = "backtrace_init_frame";
  if (!Usable(bt, kFunction)) return 0;
  bt->current_frame = frame;
  if (!HasSlot(bt, kFunction, &BACKTRACE_METHODS::init_frame, "called with no init_frame function!\n")) return 0;
  return bt->methods->init_frame(bt, frame);
}

int backtrace_end_frame(BACKTRACE *bt, int frame, BacktraceTag *best_tag, int *changed) {
  static const char kFunction[] = "backtrace_end_frame";
  int unused = 0;
  // A local takes the place of a missing out-parameter, and the flag is cleared before the checks
  // so that an early return reports no change.
  if (changed == nullptr) changed = &unused;
  *changed = 0;
  if (!HasSlot(bt, kFunction, &BACKTRACE_METHODS::end_frame, "called with no end_frame function!\n")) return 0;
  // A method that answers 0 ends the frame without a partial result.
  if (!bt->methods->end_frame(bt, frame)) return 0;
  return generate_partial_results(bt, frame, best_tag, changed);
}

int backtrace_end_sentence(BACKTRACE *bt, BacktraceTag *final_tag, RESULT_LIST *list) {
  static const char kFunction[] = "backtrace_end_sentence";
  if (!HasSlot(bt, kFunction, &BACKTRACE_METHODS::end_sentence, "called with no end_sentence function!\n")) return 0;
  // The method's own answer is dropped: a 1 from this function means that the operation was there
  // and ran. Enrollment gets the list only after the method has had it.
  bt->methods->end_sentence(bt, final_tag, list);
  ResultListSetWordCountOverride(list, 0);
  EnrollmentEndSentence(bt, list);
  return 1;
}

BacktraceTag *get_backtrace_initial_tag(BACKTRACE *bt) {
  if (!HasSlot(bt, "get_backtrace_initial_tag", &BACKTRACE_METHODS::get_initial_tag, "called with no get function!\n")) {
    return nullptr;
  }
  return bt->methods->get_initial_tag(bt);
}

void remove_backtrace(BACKTRACE *bt, BacktraceTag *tag) {
  if (!HasSlot(bt, "remove_backtrace", &BACKTRACE_METHODS::remove, "called with no remove function!\n")) return;
  bt->methods->remove(bt, tag);
}

BacktraceTag *add_backtrace(BACKTRACE *bt, BacktraceTag *previous, int frame, NODE *node, int type, int score,
                            int grammar_score, int extra) {
  if (!HasSlot(bt, "add_backtrace", &BACKTRACE_METHODS::add, "called with no add function!\n")) return nullptr;
  // Giving back the previous tag keeps the caller's chain unbroken, but the result is then not a
  // new tag.
  if (score < kNoScore) return previous;
  return bt->methods->add(bt, previous, frame, node, type, score, grammar_score, extra);
}

int update_backtrace(BACKTRACE *bt, BacktraceGetActiveTags get, BacktraceReleaseActiveTags release, void *search) {
  static const char kFunction[] = "update_backtrace";
  if (!HasSlot(bt, kFunction, &BACKTRACE_METHODS::update, "called with no update function!\n")) return 0;
  const int frame = bt->current_frame;
  // Two neighbouring frames of each period pass: with a period of 10, frames 10, 11, 20 and 21 go
  // on, while 0, 1 and 12 return. The zero test must precede the modulo, which would otherwise
  // divide by zero.
  if (frame <= 1 || bt->update_period == 0 || frame % bt->update_period > 1) return 0;
  int count = 0;
  // A missing getter is treated like a null array: an error, not an empty update, and release is
  // not called.
  BacktraceTag **tags = get != nullptr ? get(search, &count) : nullptr;
  if (tags == nullptr) {
    report_nonfatal_error(kFunction, "couldn't get active tags, frame %d\n", frame);
    return 0;
  }
  RESULT_LIST *partial = bt->partial_list;
  RESULT_LIST *temporary = nullptr;
  if (partial == nullptr) {
    partial = ResultListNew();
    if (bt->host != nullptr) {
      // The host owns the list from here on and the record keeps a borrowed pointer, so later
      // updates find it and skip this branch.
      bt->host->AdoptPartialResultList(partial);
      bt->partial_list = partial;
    } else {
      temporary = partial;
    }
    report_warning(kFunction, "no partial result list, making a temp one, won't work with API!\n");
    report_warning(kFunction, "THIS FIX IS TEMPORARY!!!!!!!!!!!!!\n");
  }
  bt->methods->update(bt, count, tags, partial);
  if (release != nullptr) release(search, count, tags);
  // Without a recognizer to own it, the list lives for this update only.
  if (temporary != nullptr) ResultListFree(temporary);
  return 1;
}

int backtrace_results(BACKTRACE *bt, BacktraceTag *tag, RESULT_LIST *list) {
  static const char kFunction[] = "backtrace_results";
  if (!HasSlot(bt, kFunction, &BACKTRACE_METHODS::results, "called with no backtrace function!\n")) return 0;
  // A null tag has no chain to trace and is refused before the list is touched.
  if (tag == nullptr) {
    report_nonfatal_error(kFunction, "called with a BAD_TAG!\n");
    return 0;
  }
  return bt->methods->results(bt, tag, list);
}

int backtrace_word_count(BACKTRACE *bt, BacktraceTag *tag) {
  if (!HasSlot(bt, "backtrace_word_count", &BACKTRACE_METHODS::word_count, "called with no word count function!\n")) {
    return 0;
  }
  return bt->methods->word_count(bt, tag);
}

BacktraceTag *backtrace_prev_tag(BACKTRACE *bt, BacktraceTag *tag) {
  if (!HasSlot(bt, "backtrace_prev_tag", &BACKTRACE_METHODS::prev_tag, "called with no prev_tag function!\n")) {
    return nullptr;
  }
  return bt->methods->prev_tag(bt, tag);
}

NODE *backtrace_node(BACKTRACE *bt, BacktraceTag *tag) {
  if (!HasSlot(bt, "backtrace_node", &BACKTRACE_METHODS::node, "called with no node function!\n")) return nullptr;
  return bt->methods->node(tag);
}

int backtrace_frame(BACKTRACE *bt, BacktraceTag *tag) {
  if (!HasSlot(bt, "backtrace_frame", &BACKTRACE_METHODS::frame, "called with no frame function!\n")) return 0;
  return bt->methods->frame(bt, tag);
}

int BacktraceShouldWeGabageCollectNow(BACKTRACE *bt) {
  if (!HasSlot(bt, "BacktraceGarbageCollectNow", &BACKTRACE_METHODS::should_garbage_collect,
               "called with now BacktraceGarbageCollectNow function\n")) {
    return 0;
  }
  return bt->methods->should_garbage_collect(bt);
}

void BacktraceMarkPreviousSet(BACKTRACE *bt, BacktraceTag **tags, int count) {
  if (!HasSlot(bt, "BacktraceMarkPreviousSet", &BACKTRACE_METHODS::mark_previous_set,
               "called with no BacktraceMarkPreviousSet function!\n")) {
    return;
  }
  bt->methods->mark_previous_set(bt, tags, count);
}

// All batches must have gone through BacktraceMarkPreviousSet by now, for a tag the marking did
// not reach is freed even if a hypothesis still points to it.
void BacktraceFreeUnusedTags(BACKTRACE *bt) {
  if (!HasSlot(bt, "BacktraceFreeUnusedTags", &BACKTRACE_METHODS::free_unused_tags,
               "called with no BacktraceFreeUnusedTags function!\n")) {
    return;
  }
  bt->methods->free_unused_tags(bt);
}

int backtrace_free(BACKTRACE *bt) {
  static const char kFunction[] = "backtrace_free";
  if (!Usable(bt, kFunction)) return 0;
  // Closed before the method's data go, and set to null so that FreeRecord does not close it a
  // second time.
  if (bt->dump_stream != nullptr && bt->dump_stream != stdout) std::fclose(bt->dump_stream);
  bt->dump_stream = nullptr;
  // The n-best data are freed here once they exist.
  EnrollmentFree(bt);
  int ok = 1;
  if (bt->methods->free == nullptr) {
    report_nonfatal_error(kFunction, "called with no method free function!\n");
  } else {
    // Must come before FreeRecord, which frees the table holding this pointer.
    ok = bt->methods->free(bt);
  }
  // The method has let go of its data even when it failed, so the record would only leak.
  FreeRecord(bt);
  return ok;
}
