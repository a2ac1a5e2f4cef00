#pragma once
// A grammar processor over a small node-array file written by the test, with a minimal search
// method installed under a chosen name: its initial hypothesis sits on the initial node and its
// end of sentence reports success.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "front-end/models/phonetic_models.h"
#include "lexicon/dictionary/vocabulary.h"
#include "node-array-writer/node_array_writer.h"
#include "recognizer/grammar/active_hyp_list.h"
#include "recognizer/grammar/gp_method.h"
#include "recognizer/grammar/grammar_processor.h"
#include "recognizer/grammar/gstate_map.h"
#include "recognizer/grammar/hyp_activation.h"
#include "support/capture.h"
#include "support/config_ptr.h"
#include "support/temp_dir.h"
#include "utilities/config.h"
#include "utilities/resource_pool.h"

namespace gp_test {

namespace w = nawriter;

// sil, then "a" or "b" (each word-initial and word-final), then a null final node.
inline w::Grammar DigitsLikeGrammar(const std::string &name = "top") {
  w::Grammar g;
  w::Array a;
  a.name = name;
  a.initial = 0;
  a.final = 3;
  w::Node n0;
  n0.flags = w::kNull;
  n0.succs = {{1, 0}, {2, 5}};
  w::Node n1;
  n1.word = "a";
  n1.model = "m-a";
  n1.flags = w::kWordInitial | w::kWordFinal;
  n1.succs = {{3, 0}};
  w::Node n2 = n1;
  n2.word = "b";
  n2.model = "m-b";
  w::Node n3;
  n3.flags = w::kNull | w::kNetworkEnd;
  a.nodes = {n0, n1, n2, n3};
  g.arrays.push_back(a);
  return g;
}

// Three models: a three-state one (class 0), a two-state one (class 1) and a four-state one
// (class 2).
inline constexpr const char kTestModels[] =
    "PhoneticModels 3\n"
    "m-a 3 5  0 1 2  0 0 1 1 2  0 1 1 2 2  -6932 -6932 -6932 -6932 -6932  -6932\n"
    "m-b 2 3  3 4  0 0 1  0 1 1  -1 -2048 -1025  -1\n"
    "m-c 4 4  5 6 7 8  0 1 2 3  1 2 3 4  -1 -1 -1 -1  -1\n";

inline int TestActivateInitial(GRAMMAR_PROCESSOR *gp) {
  int error = 0;
  NODE_ARRAY *array = gp->grammar;
  return ActiveHypActivate(gp, &array->nodes[array->initial], array->initial, 0, kGpScoreFloor, nullptr, nullptr, 0,
                           nullptr, &error) != nullptr;
}

inline int TestEndSentence(GRAMMAR_PROCESSOR *, HypTag *tag, std::int32_t *score) {
  *tag = nullptr;
  *score = 0;
  return 1;
}

template <int Kind>
int TestInstaller(GRAMMAR_PROCESSOR *gp, VoxiraConfig *) {
  GpMethodSetName(gp->method, "test");
  gp->method->activate_initial = TestActivateInitial;
  gp->method->end_sentence = TestEndSentence;
  gp->map = GstateToActiveMapNew(Kind);
  return gp->map != nullptr;
}

class GpFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    GpSetMethodInstaller("fast", TestInstaller<GSTATE_MAP_ARRAY>);
    config_.reset(AllocConfigInternal());
    Set("rec.GenConfidence", "FALSE");
    Set("rec.pass1.gp.Method", "fast");
    WriteGrammar(DigitsLikeGrammar());
    LoadModels();
  }
  void TearDown() override {
    GpSetMethodInstaller("fast", nullptr);
    if (inventory_ != nullptr) VocabularyFree(inventory_);
  }

  // The phonetic models in the pool, as the phone processor leaves them.
  void LoadModels() {
    models_path_ = dir_.Write("models", kTestModels);
    inventory_ = VocabularyCreate(4);
    for (const char *name : {"m-a", "m-b", "m-c"}) VocabularyAddWord(inventory_, name);
    models_.models_file = models_path_.c_str();
    models_.inventory = inventory_;
    mivra_test::OutputCapture capture;
    ASSERT_EQ(InitializePhoneticModels(&client_, &models_, 0), 1);
    link_.phonetic_models_resource = models_.resource_name.c_str();
  }

  void Set(const char *name, const char *value) {
    AddParameterToConfiguration(config_.get(), name, value, "test", 1);
  }
  void WriteGrammar(const w::Grammar &grammar, const std::string &file = "grammar.na") {
    path_ = dir_.File(file);
    w::Write(grammar, 4).Save(path_);
    Set("rec.pass1.gp.NodeArray", path_.c_str());
  }
  // Creates a grammar processor, keeping what it reported.
  GRAMMAR_PROCESSOR *Create(ResourcePoolClient *client = nullptr) {
    mivra_test::OutputCapture capture;
    GRAMMAR_PROCESSOR *gp = GpInitialize(client != nullptr ? client : &client_, &link_, config_.get(), &status_);
    capture.Stop();
    err_ = capture.err();
    return gp;
  }
  bool Reported(const std::string &text) const { return err_.find(text) != std::string::npos; }

  mivra_test::TempDir dir_;
  mivra_test::ConfigPtr config_;
  std::string path_;
  ResourcePool pool_;
  ResourcePoolClient client_{&pool_};
  GpPassLink link_;
  std::string models_path_;
  Vocabulary *inventory_ = nullptr;
  PhoneticModelsSetup models_;
  int status_ = -1;
  std::string err_;
};

// Frees the grammar processor at the end of a scope.
struct GpDeleter {
  void operator()(GRAMMAR_PROCESSOR *gp) const { gp_free(gp); }
};
using GpPtr = std::unique_ptr<GRAMMAR_PROCESSOR, GpDeleter>;

}  // namespace gp_test
