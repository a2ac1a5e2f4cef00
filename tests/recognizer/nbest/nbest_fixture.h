/*
 * Gives the n-best tests a grammar they build node by node and a fixture that owns one backtrace
 * at a time. A test adds nodes to the grammar, calls Start, hangs tags on the initial tag and then
 * runs a search, whose answers it reads through Data and Words. The grammar reaches the search
 * through the NBestGrammar interface, so the tests need no recognizer.
 */
#pragma once
// A backtrace with n-best data over a small node array of the test's own, whose nodes name their
// words through a table; tags are added by hand.

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "lexicon/networks/node_array.h"
#include "recognizer/backtrace/backtrace.h"
#include "recognizer/backtrace/backtrace_tag.h"
#include "recognizer/nbest/nbest_answer.h"
#include "recognizer/nbest/nbest_grammar.h"
#include "recognizer/nbest/nbest_search.h"
#include "support/backtraces.h"
#include "support/result_lists.h"
#include "utilities/messages.h"

namespace mivra_test {

// Nodes live in one array; a node's word field indexes the names.
class TestGrammar : public NBestGrammar {
 public:
  // The nodes are allocated once and never grow, so pointers from Node stay valid while more are
  // added. In return a test may add at most capacity nodes.
  explicit TestGrammar(int capacity = 64) : array_{nullptr, 0, capacity, 0, 0, -1, nullptr, 0} {
    nodes_.resize(static_cast<std::size_t>(capacity));
    array_.nodes = nodes_.data();
  }
  ~TestGrammar() override {
    // Link allocates the successor arrays, and the nodes do not release them themselves.
    for (NODE &node : nodes_) delete[] node.succs;
  }
  // Returns the node's index, which Link, Node, initial and final take. Each call adds its own
  // name entry, so two nodes with the same text still have different word numbers.
  int Add(const std::string &word, unsigned flags) {
    names_.push_back(word);
    NODE &node = nodes_[static_cast<std::size_t>(array_.num_nodes)];
    node.word = static_cast<int>(names_.size()) - 1;
    node.flags = static_cast<std::uint16_t>(flags);
    return array_.num_nodes++;
  }
  // Builds an array one longer, copies the old links and puts the new one last, so successors keep
  // the order of the Link calls. A node with two links gets an array of three and its old array is
  // deleted.
  void Link(int from, int to, int weight = 0) {
    NODE &node = nodes_[static_cast<std::size_t>(from)];
    SUCC *succs = new SUCC[node.num_succs + 1u];
    for (int i = 0; i < node.num_succs; ++i) succs[i] = node.succs[i];
    succs[node.num_succs] = NaMakeSucc(static_cast<std::uint32_t>(to), static_cast<ByteLog>(weight));
    delete[] node.succs;
    node.succs = succs;
    ++node.num_succs;
  }
  NODE *Node(int i) { return &nodes_[static_cast<std::size_t>(i)]; }
  const NODE_ARRAY *array() const { return &array_; }

  // The pointer belongs to names_, so it holds only until a later Add makes that vector grow.
  const char *WordOfNode(const NODE *node) const override {
    if (node == nullptr || node->word < 0 || node->word >= static_cast<int>(names_.size())) return "NULL";
    return names_[static_cast<std::size_t>(node->word)].c_str();
  }
  const NODE *InitialNode() const override { return initial >= 0 ? &nodes_[static_cast<std::size_t>(initial)] : nullptr; }
  const NODE *FinalNode() const override { return final >= 0 ? &nodes_[static_cast<std::size_t>(final)] : nullptr; }
  // Compares against the nodes added so far, not the capacity: with 3 nodes added out of 64, the
  // address of the fourth is refused.
  bool Locate(const NODE *node, const NODE_ARRAY **array, int *index) const override {
    if (node < nodes_.data() || node >= nodes_.data() + array_.num_nodes) return false;
    *array = &array_;
    *index = static_cast<int>(node - nodes_.data());
    return true;
  }
  float GrammarWeight() const override { return 1.0f; }
  int WordTransitionWeight() const override { return -7; }
  int FrameCount() const override { return frames; }

  // A negative index makes InitialNode or FinalNode return null. These fields are read at each
  // call, so they can be set once the nodes exist.
  int initial = -1;
  int final = -1;
  int frames = 0;

 private:
  std::vector<std::string> names_;
  std::vector<NODE> nodes_;
  NODE_ARRAY array_;
};

class NBestFixture : public ::testing::Test {
 protected:
  void SetUp() override { set_message_level(4); }

  // A backtrace with n-best data of the kind, its settings from the records.
  BACKTRACE *Start(int kind, const ConfigRecords &extra = {}) {
    ConfigRecords records = {{"rec.pass1.bt.Types", "1"}, {"rec.pass1.bt.Phones", "TRUE"}};
    records.insert(records.end(), extra.begin(), extra.end());
    ConfigPtr config = BacktraceConfig(records);
    // Replaces the backtrace of an earlier Start, so tags and data pointers taken from that one
    // are dead. The grammar is kept, and its nodes accumulate over several Starts.
    bt_.reset(backtrace_initialize(&client_, nullptr, config.get()));
    // ASSERT_NE needs a void function, hence the expectation followed by an explicit return.
    EXPECT_NE(bt_, nullptr);
    if (bt_ == nullptr) return nullptr;
    backtrace_set_host(bt_.get(), &host_);
    EXPECT_EQ(BacktraceNBestAllocate(bt_.get(), config.get(), &grammar_, kind), 1);
    EXPECT_EQ(backtrace_init_sentence(bt_.get()), 1);
    return bt_.get();
  }
  BacktraceTag *Initial() { return get_backtrace_initial_tag(bt_.get()); }
  BacktraceTag *Tag(BacktraceTag *previous, int frame, int node, char type, int score, int grammar_score = 0) {
    return add_backtrace(bt_.get(), previous, frame, grammar_.Node(node), type, score, grammar_score, -1);
  }
  NBestSearchData *Data() { return BacktraceNBestData(bt_.get()); }

  // Members are destroyed in reverse order: bt_ comes last so that it goes first, while the
  // grammar, host and pool client it was given still exist.
  ResourcePool pool_;
  ResourcePoolClient client_{&pool_};
  WordTable host_;
  TestGrammar grammar_;
  BacktracePtr bt_;
};

// The words of an answer in time order, one blank apart (pauses kept).
inline std::string Words(const NBestAnswer &answer) {
  std::string text;
  // Answers hold their last word first, so the loop counts down: {"home", "call"} becomes "call
  // home". The test i-- > 0 ends the loop without needing a negative index.
  for (std::size_t i = answer.words.size(); i-- > 0;) {
    if (!text.empty()) text += ' ';
    text += answer.words[i] != nullptr ? answer.words[i] : "(null)";
  }
  return text;
}

}  // namespace mivra_test
