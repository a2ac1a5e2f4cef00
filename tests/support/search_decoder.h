#pragma once
// A first pass put together from its real engines (phone processor over a scripted scorer,
// grammar processor with the fast method unless the test or the settings name another, simple
// backtrace, pruning data) over a node-array file written by the test, driven step by step as the pass
// drives it.

#include <optional>
#include <string>
#include <vector>

#include "lexicon/dictionary/vocabulary.h"
#include "node-array-writer/node_array_writer.h"
#include "recognizer/backtrace/backtrace.h"
#include "recognizer/backtrace/backtrace_host.h"
#include "recognizer/grammar/active_hyp_list.h"
#include "recognizer/grammar/gp_method.h"
#include "recognizer/grammar/gp_record.h"
#include "recognizer/grammar/grammar_processor.h"
#include "recognizer/phone/phone_processor.h"
#include "recognizer/pruning/pruning_data.h"
#include "recognizer/results/result_list.h"
#include "recognizer/search/frame_step.h"
#include "recognizer/search/method_fast.h"
#include "recognizer/search/method_nbest.h"
#include "recognizer/search/method_standard.h"
#include "recognizer/search/method_unflattened.h"
#include "support/backtraces.h"
#include "support/capture.h"
#include "support/config_records.h"
#include "support/scripted_scorer.h"
#include "support/temp_dir.h"
#include "utilities/messages.h"
#include "utilities/resource_pool.h"

namespace search_test {

namespace w = nawriter;

// A three-state model per name: "m-<name>" with distributions "m-<name>-0" to "-2".
inline std::string ModelsFile(const std::vector<std::string> &words) {
  std::string text = "PhoneticModels " + std::to_string(words.size()) + "\n";
  int d = 0;
  for (const std::string &word : words) {
    text += "m-" + word + " 3 5  " + std::to_string(d) + " " + std::to_string(d + 1) + " " + std::to_string(d + 2) +
            "  0 0 1 1 2  0 1 1 2 2  -1024 -1024 -1024 -1024 -1024  -1024\n";
    d += 3;
  }
  return text;
}

inline w::Node Word(const std::string &word, std::vector<w::Successor> succs) {
  w::Node n;
  n.word = word;
  n.model = "m-" + word;
  n.flags = w::kWordInitial | w::kWordFinal;
  n.succs = std::move(succs);
  return n;
}

// A phone of a word that is not its last: a model and no word.
inline w::Node Phone(const std::string &phone, std::vector<w::Successor> succs) {
  w::Node n;
  n.model = "m-" + phone;
  n.succs = std::move(succs);
  return n;
}

inline w::Node Null(std::vector<w::Successor> succs, std::uint16_t flags = 0) {
  w::Node n;
  n.flags = static_cast<std::uint16_t>(w::kNull | flags);
  n.succs = std::move(succs);
  return n;
}

class Decoder : public BacktraceHost {
 public:
  const char *WordOfNode(const NODE *node) const override {
    if ((node->flags & 0x1) != 0) return "NULL";
    return gp_word_name_for_node(gp, node);
  }
  void AdoptPartialResultList(RESULT_LIST *list) override { ResultListFree(list); }

  ~Decoder() override { Free(); }

  // Builds the engines; false (with what they reported in err) when one fails.
  // `words` names the models ("m-" + name) the nodes use.
  bool Build(const w::Array &array, const std::vector<std::string> &words, const mivra_test::ConfigRecords &extra,
             int beam = 5000) {
    std::vector<std::string> models, distributions;
    for (const std::string &word : words) {
      models.push_back("m-" + word);
      for (int i = 0; i < 3; ++i) distributions.push_back("m-" + word + "-" + std::to_string(i));
    }
    return BuildWithModels(array, ModelsFile(words), models, distributions, extra, beam);
  }

  // As Build, over a models file of the caller's: `models` names its models, `distributions` the
  // states' distributions ("<model>-<state>").
  bool BuildWithModels(const w::Array &array, const std::string &models_text, const std::vector<std::string> &model_names,
                       const std::vector<std::string> &distributions, const mivra_test::ConfigRecords &extra,
                       int beam = 5000) {
    beam_ = beam;
    GpSetMethodInstaller("fast", GpInitializeMethodFast);
    GpSetMethodInstaller("standard", GpInitializeMethodStandard);
    GpSetMethodInstaller("n-best", GpInitializeMethodNBest);
    GpSetMethodInstaller("unflattened", GpInitializeMethodUnflattened);
    inventory = VocabularyCreate(static_cast<int>(model_names.size()) + 1);
    for (const std::string &name : model_names) VocabularyAddWord(inventory, name.c_str());
    for (const std::string &name : distributions) script.Add(name);
    script.inventory = inventory;
    mivra_test::ScriptedScorerInstall(&script);
    const std::string models = dir.Write("models", models_text);
    w::Grammar g;
    g.arrays.push_back(array);
    for (const w::Array &more : more_arrays) g.arrays.push_back(more);
    g.constraints = constraints;
    g.labels = labels;
    const std::string grammar = dir.File("grammar.na");
    w::Write(g, 4).Save(grammar);
    mivra_test::ConfigRecords records = {{"mp.Version", "3"},
                                         {"obs.ObservationMethod", "mixt"},
                                         {"rec.pass1.pp.Distributions", "dists"},
                                         {"rec.pass1.pp.Models", models.c_str()},
                                         {"rec.pass1.pp.Inventory", "inventory"},
                                         {"rec.pass1.pp.Method", "standard"},
                                         {"rec.pass1.gp.Method", method.c_str()},
                                         {"rec.pass1.gp.NodeArray", grammar.c_str()}};
    records.insert(records.end(), extra.begin(), extra.end());
    mivra_test::ConfigPtr config = mivra_test::BacktraceConfig(records);
    mivra_test::OutputCapture capture;
    status = 0;
    pruning = PruningDataNew(&status);
    bt = backtrace_initialize(&client, nullptr, config.get());
    if (bt != nullptr) {
      backtrace_set_host(bt, this);
      PpPassLink pp_link;
      pp_link.backtrace = bt;
      pp_link.pruning = pruning;
      pp_link.backtrace_states = backtrace_tracing_states(bt);
      pp = PpInitialize(&client, &pp_link, config.get(), &status);
    }
    if (pp != nullptr) {
      link.phone_processor = pp;
      link.backtrace = bt;
      link.pruning = pruning;
      link.phone_backtrace = backtrace_tracing_phones(bt);
      link.backtrace_states = backtrace_tracing_states(bt);
      link.phonetic_models_resource = pp->models->resource_name.c_str();
      link.pass = bt;
      link.initial_tag = [](void *b) -> HypTag { return get_backtrace_initial_tag(static_cast<BACKTRACE *>(b)); };
      gp = GpInitialize(&client, &link, config.get(), &status);
      if (gp != nullptr) PpSetGrammarProcessor(pp, gp);
    }
    capture.Stop();
    err = capture.err();
    return gp != nullptr;
  }

  bool Start() {
    mivra_test::OutputCapture quiet;
    pruning_init_sentence(pruning, beam_, adjust.on, adjust.thresholds[0], adjust.amounts[0], adjust.thresholds[1],
                          adjust.amounts[1], adjust.thresholds[2], adjust.amounts[2]);
    return GpInitSentence(gp, &client) && PpInitSentence(pp) && backtrace_init_sentence(bt);
  }

  // One step at frame t, in the pass's order; hook runs between the phone and grammar steps.
  bool Step(int t) {
    PruningUpdate(pruning);
    if (!gp_init_frame(gp, t) || !pp_init_frame(pp, t) || !backtrace_init_frame(bt, t)) return false;
    if (!pp_process_frame(pp, t) || !gp_process_frame(gp, t)) return false;
    if (!pp_end_frame(pp, t) || !gp_end_frame(gp)) return false;
    int changed = 0;
    return backtrace_end_frame(bt, t, static_cast<BacktraceTag *>(PruningGetBestTag(pruning)), &changed) != 0;
  }

  // The words of the best path, pauses and null nodes included, space separated.
  std::string Finish() {
    HypTag tag = nullptr;
    std::int32_t score = 0;
    mivra_test::OutputCapture quiet;
    if (!GpEndSentence(gp, &client, &tag, &score)) return "<end failed>";
    RESULT_LIST *list = ResultListNew();
    backtrace_end_sentence(bt, static_cast<BacktraceTag *>(tag), list);
    std::string words;
    trace.clear();
    for (int i = 0; i < ResultListGetNumEntries(list); ++i) {
      const RESULT_ENTRY *e = ResultListGetEntry(list, i);
      trace += std::string(1, e->kind) + ":" + (e->name != nullptr ? e->name : "?") + ":" +
               std::to_string(e->start_frame) + "-" + std::to_string(e->end_frame) + " ";
      if (e->kind != 'w') continue;
      if (!words.empty()) words += " ";
      words += e->name != nullptr ? e->name : "?";
    }
    final_score = score;
    ResultListFree(list);
    return words;
  }

  // Decodes frames 1, 3, ... below `frames`.
  std::string Decode(int frames) {
    if (!Start()) return "<start failed>";
    for (int t = 1; t < frames; t += 2)
      if (!Step(t)) return "<step failed>";
    return Finish();
  }

  void Free() {
    mivra_test::ScriptedScorerInstall(nullptr);
    if (gp != nullptr) gp_free(gp);
    if (pp != nullptr) PpFree(pp);
    if (bt != nullptr) backtrace_free(bt);
    if (pruning != nullptr) PruningDataFree(pruning);
    if (inventory != nullptr) VocabularyFree(inventory);
    gp = nullptr, pp = nullptr, bt = nullptr, pruning = nullptr, inventory = nullptr;
  }

  // Scores frames [from, to) of every state of a word's model.
  void Score(const std::string &word, int from, int to, std::int32_t score) {
    for (int f = from; f < to; ++f)
      for (int i = 0; i < 3; ++i) script.Set("m-" + word + "-" + std::to_string(i), f, score);
  }

  // Further networks of the grammar file, after the first.
  std::vector<w::Array> more_arrays;
  mivra_test::TempDir dir;
  // The constraint bit arrays written with the grammar, set before Build.
  std::optional<w::Constraints> constraints;
  mivra_test::ScoreScript script;
  Vocabulary *inventory = nullptr;
  ResourcePool pool;
  ResourcePoolClient client{&pool};
  GpPassLink link;
  PRUNING_DATA *pruning = nullptr;
  BACKTRACE *bt = nullptr;
  PHONE_PROCESSOR *pp = nullptr;
  GRAMMAR_PROCESSOR *gp = nullptr;
  std::string err;
  int status = 0;  // of the last engine Build made
  std::int32_t final_score = 0;
  std::string trace;  // every entry of the last answer: kind, name, frames
  // Set before Build: the search method and the grammar file's dynamic-grammar labels.
  std::string method = "fast";
  std::vector<std::string> labels;
  // Beam narrowing by the number of active hypotheses, as "prune.AdjustPruning" asks of the pass.
  struct {
    int on = 0;
    int thresholds[3] = {0, 0, 0};
    int amounts[3] = {0, 0, 0};
  } adjust;

 private:
  int beam_ = 5000;
};

}  // namespace search_test
