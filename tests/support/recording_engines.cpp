#include "support/recording_engines.h"

#include <cstring>
#include <string>

#include "platform/times.h"
#include "recognizer/core/recognizer.h"
#include "recognizer/object/rec_object.h"
#include "recognizer/pass/pass.h"
#include "utilities/config.h"
#include "utilities/memory.h"

namespace mivra_test {
namespace {

// Stands behind RESULT_LIST pointers. It is allocated by list_new and freed by list_free,
// independently of the engine record.
struct FakeList {
  std::string answer;
  int prob = 0;
  int confidence = 0;
  std::vector<int> words;
};

// This cast holds only for pointers that came from `as`, since the engine types are mere labels
// for an EngineInstance here. Nothing may read such a pointer as a real engine.
template <typename T>
EngineInstance *of(T *engine) {
  return reinterpret_cast<EngineInstance *>(engine);
}
template <typename T>
T *as(EngineInstance *instance) {
  return reinterpret_cast<T *>(instance);
}
FakeList *list_of(RESULT_LIST *list) { return reinterpret_cast<FakeList *>(list); }

void log(EngineInstance *instance, const std::string &call) { instance->calls.push_back(call); }
// Numbered calls are logged as the name, a space and the number, for example "pp_init_frame 3";
// tests comparing log lines depend on this form.
void log(EngineInstance *instance, const char *call, int t) { instance->calls.push_back(std::string(call) + " " + std::to_string(t)); }

// The engines of the pass being built: every engine of one pass is the same record, made with
// the first one (the timing record).
thread_local EngineInstance *t_building = nullptr;

// `status` may be null, as it is for the backtrace, whose constructor has no way to report one;
// the null engine is then the only sign of failure.
bool fails(EngineInstance *instance, const char *engine, int *status) {
  if (instance->script.fail_creation != engine) return false;
  if (status != nullptr) *status = instance->script.creation_status;
  return true;
}

// Each engine's release logs; the last one deletes the shared record.
void release(EngineInstance *instance, const char *what) {
  log(instance, what);
  // The reference count is worked out from the log itself: "new " entries minus "free " entries.
  // If the phone engine fails after times, bt and pruning were made, three frees bring it to zero.
  // Clearing `calls` while engines are alive would upset the count, and no other log text may
  // start with these two prefixes.
  int remaining = 0;
  for (const std::string &call : instance->calls) {
    if (call.rfind("new ", 0) == 0) ++remaining;
    if (call.rfind("free ", 0) == 0) --remaining;
  }
  if (remaining == 0) {
    // A pass that fails before gp_new succeeds leaves t_building set, so it is cleared here to
    // avoid pointing at a deleted record.
    if (t_building == instance) t_building = nullptr;
    delete instance;
  }
}

RecTimes *times_new(int *status) {
  auto *instance = new EngineInstance();
  // The script and answers are copied now, so later changes to RecordingScript() reach only passes
  // created afterwards.
  instance->script = RecordingScript();
  instance->answers = instance->script.answers;
  if (fails(instance, "times", status)) {
    delete instance;
    return nullptr;
  }
  t_building = instance;
  log(instance, "new times");
  return as<RecTimes>(instance);
}

// Needs a record from times_new on the same thread, as t_building is used without a null check. A
// scripted failure is not logged, so it adds nothing to the count that release takes.
template <typename T>
T *create(const char *engine, int *status) {
  EngineInstance *instance = t_building;
  if (fails(instance, engine, status)) return nullptr;
  log(instance, std::string("new ") + engine);
  return as<T>(instance);
}

BACKTRACE *bt_new(ResourcePoolClient *, PASS *, VoxiraConfig *) { return create<BACKTRACE>("bt", nullptr); }
PRUNING_DATA *pruning_new(int *status) { return create<PRUNING_DATA>("pruning", status); }
PHONE_PROCESSOR *pp_new(ResourcePoolClient *, PASS *, VoxiraConfig *, int *status) {
  return create<PHONE_PROCESSOR>("pp", status);
}
GRAMMAR_PROCESSOR *gp_new(ResourcePoolClient *, PASS *, VoxiraConfig *config, int *status) {
  GRAMMAR_PROCESSOR *gp = create<GRAMMAR_PROCESSOR>("gp", status);
  if (gp == nullptr) return nullptr;
  EngineInstance *instance = of(gp);
  // The grammar engine is the last one built, so the record stops being the current one and the
  // next pass starts with its own times_new.
  t_building = nullptr;
  if (instance->script.check_package_variable) {
    // Compares the package the variable expands to during creation with the one in this pass's
    // configuration. A difference means creation saw another package's value; both strings are
    // kept in the record, and the global counter goes up.
    char *expanded = configuration_initialize("${VOXIRA_PACKAGE}");
    instance->expanded_package = expanded != nullptr ? expanded : "";
    FREE(expanded);
    char location[1024] = {};
    VoxiraConfigGetStringParameter(config, "package.Location", location, sizeof location);
    instance->configured_package = location;
    if (instance->expanded_package != instance->configured_package) ++PackageVariableMismatches();
  }
  return gp;
}

RESULT_LIST *list_new() { return reinterpret_cast<RESULT_LIST *>(new FakeList()); }
int list_free(RESULT_LIST *list) {
  delete list_of(list);
  return 1;
}

PassEngines make_table() {
  // Entries not assigned below stay null. The lambdas capture nothing, which lets them become
  // plain function pointers, so the state they need comes from the engine pointer or the result
  // list.
  PassEngines e{};
  e.times_new = times_new;
  e.times_free = [](RecTimes *t) { release(of(t), "free times"); };
  e.backtrace_initialize = bt_new;
  e.backtrace_free = [](BACKTRACE *bt) {
    release(of(bt), "free bt");
    return 1;
  };
  e.pruning_new = pruning_new;
  e.pruning_free = [](PRUNING_DATA *p) { release(of(p), "free pruning"); };
  e.pp_initialize = pp_new;
  e.pp_free = [](PHONE_PROCESSOR *pp) { release(of(pp), "free pp"); };
  e.gp_initialize = gp_new;
  e.gp_free = [](GRAMMAR_PROCESSOR *gp) { release(of(gp), "free gp"); };
  e.gp_nbest_flag = [](GRAMMAR_PROCESSOR *gp) { return of(gp)->script.nbest; };
  e.backtrace_set_nbest = [](BACKTRACE *bt, int flag) { log(of(bt), "bt_set_nbest", flag); };
  e.backtrace_set_host = [](BACKTRACE *bt, BacktraceHost *host) {
    log(of(bt), "bt_set_host");
    of(bt)->host = host;
  };
  e.gp_word_name_for_node = [](GRAMMAR_PROCESSOR *, const NODE *) { return "word"; };
  e.result_list_new = list_new;
  e.result_list_free = list_free;
  // The list is only borrowed: its pointer is kept for backtrace_end_frame to fill, and a null
  // list turns partial results off.
  e.result_list_set_partial = [](BACKTRACE *bt, RESULT_LIST *list, int period) {
    EngineInstance *instance = of(bt);
    log(instance, list != nullptr ? "set_partial" : "set_partial none", period);
    instance->partial_list = list;
    return 1;
  };

  // Resetting the sample count and the end flag makes frame availability start again from zero for
  // new audio.
  e.fe_reset = [](PHONE_PROCESSOR *pp) {
    EngineInstance *instance = of(pp);
    log(instance, "fe_reset");
    instance->samples_queued = 0;
    instance->end_of_data = false;
    return 1;
  };
  // The sample values are ignored; only their number matters, for frame_data_available.
  e.fe_add_samples = [](PHONE_PROCESSOR *pp, const short *, int count) {
    EngineInstance *instance = of(pp);
    log(instance, "fe_add_samples", count);
    instance->samples_queued += count;
    return 1;
  };
  e.fe_set_end_of_data = [](PHONE_PROCESSOR *pp) {
    log(of(pp), "fe_end_of_data");
    of(pp)->end_of_data = true;
  };
  e.vtn_set_end_of_data = [](PHONE_PROCESSOR *pp) { log(of(pp), "vtn_end_of_data"); };
  e.frame_data_available = [](PHONE_PROCESSOR *pp, int t) {
    EngineInstance *instance = of(pp);
    // Whole frames queued, less the lookahead until the end of data is signalled. With 160 samples
    // per frame, a lookahead of 2 and 800 samples queued, there are 5 frames, of which 0 to 2 are
    // available; after the end of data 3 and 4 are too. samples_per_frame must not be zero.
    long frames = instance->samples_queued / instance->script.samples_per_frame;
    if (!instance->end_of_data) frames -= instance->script.lookahead_frames;
    int available = t < frames ? 1 : 0;
    log(instance, available ? "data" : "no data", t);
    return available;
  };

  e.pruning_init_sentence = [](PRUNING_DATA *p, int beam, int, int, int, int, int, int, int) {
    log(of(p), "pruning_init_sentence", beam);
    return 1;
  };
  e.gp_init_sentence = [](GRAMMAR_PROCESSOR *gp, ResourcePoolClient *) {
    log(of(gp), "gp_init_sentence");
    return 1;
  };
  e.pp_init_sentence = [](PHONE_PROCESSOR *pp) {
    log(of(pp), "pp_init_sentence");
    return 1;
  };
  e.backtrace_init_sentence = [](BACKTRACE *bt) {
    log(of(bt), "bt_init_sentence");
    return 1;
  };
  // Succeeds only for names listed in the script; a null name is logged as "(null)" and refused.
  e.gp_set_grammar = [](GRAMMAR_PROCESSOR *gp, const char *name) {
    EngineInstance *instance = of(gp);
    log(instance, std::string("gp_set_grammar ") + (name != nullptr ? name : "(null)"));
    for (const std::string &known : instance->script.grammars)
      if (name != nullptr && known == name) return 1;
    return 0;
  };

  e.times_start_utterance = [](RecTimes *t) { log(of(t), "times_start"); };
  e.times_mark = [](RecTimes *t) { log(of(t), "times_mark"); };
  e.times_add_pp_time = [](RecTimes *t) { log(of(t), "times_pp"); };
  e.times_add_gp_time = [](RecTimes *t) { log(of(t), "times_gp"); };
  e.pruning_update = [](PRUNING_DATA *p) { log(of(p), "pruning_update"); };
  // The record's own address serves as the best tag, so backtrace_end_frame can check that the
  // pass handed it on unchanged.
  e.pruning_best_tag = [](PRUNING_DATA *p) { return reinterpret_cast<BacktraceTag *>(of(p)); };
  e.gp_init_frame = [](GRAMMAR_PROCESSOR *gp, int t) {
    log(of(gp), "gp_init_frame", t);
    // Counts frames begun, which sets the rhythm of partial results in backtrace_end_frame; this
    // call must therefore come before that one in each step.
    ++of(gp)->steps_started;
    return 1;
  };
  e.pp_init_frame = [](PHONE_PROCESSOR *pp, int t) {
    log(of(pp), "pp_init_frame", t);
    return 1;
  };
  e.backtrace_init_frame = [](BACKTRACE *bt, int t) {
    log(of(bt), "bt_init_frame", t);
    return 1;
  };
  e.pp_process_frame = [](PHONE_PROCESSOR *pp, int t) {
    log(of(pp), "pp_process_frame", t);
    return 1;
  };
  e.gp_process_frame = [](GRAMMAR_PROCESSOR *gp, int t) {
    EngineInstance *instance = of(gp);
    log(instance, "gp_process_frame", t);
    // Spins on the monotonic clock rather than sleeping, so a scripted step takes at least
    // step_seconds and uses processor time throughout.
    if (instance->script.step_seconds > 0) {
      double until = platform_monotonic_seconds() + instance->script.step_seconds;
      while (platform_monotonic_seconds() < until) {
      }
    }
    // Returns failure at the one scripted frame number, after the call has been logged and any
    // delay spent.
    return t == instance->script.fail_gp_process_at ? 0 : 1;
  };
  e.pp_end_frame = [](PHONE_PROCESSOR *pp, int t) {
    log(of(pp), "pp_end_frame", t);
    return 1;
  };
  e.gp_end_frame = [](GRAMMAR_PROCESSOR *gp) {
    log(of(gp), "gp_end_frame");
    return 1;
  };
  e.backtrace_end_frame = [](BACKTRACE *bt, int t, BacktraceTag *best, int *changed) {
    EngineInstance *instance = of(bt);
    log(instance, "bt_end_frame", t);
    *changed = 0;
    // A partial appears when the period is positive, the tag is the one from pruning_best_tag, a
    // list is set and the step count is a multiple of the period. With partial_every 3 that is
    // after steps 3, 6, 9 and so on. Its score is -t, which lets a test tell at which frame it was
    // made.
    int every = instance->script.partial_every;
    if (every > 0 && best == reinterpret_cast<BacktraceTag *>(instance) && instance->steps_started % every == 0 &&
        instance->partial_list != nullptr) {
      FakeList *partial = list_of(static_cast<RESULT_LIST *>(instance->partial_list));
      partial->answer = instance->script.partial_text;
      partial->prob = -t;
      partial->confidence = 50;
      partial->words = {50};
      *changed = 1;
    }
    return 1;
  };

  e.result_list_answer = [](RESULT_LIST *list) { return list_of(list)->answer.c_str(); };
  e.result_list_total_prob = [](RESULT_LIST *list) { return list_of(list)->prob; };
  e.result_list_set_total_prob = [](RESULT_LIST *list, int score) { list_of(list)->prob = score; };
  e.result_list_confidence = [](RESULT_LIST *list) { return list_of(list)->confidence; };
  e.result_list_set_confidence = [](RESULT_LIST *list, int value) { list_of(list)->confidence = value; };
  // Copies at most `capacity` values and returns how many were copied, which can be fewer than the
  // list holds.
  e.result_list_get_word_confidences = [](RESULT_LIST *list, int capacity, int *values) {
    FakeList *fake = list_of(list);
    int n = 0;
    for (; n < capacity && n < static_cast<int>(fake->words.size()); ++n) values[n] = fake->words[static_cast<std::size_t>(n)];
    return n;
  };
  // A count of zero or less empties the stored confidences and returns 0.
  e.result_list_set_word_confidences = [](RESULT_LIST *list, int count, const int *values) {
    list_of(list)->words.assign(values, values + (count > 0 ? count : 0));
    return count > 0 ? 1 : 0;
  };

  e.gp_end_sentence = [](GRAMMAR_PROCESSOR *gp, ResourcePoolClient *, BacktraceTag **best, int *score) {
    log(of(gp), "gp_end_sentence");
    *best = reinterpret_cast<BacktraceTag *>(of(gp));
    *score = of(gp)->script.final_score;
    return 1;
  };
  e.backtrace_end_sentence = [](BACKTRACE *bt, BacktraceTag *, RESULT_LIST *) {
    log(of(bt), "bt_end_sentence");
    return 1;
  };
  // Logs the word count passed in before overwriting it with 2. The caller's array needs room for
  // two values; the fixed results 61, 62 and 60 differ, so word and answer confidences cannot be
  // mixed up unnoticed.
  e.compute_confidence = [](GRAMMAR_PROCESSOR *gp, RESULT_LIST *, int *words, int *confidences) {
    log(of(gp), "compute_confidence", *words);
    *words = 2;
    confidences[0] = 61;
    confidences[1] = 62;
    return 60;
  };
  e.fill_posteriors = [](GRAMMAR_PROCESSOR *gp, RESULT_LIST *, int) {
    log(of(gp), "fill_posteriors");
    return 1;
  };
  e.backtrace_dump = [](BACKTRACE *bt, RESULT_LIST *) { log(of(bt), "bt_dump"); };
  e.result_list_to_segmentation = [](GRAMMAR_PROCESSOR *gp, RESULT_LIST *, int, int) -> SegmentInfo * {
    log(of(gp), "to_segmentation");
    return nullptr;
  };
  e.gp_release_ppr_scratch = [](GRAMMAR_PROCESSOR *gp) { log(of(gp), "release_ppr"); };
  e.times_end_utterance = [](RecTimes *t) { log(of(t), "times_end"); };
  e.times_accumulate = [](RecTimes *t, int frames) { log(of(t), "times_accumulate", frames); };
  e.times_print_current = [](RecTimes *t, int frames) { log(of(t), "times_current", frames); };
  e.times_print_total = [](RecTimes *t) { log(of(t), "times_total"); };
  // snprintf cuts a hypothesis that does not fit: with a size of 4, "seven" becomes "sev" and the
  // terminator.
  e.convert_results_to_string = [](BACKTRACE *bt, RESULT_LIST *, char *buffer, int size) {
    std::snprintf(buffer, static_cast<std::size_t>(size), "%s", of(bt)->script.hypothesis.c_str());
    return buffer;
  };
  e.gp_print_statistics = [](GRAMMAR_PROCESSOR *gp) { log(of(gp), "gp_statistics"); };
  e.pp_end_sentence = [](PHONE_PROCESSOR *pp, RecResult *) {
    log(of(pp), "pp_end_sentence");
    return 1;
  };

  e.gp_num_answers = [](GRAMMAR_PROCESSOR *gp) { return static_cast<int>(of(gp)->answers.size()); };
  // The returned pointer leads into the record's own string, so it lasts only while that answer
  // does. An index out of range gives null here, whereas the probability and confidence getters
  // use at(), which throws.
  e.gp_answer_text = [](GRAMMAR_PROCESSOR *gp, int i) -> char * {
    auto &answers = of(gp)->answers;
    if (i < 0 || i >= static_cast<int>(answers.size())) return nullptr;
    return answers[static_cast<std::size_t>(i)].text.data();
  };
  e.gp_answer_prob = [](GRAMMAR_PROCESSOR *gp, int i, int *value) {
    *value = of(gp)->answers.at(static_cast<std::size_t>(i)).prob;
    return 1;
  };
  e.gp_answer_confidence = [](GRAMMAR_PROCESSOR *gp, int i, int *value) {
    *value = of(gp)->answers.at(static_cast<std::size_t>(i)).confidence;
    return 1;
  };
  // An index past the last answer counts as an answer with no words instead of an error.
  e.gp_answer_num_words = [](GRAMMAR_PROCESSOR *gp, int i, int *count) {
    auto &answers = of(gp)->answers;
    *count = i < static_cast<int>(answers.size())
                 ? static_cast<int>(answers[static_cast<std::size_t>(i)].word_confidences.size())
                 : 0;
    return 1;
  };
  e.gp_answer_word_confidences = [](GRAMMAR_PROCESSOR *gp, int i, int count, int *values) {
    const auto &words = of(gp)->answers.at(static_cast<std::size_t>(i)).word_confidences;
    for (int w = 0; w < count && w < static_cast<int>(words.size()); ++w) values[w] = words[static_cast<std::size_t>(w)];
    return 1;
  };
  e.gp_change_num_nbest = [](GRAMMAR_PROCESSOR *gp, int n) { log(of(gp), "gp_change_num_nbest", n); };

  e.consistency_status = [](BACKTRACE *, int *value) {
    *value = 0;
    return 1;
  };
  e.clash_status = [](BACKTRACE *, int *value) {
    *value = -1;
    return 1;
  };
  // Pronunciations are appended, so repeated calls add up in the record; a null entry is kept as
  // "(null)" to hold its place.
  e.set_consistency_prons = [](BACKTRACE *bt, const char *const *prons, int count) {
    for (int i = 0; i < count; ++i) of(bt)->consistency_prons.push_back(prons[i] != nullptr ? prons[i] : "(null)");
    return 1;
  };
  e.set_clash_prons = [](BACKTRACE *, const char *const *, int) { return 0; };

  e.pp_inventory = [](PHONE_PROCESSOR *) -> Vocabulary * { return nullptr; };
  e.gp_pause_phones = [](GRAMMAR_PROCESSOR *) -> PausePhones * { return nullptr; };
  // The log line carries the label, the replace flag and whether a compiled grammar came along, as
  // in "gp_update city 1 compiled".
  e.gp_update_dynamic_grammar = [](GRAMMAR_PROCESSOR *gp, ResourcePoolClient *, Nodes *compiled, const char *label,
                                   int replace) {
    log(of(gp), std::string("gp_update ") + (label != nullptr ? label : "(null)") + " " + std::to_string(replace) +
                    (compiled != nullptr ? " compiled" : " none"));
    return 1;
  };
  e.pp_set_reject_weight = [](PHONE_PROCESSOR *pp, int weight) { log(of(pp), "pp_reject_weight", weight); };
  return e;
}

}  // namespace

// The table is built on first use and lives until the program ends, so passes may keep the
// pointer.
const PassEngines *RecordingEngines() {
  static const PassEngines table = make_table();
  return &table;
}

// One script serves all threads without a lock, so set it before passes are created and not while
// other threads create them.
EngineScript &RecordingScript() {
  static EngineScript script;
  return script;
}

// Atomic because recognizers created on several threads may add to the count at once.
std::atomic<int> &PackageVariableMismatches() {
  static std::atomic<int> count{0};
  return count;
}

// The grammar engine pointer is the shared record, so it gives access to the whole log. The result
// is borrowed and becomes invalid once the object's last engine is released.
EngineInstance *EnginesOf(RecObject *object) {
  if (object == nullptr || object->recognizer == nullptr || object->recognizer->pass == nullptr) return nullptr;
  return reinterpret_cast<EngineInstance *>(object->recognizer->pass->gp);
}

// Constructing the guard puts the script back to its defaults, so a test must set its script after
// this point, and before creating a recognizer.
RecordingEnginesGuard::RecordingEnginesGuard() {
  RecordingScript() = EngineScript();
  PackageVariableMismatches() = 0;
  PassInstallEngines(RecordingEngines());
}

RecordingEnginesGuard::~RecordingEnginesGuard() { PassInstallEngines(nullptr); }

}  // namespace mivra_test
