// Fuzz target of node-array preparation: the input is read as a node-array file, every array is
// prepared for the search against a fixed small set of phonetic models and analysed for word
// boundaries. Whatever the file holds, preparation refuses it or leaves a network the search can
// walk; it never hangs. The search then walks it: a first pass built over the file with each
// search method decodes 20 frames of scores made up from the input, or refuses the file.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "front-end/models/phonetic_models.h"
#include "front-end/scoring/obs.h"
#include "front-end/scoring/obs_base.h"
#include "lexicon/dictionary/vocabulary.h"
#include "lexicon/networks/constraint_bitarrays.h"
#include "lexicon/networks/node_array_file.h"
#include "lexicon/networks/nodes.h"
#include "lexicon/networks/pfsg.h"
#include "lexicon/networks/symbol_table.h"
#include "recognizer/backtrace/backtrace.h"
#include "recognizer/backtrace/backtrace_host.h"
#include "recognizer/grammar/gp_method.h"
#include "recognizer/grammar/gp_record.h"
#include "recognizer/grammar/grammar_processor.h"
#include "recognizer/grammar/node_preparation.h"
#include "recognizer/phone/phone_processor.h"
#include "recognizer/pruning/pruning_data.h"
#include "recognizer/results/result_list.h"
#include "recognizer/search/after_the_fact.h"
#include "recognizer/search/frame_step.h"
#include "recognizer/search/method_fast.h"
#include "recognizer/search/method_nbest.h"
#include "recognizer/search/method_standard.h"
#include "recognizer/search/method_unflattened.h"
#include "support/config_records.h"
#include "utilities/config.h"
#include "utilities/memory.h"
#include "utilities/messages.h"
#include "utilities/resource_pool.h"

namespace {

// Each input goes into one in-memory file that is read by path several times: first into a node
// set whose arrays are prepared directly, then by every Pass that decodes over it. The node set's
// word symbols also supply the language model file, so that file is written before the set is
// deleted. The phonetic models and the file names last for the whole process, while the decoding
// pool belongs to one input. Scores come from MadeUpScorer, whose static seed and inventory have
// to be set before a Pass decodes.
std::string MemoryFile(const char *name) {
  // The descriptor is left open on purpose: the /proc/self/fd path names the file only as long as
  // the descriptor exists.
  const int fd = memfd_create(name, 0);
  return "/proc/self/fd/" + std::to_string(fd);
}

// The phones of the shipped packages with three-state models, and one model of each other class.
struct Models {
  Models() {
    const char *phones[] = {"-",  "aa", "ae", "ah", "ao", "aw", "ax", "ay", "b", "d",  "eh", "er", "ey",
                            "f",  "g",  "hh", "ih", "iy", "k",  "l",  "m",  "n", "ow", "p",  "r",  "s",
                            "t",  "th", "uw", "v",  "w",  "y",  "z",  "m-a"};
    // The header states the number of models that follow: the 34 phones of the table plus the two
    // appended after the loop, 36 in all. A model added by hand below needs this sum changed too.
    std::string text = "PhoneticModels " + std::to_string(sizeof phones / sizeof *phones + 2) + "\n";
    inventory = VocabularyCreate(64);
    // The text and the vocabulary grow together, so every model in the file has its name in the
    // inventory.
    for (const char *phone : phones) {
      text += std::string(phone) + " 3 5  0 1 2  0 0 1 1 2  0 1 1 2 2  -1 -1 -1 -1 -1  -1\n";
      VocabularyAddWord(inventory, phone);
    }
    text += "m-b 2 3  3 4  0 0 1  0 1 1  -1 -2048 -1025  -1\n";
    text += "m-c 4 4  5 6 7 8  0 1 2 3  1 2 3 4  -1 -1 -1 -1  -1\n";
    VocabularyAddWord(inventory, "m-b");
    VocabularyAddWord(inventory, "m-c");
    path = MemoryFile("phonetic-models");
    std::FILE *file = std::fopen(path.c_str(), "wb");
    std::fputs(text.c_str(), file);
    std::fclose(file);
    setup.models_file = path.c_str();
    setup.inventory = inventory;
    // A failure here lies in the fixed text above and not in the input, so the run stops instead
    // of going on without models.
    if (!InitializePhoneticModels(&client, &setup, 0)) std::abort();
  }
  // Kept after loading because every Pass names this file again in its configuration records.
  std::string path;
  Vocabulary *inventory;
  PhoneticModelsSetup setup;
  ResourcePool pool;
  // Members are built before the constructor body runs, so the loading above can already use this
  // client and the pool it points to.
  ResourcePoolClient client{&pool};
};

}  // namespace

// Scores in [-40, 0] for every (distribution, frame), made up from a seed taken from the input;
// every distribution name is found.
class MadeUpScorer : public ObsBase {
 public:
  static constexpr int kMaxDistributions = 256;
  explicit MadeUpScorer(ResourcePoolClient *pool) : ObsBase(pool) {
    // One place for each cache_id that ObsFindDist can give out, 0 to 255; raising the limit
    // raises both together.
    score_cache.Resize(kMaxDistributions);
    score_cache.Reset();
  }
  // The score depends only on the seed, the distribution's id and the frame, so a repeated
  // question gets the same answer and an input replays exactly. The last argument is ignored. The
  // unsigned arithmetic may overflow, and wraps when it does.
  ScaledLogProb Eval(const ObsDistribution *d, int frame, int) override {
    std::uint32_t h = seed * 2654435761u ^ static_cast<std::uint32_t>(d->cache_id) * 40503u ^
                      static_cast<std::uint32_t>(frame) * 97u;
    // The shifts fold high bits into the low ones, so that the remainder below depends on the
    // whole word.
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    // The remainder is 0 to 40 before the sign is turned: h = 83 gives 83 % 41 = 1 and a score of
    // -1.
    return -static_cast<ScaledLogProb>(h % 41);
  }
  char *ObsName(const char *name) override { return STRDUP(name); }
  // A name asked for again gives the same object and so the same id and scores. Only a new name
  // uses up an id, and the 257th different name gets null.
  ObsDistribution *ObsFindDist(const char *name) override {
    for (auto &[known, d] : distributions_)
      if (known == name) return d.get();
    if (distributions_.size() >= kMaxDistributions) return nullptr;
    auto d = std::make_unique<ObsDistribution>();
    // The size is read before the entry is added, so ids run 0, 1, 2 without gaps and index the
    // score cache directly.
    d->cache_id = static_cast<int>(distributions_.size());
    // The vector owns the objects through pointers, so a distribution handed out earlier stays
    // where it is when the vector grows.
    distributions_.emplace_back(name, std::move(d));
    return distributions_.back().second.get();
  }
  Vocabulary *GetInventory() override { return inventory; }
  void Load(const char *, const char *, Vocabulary **out) override { *out = inventory; }
  void InitSentence() override { score_cache.Reset(); }
  void InitFrame(int) override {}
  void EndFrame() override {}
  void EndSentence(RecResult *) override {}
  void ResetObsDistCache() override { score_cache.Reset(); }

  // These are static because scorers are made through BuildMadeUp, whose arguments have no place
  // for them. A change of seed therefore applies to every scorer alive at that time.
  static inline std::uint32_t seed = 0;
  static inline Vocabulary *inventory = nullptr;

 private:
  std::vector<std::pair<std::string, std::unique_ptr<ObsDistribution>>> distributions_;
};

// The configuration and both names are ignored, and every scorer shares the one inventory of the
// fixed models. The scorer is handed over as a plain pointer that nothing here keeps.
ObsBase *BuildMadeUp(ResourcePoolClient *pool, VoxiraConfig *, const char *, const char *, Vocabulary **inventory) {
  *inventory = MadeUpScorer::inventory;
  return new MadeUpScorer(pool);
}

// A language model over the words of the file (the after-the-fact method refuses a grammar with a
// word its model lacks): every word a unigram, one bigram from the sentence start.
std::string LanguageModel(SYMBOL_TABLE *words) {
  // The sentence start is itself a unigram, so the count begins at 1 and not at 0.
  std::string unigrams = "-99 <s> 0\n", first;
  int count = 1;
  const int symbols = words != nullptr ? get_num_symbols(words) : 0;
  // Symbols are numbered from 1. The count includes the sentence start, so at most 1999 words of
  // the file are taken.
  for (int i = 1; i <= symbols && count < 2000; ++i) {
    const char *text = get_symbol_name(words, i);
    const std::string name = text != nullptr ? text : "";
    // A name with white space in it would break the fields of its line, and a second "<s>" would
    // repeat the entry already written. Skipped names are not counted, which keeps the count equal
    // to the lines written.
    if (name.empty() || name == "<s>" || name.find_first_of(" \t\n\r") != std::string::npos) continue;
    // The values cycle with the symbol number: symbols 1, 2 and 3 get -2.0, -3.0 and -1.0.
    unigrams += "-" + std::to_string(1 + i % 3) + ".0 " + name + " 0\n";
    if (first.empty()) first = name;
    ++count;
  }
  // With no usable word the bigram becomes "<s> <s>", so the promised single bigram is still
  // there.
  if (first.empty()) first = "<s>";
  // The two counts in the header must agree with the unigram lines: the words "boston" and
  // "please" give three lines with the sentence start, hence nwtoken=3 and ngram 1=3.
  return "first line\nnwtoken=" + std::to_string(count) + " unk.cnt=1\n\\data\\\n\\data\\\nngram 1=" +
         std::to_string(count) + "\nngram 2=1\n\\1-grams:\n" + unigrams + "\\2-grams:\n-0.5 <s> " + first + " 0\n";
}

// A first pass of the real engines over the node-array file, decoding with one search method.
class Pass : public BacktraceHost {
 public:
  // The flag is tested first, so the grammar processor is asked for a name only when the node
  // lacks that bit.
  const char *WordOfNode(const NODE *node) const override {
    if ((node->flags & 0x1) != 0) return "NULL";
    return gp_word_name_for_node(gp, node);
  }
  // The list becomes this object's to dispose of, and as nothing here reads partial results it is
  // freed at once.
  void AdoptPartialResultList(RESULT_LIST *list) override { ResultListFree(list); }

  Pass(ResourcePoolClient *client, const std::string &models, const std::string &grammar,
       const mivra_test::ConfigRecords &method)
      : client_(client) {
    mivra_test::ConfigRecords records = {{"mp.Version", "3"},
                                         {"obs.ObservationMethod", "mixt"},
                                         {"rec.pass1.pp.Distributions", "dists"},
                                         {"rec.pass1.pp.Models", models.c_str()},
                                         {"rec.pass1.pp.Inventory", "inventory"},
                                         {"rec.pass1.pp.Method", "standard"},
                                         {"rec.pass1.gp.NodeArray", grammar.c_str()},
                                         {"rec.pass1.bt.Method", "simple"},
                                         {"rec.GenConfidence", "FALSE"},
                                         {"rec.ConsistencyThreshold", "999999"},
                                         {"rec.EnrollCount", "0"},
                                         {"rec.EnrollOffset", "0"},
                                         {"rec.CCTestVersion", "0"},
                                         {"rec.ClashThreshold", "0"},
                                         {"rec.ConsistencyNorm", "0"}};
    // The records above leave out the grammar method and the n-best settings, so what is appended
    // here repeats none of their names.
    records.insert(records.end(), method.begin(), method.end());
    mivra_test::ConfigPtr config = mivra_test::MakeConfig(records);
    int status = 0;
    pruning = PruningDataNew(&status);
    bt = backtrace_initialize(client, nullptr, config.get());
    // An early return leaves gp null. Decode then does nothing, and the destructor frees just the
    // parts that were made.
    if (bt == nullptr || pruning == nullptr) return;
    // The order of construction follows the links: the phone processor needs the backtrace and the
    // pruning data, and the grammar processor needs all three.
    backtrace_set_host(bt, this);
    PpPassLink pp_link;
    pp_link.backtrace = bt;
    pp_link.pruning = pruning;
    pp_link.backtrace_states = backtrace_tracing_states(bt);
    pp = PpInitialize(client, &pp_link, config.get(), &status);
    if (pp == nullptr) return;
    link.phone_processor = pp;
    link.backtrace = bt;
    link.pruning = pruning;
    link.phone_backtrace = backtrace_tracing_phones(bt);
    link.backtrace_states = backtrace_tracing_states(bt);
    // The name comes from the models the phone processor has loaded, so this can be filled in only
    // after pp exists.
    link.phonetic_models_resource = pp->models->resource_name.c_str();
    link.pass = bt;
    // The callback casts its argument back to a BACKTRACE, which matches the bt stored as the pass
    // on the line before.
    link.initial_tag = [](void *b) -> HypTag { return get_backtrace_initial_tag(static_cast<BACKTRACE *>(b)); };
    gp = GpInitialize(client, &link, config.get(), &status);
    // The phone processor was built before there was a grammar processor, so this second half of
    // the link is closed last.
    if (gp != nullptr) PpSetGrammarProcessor(pp, gp);
  }
  ~Pass() override {
    // The parts are freed in the reverse of the order they were built in, so none goes while a
    // part that was linked to it remains.
    if (gp != nullptr) gp_free(gp);
    if (pp != nullptr) PpFree(pp);
    if (bt != nullptr) backtrace_free(bt);
    if (pruning != nullptr) PruningDataFree(pruning);
  }
  // The backtrace holds this object's address as its host, and a copy would free the same four
  // parts a second time.
  Pass(const Pass &) = delete;
  Pass &operator=(const Pass &) = delete;

  // Frames 1, 3, ... 39 as the pass steps them (20 steps), then the sentence's end; a step that
  // fails ends the utterance there.
  void Decode(int beam) {
    if (gp == nullptr) return;
    pruning_init_sentence(pruning, beam, 0, 0, 0, 0, 0, 0, 0);
    // All three must start the sentence before a frame is stepped; the first that refuses ends the
    // decode.
    if (!GpInitSentence(gp, client_) || !PpInitSentence(pp) || !backtrace_init_sentence(bt)) return;
    for (int t = 1; t < 40; t += 2) {
      PruningUpdate(pruning);
      if (!gp_init_frame(gp, t) || !pp_init_frame(pp, t) || !backtrace_init_frame(bt, t)) return;
      // The phone processor goes before the grammar processor in every stage of the frame, and the
      // backtrace closes the frame with the best tag found after both have ended it.
      if (!pp_process_frame(pp, t) || !gp_process_frame(gp, t)) return;
      if (!pp_end_frame(pp, t) || !gp_end_frame(gp)) return;
      int changed = 0;
      if (backtrace_end_frame(bt, t, static_cast<BacktraceTag *>(PruningGetBestTag(pruning)), &changed) == 0) return;
    }
    HypTag tag = nullptr;
    std::int32_t score = 0;
    if (!GpEndSentence(gp, client_, &tag, &score)) return;
    RESULT_LIST *list = ResultListNew();
    backtrace_end_sentence(bt, static_cast<BacktraceTag *>(tag), list);
    ResultListFree(list);
  }

 private:
  ResourcePoolClient *client_;
  // A member and not a local like pp_link, so it lives as long as the grammar processor that was
  // given its address.
  GpPassLink link;
  PRUNING_DATA *pruning = nullptr;
  BACKTRACE *bt = nullptr;
  PHONE_PROCESSOR *pp = nullptr;
  GRAMMAR_PROCESSOR *gp = nullptr;
};

// Opening with "wb" empties the file first, so a shorter text leaves nothing of an earlier input's
// behind.
void WriteFile(const std::string &path, const std::string &text) {
  std::FILE *file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return;
  std::fputs(text.c_str(), file);
  std::fclose(file);
}

// Decodes over the file with each search method, a wide and a narrow beam by turns.
void DecodeWithEveryMethod(Models *models, const std::string &grammar, const std::string &language_model,
                           const std::uint8_t *data, std::size_t size) {
  // The installers and the builder are registered once per process, and before the first Pass,
  // which looks its methods up by the names in its records.
  static const bool installed = [models] {
    GpSetMethodInstaller("fast", GpInitializeMethodFast);
    GpSetMethodInstaller("standard", GpInitializeMethodStandard);
    GpSetMethodInstaller("n-best", GpInitializeMethodNBest);
    GpSetMethodInstaller("after-the-fact", GpInitializeMethodAtf);
    GpSetMethodInstaller("unflattened", GpInitializeMethodUnflattened);
    ObsSetScorerBuilder("mixt", BuildMadeUp);
    MadeUpScorer::inventory = models->inventory;
    return true;
  }();
  (void)installed;
  // An FNV-1a hash of the whole input, so one changed byte changes the scores too. An empty input
  // keeps the starting value, which is odd and so selects the wide beam below.
  std::uint32_t seed = 2166136261u;
  for (std::size_t i = 0; i < size; ++i) seed = (seed ^ data[i]) * 16777619u;
  MadeUpScorer::seed = seed;
  const mivra_test::ConfigRecords methods[] = {
      {{"rec.pass1.gp.Method", "fast"}},
      {{"rec.pass1.gp.Method", "standard"}},
      {{"rec.pass1.gp.Method", "standard"}, {"rec.pass1.gp.IgnoreConstraints", "1"}},
      {{"rec.DoNBest", "TRUE"}, {"rec.QuickNBest", "FALSE"}, {"rec.NumNBest", "5"}},
      {{"rec.DoNBest", "TRUE"}, {"rec.QuickNBest", "TRUE"}, {"rec.NumNBest", "5"}},
      {{"rec.pass1.gp.Method", "after-the-fact"}, {"rec.pass1.gp.LM", language_model.c_str()}, {"rec.GrammarWeight", "5"}},
      {{"rec.pass1.gp.Method", "unflattened"}},
      {{"rec.pass1.gp.Method", "unflattened"}, {"rec.DoNBest", "TRUE"}, {"rec.QuickNBest", "TRUE"}, {"rec.NumNBest", "5"}},
  };
  // A pool of this input's own: a pool shares what it loaded by file name, and every input comes
  // under the same name.
  ResourcePool pool;
  // Declared after the pool, so it is destroyed before it; each Pass ends inside the loop, before
  // either.
  ResourcePoolClient client{&pool};
  for (const mivra_test::ConfigRecords &method : methods) {
    Pass pass(&client, models->path, grammar, method);
    pass.Decode((seed & 1) != 0 ? 5000 : 200);
  }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const bool quiet = (set_message_level(0), true);
  (void)quiet;
  static Models *models = new Models();
  static const std::string input = MemoryFile("node-array-file");
  std::FILE *file = std::fopen(input.c_str(), "wb");
  if (file == nullptr) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  PFSG_CONTROL *control = PfsgControlCreate();
  StaticNodes *set = NewStaticNodesFromFile(control, input.c_str());
  static const std::string language_model = MemoryFile("language-model");
  // This also runs for a set that is not valid, because the passes below try the file in either
  // case.
  if (set != nullptr) WriteFile(language_model, LanguageModel(set->word_symbols));
  if (set != nullptr && set->valid) {
    GRAMMAR_PROCESSOR gp{};
    gp.pass.phonetic_models_resource = models->setup.resource_name.c_str();
    // A shared set has only its first array prepared: five arrays give 1 when shared and 5 when
    // not, and none gives 0.
    const int count = set->shared ? (set->num_arrays > 0 ? 1 : 0) : set->num_arrays;
    for (int i = 0; i < count; ++i) {
      if (set->arrays[i] != nullptr) GpPrepareNodeArrayForRecognition(&models->client, &gp, set, i, 1);
    }
  }
  if (set != nullptr) {
    PfsgFreeConstraintsBitarrays(set->constraints);
    // Cleared so that the set's destructor does not meet a pointer to memory already freed.
    set->constraints = nullptr;
    delete set;
  }
  PfsgControlFree(control);
  if (set != nullptr) DecodeWithEveryMethod(models, input, language_model, data, size);
  return 0;
}
