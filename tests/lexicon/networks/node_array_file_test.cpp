/*
 * Writes grammars in the four versions of the binary node-array format, loads them with
 * NewStaticNodesFromFile and compares the resulting networks with what was written. A grammar is
 * built from small helper nodes and turned by the writer into an image whose named fields can be
 * changed or cut before it is saved. The loaded set, its control and the captured messages travel
 * together in one holder, which also frees them in the needed order. Later tests damage images
 * field by field, then byte by byte, and check that a set is either refused or keeps its indices
 * in range.
 */
#include "lexicon/networks/node_array_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "lexicon/networks/constraint_bitarrays.h"
#include "lexicon/networks/node_array.h"
#include "lexicon/networks/nodes.h"
#include "lexicon/networks/pfsg.h"
#include "lexicon/networks/symbol_table.h"
#include "node-array-writer/node_array_writer.h"
#include "support/capture.h"
#include "support/temp_dir.h"
#include "utilities/bitarray.h"

using mivra_test::OutputCapture;
using mivra_test::TempDir;

namespace w = nawriter;

namespace {

// A set loaded from a file, with what the reader reported; the constraint record is detached and
// freed with it, as the set's user must.
struct Loaded {
  // This owns the set, so it cannot be copied and is passed around by pointer. Being declared
  // before the control does not matter for their order of release: the destructor body frees the
  // control, and the set goes after that.
  std::unique_ptr<StaticNodes> set;
  PFSG_CONTROL *control = nullptr;
  std::string err;
  std::vector<std::string> lines;
  ~Loaded() {
    // The control shares its acoustic arrays with the constraint record and the set points at the
    // same record. Clearing the pointer once the record is freed keeps the set's own destruction
    // from meeting a stale one.
    if (set) {
      PfsgFreeConstraintsBitarrays(set->constraints);
      set->constraints = nullptr;
    }
    PfsgControlFree(control);
  }
  // The match is on a complete line, so an expected message must be given in full, with its prefix
  // and final punctuation.
  bool Reported(const std::string &line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
};

std::unique_ptr<Loaded> Load(const std::string &path) {
  auto loaded = std::make_unique<Loaded>();
  loaded->control = PfsgControlCreate();
  OutputCapture capture;
  // The reader returns a set even for a file it refuses, and callers must check valid before using
  // the arrays. The capture covers just the reading, so the lines hold nothing from creating the
  // control.
  loaded->set.reset(NewStaticNodesFromFile(loaded->control, path.c_str()));
  capture.Stop();
  loaded->err = capture.err();
  loaded->lines = capture.ErrLines();
  return loaded;
}

// Images share one file name unless the caller gives another, so each load replaces the earlier
// file. Expected messages that contain the path rely on this default.
std::unique_ptr<Loaded> LoadImage(const TempDir &dir, const w::Image &image, const std::string &name = "grammar.na") {
  const std::string path = dir.File(name);
  image.Save(path);
  return Load(path);
}

// Successors are given as target and weight. An empty word or model stands for none and loads as
// symbol 0.
w::Node Word(const std::string &word, const std::string &model, std::uint16_t flags, std::vector<w::Successor> succs) {
  w::Node node;
  node.word = word;
  node.model = model;
  node.flags = flags;
  node.succs = std::move(succs);
  return node;
}

w::Node Null(std::vector<w::Successor> succs) { return Word("", "", w::kNull, std::move(succs)); }

// .main: a null start, "yes" or "no" (each one phone, word_initial and word_final), a null end.
w::Array YesNo(const std::string &name = ".main") {
  w::Array array;
  array.name = name;
  array.initial = 0;
  array.final = 3;
  // The successors are listed out of order on purpose, target 2 with weight 7 before target 1 with
  // weight 3, so that the reader's sorting can be seen.
  array.nodes.push_back(Null({{2, 7}, {1, 3}}));
  w::Node yes = Word("yes", "y", w::kWordInitial | w::kWordFinal, {{3, 0}});
  // Six different values would expose two fields being swapped. "no" keeps the default values,
  // which lets one network test nodes with and without a stored record.
  yes.constraints = {1, 2, 3, 4, 5, 6};
  w::Node no = Word("no", "n", w::kWordInitial | w::kWordFinal, {{3, 0}});
  array.nodes.push_back(yes);
  array.nodes.push_back(no);
  array.nodes.push_back(Null({}));
  return array;
}

w::Constraints SmallConstraints() {
  // An entry gives the number of bits and then the positions of the bits that are set: {8, {3, 6}}
  // is an array of eight bits with bits 3 and 6 on. The tests of transitions below depend on these
  // positions.
  w::Constraints c;
  c.phonological = {{16, {1, 3}}};
  c.start_acoustic = {{8, {0, 4}}, {8, {5}}};
  c.end_acoustic = {{8, {2}}, {8, {3, 6}}};
  return c;
}

// Copying into a vector lets a whole successor list be compared at once, order included.
std::vector<SUCC> SuccsOf(const NODE &node) { return std::vector<SUCC>(node.succs, node.succs + node.num_succs); }

TEST(NodeArrayFile, EveryVersionReadsBackTheSameNetwork) {
  TempDir dir;
  for (int version : {1, 2, 3, 4}) {
    w::Grammar grammar;
    grammar.arrays = {YesNo(), YesNo("digits")};
    // Version 1 has no place for constraints, so the section is added from version 2 on.
    if (version >= 2) grammar.constraints = SmallConstraints();
    const std::string path = dir.File("v" + std::to_string(version) + ".na");
    w::Write(grammar, version).Save(path);
    auto loaded = Load(path);
    const StaticNodes &set = *loaded->set;
    ASSERT_EQ(set.valid, 1) << version << "\n" << loaded->err;
    // The set is named after the path it was loaded from, not after one of its arrays.
    EXPECT_STREQ(set.name, path.c_str());
    EXPECT_EQ(set.HasDynamicGrammars(), 0);
    EXPECT_EQ(set.encrypted, 0);
    ASSERT_EQ(set.num_arrays, 2);
    EXPECT_STREQ(set.arrays[1]->name, "digits");
    const NODE_ARRAY &main = *set.arrays[0];
    EXPECT_STREQ(main.name, ".main");
    ASSERT_EQ(main.num_nodes, 4);
    EXPECT_EQ(main.initial, 0);
    EXPECT_EQ(main.final, 3);
    EXPECT_EQ(main.shared, 0);
    const std::uint16_t word_flags = NODE_WORD_INITIAL | NODE_WORD_FINAL;
    EXPECT_EQ(main.nodes[0].flags, NODE_NULL);
    EXPECT_EQ(main.nodes[1].flags, word_flags);
    EXPECT_EQ(main.nodes[3].flags, NODE_NULL);
    EXPECT_STREQ(NaGetNodeWord(&main.nodes[1], set.word_symbols), "yes");
    EXPECT_STREQ(NaGetNodeWord(&main.nodes[2], set.word_symbols), "no");
    // A node without a word reads as "NULL", but that name is not counted as a symbol: the table
    // holds just "yes" and "no", which is why two symbols are expected below.
    EXPECT_STREQ(NaGetNodeWord(&main.nodes[0], set.word_symbols), "NULL");
    EXPECT_STREQ(get_symbol_name(set.model_symbols, static_cast<int>(main.nodes[2].model)), "n");
    EXPECT_EQ(main.nodes[0].model, 0);
    EXPECT_EQ(get_num_symbols(set.word_symbols), 2);
    // Successors come sorted by weight, then target.
    EXPECT_EQ(SuccsOf(main.nodes[0]), (std::vector<SUCC>{NaMakeSucc(1, 3), NaMakeSucc(2, 7)}));
    EXPECT_EQ(SuccsOf(main.nodes[1]), (std::vector<SUCC>{NaMakeSucc(3, 0)}));
    EXPECT_EQ(main.nodes[3].num_succs, 0);
    // Constraint records: none in version 1; every word node in version 2; in versions 3 and 4
    // only where a triple holds something.
    if (version == 1) {
      EXPECT_EQ(main.nodes[1].constraints, nullptr);
    } else {
      ASSERT_NE(main.nodes[1].constraints, nullptr) << version;
      // The values were written as 1 to 6, so position k must hold k + 1.
      for (int k = 0; k < 6; ++k) EXPECT_EQ(main.nodes[1].constraints->c[k], k + 1) << version;
      // "no" was written with six zeros. Version 2 still gives it a record, whereas the later
      // versions leave the pointer null, so code that uses the record must be ready for null.
      EXPECT_EQ(main.nodes[2].constraints != nullptr, version == 2) << version;
      ASSERT_NE(set.constraints, nullptr);
      EXPECT_EQ(set.constraints->num_phonological, 1);
      EXPECT_EQ(set.constraints->num_start_acoustic, 2);
      EXPECT_EQ(set.constraints->num_end_acoustic, 2);
      // The pointers are equal, so the control uses the set's own arrays and not copies. It must
      // not use them after the record has been freed.
      EXPECT_EQ(loaded->control->start_acoustic, set.constraints->start_acoustic);
      EXPECT_EQ(loaded->control->end_acoustic, set.constraints->end_acoustic);
    }
    // A version 1 file has no magic string, so the missing string is reported as information and
    // the load goes on. The other versions name the reader that was chosen; versions 3 and 4 share
    // one.
    EXPECT_EQ(loaded->Reported(version == 1 ? "INFO: ReadBinaryStaticNodes_v4: bad magic string"
                                            : "INFO: ReadBinaryNodeArray_" +
                                                  std::string(version == 2 ? "v2" : "v3_v4") + ": reading .main"),
              true)
        << loaded->err;
  }
}

TEST(NodeArrayFile, Version4KeepsLabelsLinksSlotsAndEveryFlag) {
  TempDir dir;
  w::Grammar grammar;
  grammar.labels = {"NAMES", "CITIES"};
  // A value other than 0 or 1 shows that the flag is kept as written and not reduced to true or
  // false.
  grammar.encrypted = 5;
  w::Array main;
  main.name = ".main";
  main.initial = 0;
  main.final = 4;
  main.nodes.push_back(Null({{1, 0}, {2, 3}}));
  w::Node slot;
  // A slot stores its label index inverted, so label 1 becomes ~1 = -2. Negative values therefore
  // mean labels, while a plain link keeps a node index of zero or more in the same field.
  slot.flags = w::kLink | w::kDynamicSlot;
  slot.link = 1;  // the second label
  slot.succs = {{4, 0}};
  main.nodes.push_back(slot);
  w::Node link;
  link.flags = w::kLink;
  link.link = 3;
  // A negative weight must keep its sign after being packed into the same word as the target.
  link.succs = {{4, -2}};
  main.nodes.push_back(link);
  // These three flags appear in no other node of the file, so a lost or exchanged bit would show
  // in the comparison below.
  main.nodes.push_back(Word("-pau-", "pau", w::kPause | w::kReject | w::kWordStart, {{4, 0}}));
  main.nodes.push_back(Word("", "", w::kNull | w::kNetworkEnd, {}));
  grammar.arrays = {main};
  auto loaded = LoadImage(dir, w::Write(grammar, 4));
  const StaticNodes &set = *loaded->set;
  ASSERT_EQ(set.valid, 1) << loaded->err;
  EXPECT_EQ(set.HasDynamicGrammars(), 1);
  ASSERT_EQ(set.labels->Count(), 2);
  EXPECT_STREQ((*set.labels)[0], "NAMES");
  EXPECT_STREQ((*set.labels)[1], "CITIES");
  EXPECT_EQ(set.encrypted, 5);
  EXPECT_EQ(set.constraints, nullptr);  // the file ends after its arrays
  const NODE *nodes = set.arrays[0]->nodes;
  EXPECT_EQ(nodes[1].flags, NODE_LINK | NODE_DYNAMIC_SLOT);
  EXPECT_EQ(nodes[1].word, -2);  // ~1
  EXPECT_EQ(nodes[2].flags, NODE_LINK);
  EXPECT_EQ(nodes[2].word, 3);
  EXPECT_EQ(SuccsOf(nodes[2]), (std::vector<SUCC>{NaMakeSucc(4, -2)}));
  EXPECT_EQ(nodes[3].flags, NODE_PAUSE | NODE_REJECT | NODE_WORD_START);
  EXPECT_EQ(nodes[4].flags, NODE_NULL | NODE_NETWORK_END);
  // A missing constraint section is normal and does not switch constraint checking off, unlike a
  // section that is cut short.
  EXPECT_EQ(loaded->control->ignore_constraints, 0);
  // Nothing beyond the INFO lines of a good file.
  for (const std::string &line : loaded->lines) EXPECT_EQ(line.rfind("INFO: ", 0), 0u) << line;
}

TEST(NodeArrayFile, SharedSetsUseTheFirstArraysRecords) {
  TempDir dir;
  w::Grammar grammar;
  grammar.shared = true;
  w::Array second = YesNo("second");
  // The array is cut to two nodes, so the successor lists below are rewritten to stay inside it.
  // Its records are still read from the file before they are dropped, and so have to be well
  // formed.
  second.nodes.resize(2);  // its own records are dropped when it is read
  second.nodes[0].succs = {{1, 0}};
  second.nodes[1].succs = {};
  second.initial = 1;
  // Node 2 does not exist in this array's own two records, so the load succeeds only if the range
  // check uses the four records of the first array.
  second.final = 2;  // an index into the first array's records
  grammar.arrays = {YesNo(), second, YesNo("third")};
  auto loaded = LoadImage(dir, w::Write(grammar, 4));
  StaticNodes &set = *loaded->set;
  ASSERT_EQ(set.valid, 1) << loaded->err;
  ASSERT_EQ(set.num_arrays, 3);
  EXPECT_EQ(set.shared, 1);
  for (int i = 1; i < 3; ++i) {
    // All arrays point at the same records, so a change made through one of them is seen through
    // the others. The shared mark on the later arrays tells them apart from the array that brought
    // the records.
    EXPECT_EQ(set.arrays[i]->nodes, set.arrays[0]->nodes);
    EXPECT_EQ(set.arrays[i]->num_nodes, 4);
    EXPECT_EQ(set.arrays[i]->shared, 1);
  }
  EXPECT_EQ(set.arrays[1]->initial, 1);
  EXPECT_EQ(set.FindNodeArray("third"), set.arrays[2]);
}

TEST(NodeArrayFile, Version2ListMayEndEarly) {
  TempDir dir;
  w::Grammar grammar;
  grammar.arrays = {YesNo("a"), YesNo("b")};
  grammar.end_of_list = true;
  w::Image image = w::Write(grammar, 2);
  // The header now promises five arrays although two were written, and the end marker after them
  // must stop the reading without an error.
  image.Set("array_count", 5);
  auto loaded = LoadImage(dir, image);
  ASSERT_EQ(loaded->set->valid, 1) << loaded->err;
  EXPECT_EQ(loaded->set->num_arrays, 2);
}

TEST(NodeArrayFile, Version1WeightsAreLogProbs) {
  TempDir dir;
  w::Grammar grammar;
  grammar.arrays = {YesNo()};
  w::Image image = w::Write(grammar, 1);
  // LogProb -6932 is a byte log of 7: the written value already; check the field holds it.
  const w::Field &field = image.At("array[0].node[0].succ[0].prob");
  const auto *b = image.bytes().data() + field.offset;
  // The field is put together from its four bytes with the highest byte first, which is the byte
  // order of the file. The written value for weight 7 is -7168, that is, -1024 times 7.
  EXPECT_EQ(static_cast<std::int32_t>((b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3]), -7168);
  // This value is not the one the writer chose, yet it must load as the same weight: different
  // stored probabilities can share one weight.
  image.Set("array[0].node[0].succ[0].prob", -6932);
  auto loaded = LoadImage(dir, image);
  ASSERT_EQ(loaded->set->valid, 1) << loaded->err;
  // The weight is in the top byte and the target in the low 24 bits, so 0x03000001 is target 1
  // with weight 3. Comparing these numbers therefore orders successors by weight first.
  EXPECT_EQ(SuccsOf(loaded->set->arrays[0]->nodes[0]), (std::vector<SUCC>{0x03000001u, 0x07000002u}));
}

TEST(NodeArrayFile, Version3AllZeroTripleHasNoRecord) {
  TempDir dir;
  w::Grammar grammar;
  grammar.arrays = {YesNo()};
  grammar.arrays[0].nodes[1].constraints = {0, 7, 0, 0, 0, 0};  // only the end triple holds something
  // The node is no longer word-final, so of the six values the file keeps just the three that go
  // with the word-initial flag. They are all zero, and the 7 at index 1 is lost when the file is
  // written.
  grammar.arrays[0].nodes[1].flags = w::kWordInitial;          // ... and it is not stored
  auto loaded = LoadImage(dir, w::Write(grammar, 3));
  ASSERT_EQ(loaded->set->valid, 1) << loaded->err;
  EXPECT_EQ(loaded->set->arrays[0]->nodes[1].constraints, nullptr);
  EXPECT_EQ(loaded->set->arrays[0]->nodes[2].constraints, nullptr);
}

// A file that fails: its messages and an invalid set.
struct Broken {
  // change_grammar works on the grammar before it is written and must always be set, if only to a
  // function that does nothing. damage works on the finished image, can produce values the writer
  // would not write, and may be null.
  const char *what;
  int version;
  std::function<void(w::Grammar &)> change_grammar;
  std::function<void(w::Image &)> damage;
  std::vector<std::string> messages;
};

TEST(NodeArrayFile, MalformedFilesAreRefusedWithTheirMessage) {
  TempDir dir;
  // This line closes each failed load, after the messages that say what was wrong, so it is
  // checked for every case in addition to the listed ones.
  const std::string failed = "NON-FATAL ERROR: ReadBinaryStaticNodes_v4: Couldn't read static nodes file \"" +
                             dir.File("grammar.na") + "\".";
  const auto none = [](w::Grammar &) {};
  // Each reader puts its own name before its messages, so a case also checks that the file went to
  // the reader for its version.
  const auto v34 = [](const char *m) { return std::string("NON-FATAL ERROR: ReadBinaryNodeArray_v3_v4: ") + m; };
  const auto v2 = [](const char *m) { return std::string("NON-FATAL ERROR: ReadBinaryNodeArray_v2: ") + m; };
  const auto v1 = [](const char *m) { return std::string("NON-FATAL ERROR: ReadBinaryNodeArray_v1: ") + m; };
  // A version 1 probability above one is reported as target -1. The value 0x1000000 is 16777216,
  // the first target that does not fit into 24 bits. Counts far beyond the file size must fail as
  // an ordinary read error. The cut cases end the file at a named field, so each one reaches the
  // check that belongs to that field.
  const std::vector<Broken> cases = {
      {"version 1 probability above one", 1, none,
       [](w::Image &i) { i.Set("array[0].node[0].succ[1].prob", 1000); }, {v1("succs[1].to = -1 out of range")}},
      {"version 1 target beyond 24 bits", 1, none,
       [](w::Image &i) { i.Set("array[0].node[0].succ[0].to", 0x1000000); },
       {v1("succs[0].to = 16777216 out of range")}},
      {"version 1 target past the nodes", 1, none, [](w::Image &i) { i.Set("array[0].node[1].succ[0].to", 4); },
       {v1("succs[0].to = 4 out of range")}},
      {"version 1 array count", 1, none, [](w::Image &i) { i.Set("array_count", 10001); },
       {"NON-FATAL ERROR: ReadBinaryStaticNodes_v1: strange number of node-arrays (10001)"}},
      {"version 1 node count", 1, none, [](w::Image &i) { i.Set("array[0].node_count", 1000001); },
       {v1("Strange number of nodes (1000001)")}},
      {"version 1 node count past the file", 1, none, [](w::Image &i) { i.Set("array[0].node_count", 5000); },
       {"INFO: ReadBinaryStaticNodes_v1: Couldn't read 0th node array."}},
      {"version 1 without a final node", 1, [](w::Grammar &g) { g.arrays[0].final = 9; }, nullptr,
       {v1("Final node -1 out of range (4 nodes).")}},
      {"version 1 cut in a model name", 1, none, [](w::Image &i) { i.CutAfter("array[0].node[1].model_length"); },
       {v1("Couldn't read model name for 1th node .")}},
      {"version 1 cut before the flags", 1, none, [](w::Image &i) { i.CutAt("array[0].node[2].flags"); },
       {v1("Couldn't read flags for 2th node .")}},
      {"version 1 cut in the probabilities", 1, none, [](w::Image &i) { i.CutAt("array[0].node[0].succ[1].prob"); },
       {v1("Couldn't read succ to's for 0th node .")}},
      {"version 2 weight", 2, none, [](w::Image &i) { i.Set("array[0].node[0].succ[0].weight", 256); },
       {v2("succs[0].to = 256 out of range")}},
      {"version 2 target", 2, none, [](w::Image &i) { i.Set("array[1].node[0].succ[1].to", 4); },
       {v2("succs[1].to = 4 out of range"), "NON-FATAL ERROR: ReadBinaryStaticNodes_v2: failed ReadBinaryNodeArray_v2(1)"}},
      {"version 2 initial node", 2, none, [](w::Image &i) { i.Set("array[0].initial", 4); },
       {v2("Initial node 4 out of range (4 nodes).")}},
      {"version 2 cut in the constraint values", 2, none,
       [](w::Image &i) { i.CutAt("array[0].node[1].constraint[5]"); },
       {v2("Couldn't read constraint info for 1th node.")}},
      {"version 2 name of 1000 bytes", 2, none, [](w::Image &i) { i.Set("array[0].name_length", 1000); },
       {v2("Couldn't read name.")}},
      {"version 2 negative name length", 2, none, [](w::Image &i) { i.Set("array[0].node[0].word_length", -1); },
       {v2("Couldn't read word name for 0th node.")}},
      {"version 4 target", 4, none, [](w::Image &i) { i.Set("array[0].node[1].succ[0]", 4); },
       {v34("succs[0].to = 4 out of range"),
        "NON-FATAL ERROR: ReadBinaryStaticNodes_v3_v4: Couldn't read 0th node array."}},
      {"version 4 word symbol", 4, none, [](w::Image &i) { i.Set("array[0].node[1].word", 3); },
       {v34("word symbol 3 out of range for 1th node.")}},
      {"version 4 negative word symbol", 4, none, [](w::Image &i) { i.Set("array[0].node[2].word", -1); },
       {v34("word symbol -1 out of range for 2th node.")}},
      {"version 4 model symbol", 4, none, [](w::Image &i) { i.Set("array[0].node[1].model", 3); },
       {v34("model symbol 3 out of range for 1th node.")}},
      {"version 4 dynamic slot without its label", 4,
       [](w::Grammar &g) {
         // There is one label, so index 0 is the last valid one. Slot index 1 is stored as ~1 =
         // -2, which is the value the message shows.
         g.labels = {"NAMES"};
         g.arrays[0].nodes[3].flags = w::kLink | w::kDynamicSlot;
         g.arrays[0].nodes[3].link = 1;
       },
       nullptr, {v34("word symbol -2 out of range for 3th node.")}},
      {"version 3 dynamic slot", 3,
       [](w::Grammar &g) {
         g.arrays[0].nodes[3].flags = w::kLink | w::kDynamicSlot;
         // Version 3 has no labels at all, so even index 0, stored as -1, is out of range.
         g.arrays[0].nodes[3].link = 0;
       },
       nullptr, {v34("word symbol -1 out of range for 3th node.")}},
      {"version 4 link past the nodes", 4,
       [](w::Grammar &g) {
         g.arrays[0].nodes[3].flags = w::kLink;
         // The array has nodes 0 to 3, so 4 is the first index past the end.
         g.arrays[0].nodes[3].link = 4;
       },
       nullptr, {v34("word symbol 4 out of range for 3th node.")}},
      {"version 4 final node", 4, none, [](w::Image &i) { i.Set("array[1].final", -1); },
       {"NON-FATAL ERROR: ReadBinaryStaticNodes_v3_v4: Final node -1 out of range (4 nodes)."}},
      {"version 4 node count", 4, none, [](w::Image &i) { i.Set("array[0].node_count", 0x7FFFFFFF); },
       {v34("Strange number of nodes (2147483647)")}},
      {"version 4 array count past the file", 4, none, [](w::Image &i) { i.Set("array_count", 1000000); },
       {v34("Couldn't read number of chars in name."),
        "NON-FATAL ERROR: ReadBinaryStaticNodes_v3_v4: Couldn't read 2th node array."}},
      {"version 4 label count past the file", 4, none, [](w::Image &i) { i.Set("labels.count", 0x10000000); }, {}},
      {"version 4 cut before the array count", 4, none, [](w::Image &i) { i.CutAt("array_count"); },
       {"NON-FATAL ERROR: ReadBinaryStaticNodes_v3_v4: Couldn't read num node arrays."}},
      {"version 4 cut before the label count", 4, none, [](w::Image &i) { i.CutAt("labels.count"); },
       {"NON-FATAL ERROR: ReadBinaryStaticNodes_v3_v4: Couldn't read num dyn grammars."}},
      {"version 4 label length", 4, [](w::Grammar &g) { g.labels = {"NAMES"}; },
       [](w::Image &i) { i.Set("label[0].length", 2000); },
       {"NON-FATAL ERROR: ReadBinaryStaticNodes_v3_v4: Couldn't read dyn gram name"}},
      {"version 4 cut before the encrypted flag", 4, none, [](w::Image &i) { i.CutAt("encrypted"); },
       {"NON-FATAL ERROR: ReadBinaryStaticNodes_v3_v4: Couldn't read encrypted flag."}},
      {"version 4 cut in the label length", 4, [](w::Grammar &g) { g.labels = {"NAMES"}; },
       [](w::Image &i) { i.CutAfter("labels.count"); },
       {"NON-FATAL ERROR: ReadBinaryStaticNodes_v3_v4: Couldn't read length of dyn gram name"}},
      {"version 4 symbol count", 4, none, [](w::Image &i) { i.Set("models.next", 0x40000000); },
       {"NON-FATAL ERROR: read_symbol_table: failed mi_fread()"}},
      {"version 4 symbol entry too long", 4, none, [](w::Image &i) { i.Set("words.entry[1].length", 875); },
       {"NON-FATAL ERROR: read_symbol_table: Failed to decrypt string"}},
      {"version 4 cut in the word table", 4, none, [](w::Image &i) { i.CutAt("words.entry[2].text"); },
       {"NON-FATAL ERROR: read_symbol_table: failed mi_fread()"}},
      {"version 4 cut before a word symbol", 4, none, [](w::Image &i) { i.CutAt("array[0].node[2].word"); },
       {v34("Couldn't read word symbol for 2th node.")}},
      {"version 4 cut before a model symbol", 4, none, [](w::Image &i) { i.CutAt("array[0].node[2].model"); },
       {v34("Couldn't read model symbol for 2th node.")}},
      {"version 4 cut before the flags", 4, none, [](w::Image &i) { i.CutAt("array[0].node[2].flags"); },
       {v34("Couldn't read flags for 2th node.")}},
      {"version 4 cut in the triples", 4, none, [](w::Image &i) { i.CutAt("array[0].node[1].constraint[3]"); },
       {v34("Couldn't read num succs for 1th node.")}},
      {"version 4 cut in the successors", 4, none, [](w::Image &i) { i.CutAt("array[0].node[0].succ[1]"); },
       {v34("Couldn't read succs for 0th node.")}},
      {"version 4 cut before the shared flag", 4, none, [](w::Image &i) { i.CutAt("shared"); },
       {"NON-FATAL ERROR: ReadBinaryStaticNodes_v3_v4: Couldn't read shared flag."}},
      {"version 4 cut before the initial node", 4, none, [](w::Image &i) { i.CutAt("array[1].initial"); },
       {v34("Couldn't read initial node.")}},
      {"version 4 cut before the name", 4, none, [](w::Image &i) { i.CutAt("array[1].name_length"); },
       {v34("Couldn't read number of chars in name.")}},
  };
  for (const Broken &c : cases) {
    w::Grammar grammar;
    // Two arrays let a case put its fault in the second one, after the first has loaded, so that
    // giving up on a partly filled set is covered as well.
    grammar.arrays = {YesNo(), YesNo("digits")};
    c.change_grammar(grammar);
    w::Image image = w::Write(grammar, c.version);
    if (c.damage) c.damage(image);
    auto loaded = LoadImage(dir, image);
    EXPECT_EQ(loaded->set->valid, 0) << c.what;
    // The listed messages must be present, but others may stand beside them. A case with an empty
    // list checks just the refusal and the closing line.
    for (const std::string &message : c.messages) EXPECT_TRUE(loaded->Reported(message)) << c.what << "\n" << loaded->err;
    EXPECT_TRUE(loaded->Reported(failed)) << c.what << "\n" << loaded->err;
  }
}

TEST(NodeArrayFile, FilesThatCannotBeReadAtAll) {
  TempDir dir;
  // Shorter than a version line, even though it would be a whole version 1 file.
  w::Grammar empty;
  w::Image tiny = w::Write(empty, 1);
  // This holds the test to its premise: if the writer made the empty file longer, the load would
  // take another path and the expected message would be wrong.
  ASSERT_LT(tiny.bytes().size(), 34u);
  auto loaded = LoadImage(dir, tiny, "tiny.na");
  EXPECT_EQ(loaded->set->valid, 0);
  EXPECT_TRUE(loaded->Reported("NON-FATAL ERROR: ReadBinaryStaticNodes_v4: Couldn't read anything from node arrays "
                               "file \"" + dir.File("tiny.na") + "\""))
      << loaded->err;
  // A pipe without a writer is refused, not waited on.
  const std::string fifo = dir.File("fifo.na");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A missing file, a directory, a pipe and an endless device must all end in the same message.
  // Opening the pipe for reading in the usual way would block, and reading the device to its end
  // would never finish.
  for (const std::string &path : {dir.File("missing.na"), dir.path().string(), fifo, std::string("/dev/zero")}) {
    auto none = Load(path);
    EXPECT_EQ(none->set->valid, 0);
    EXPECT_TRUE(none->Reported("NON-FATAL ERROR: ReadBinaryStaticNodes_v4: Couldn't open node arrays file \"" + path +
                               "\""))
        << none->err;
  }
  // The version 1 reader opens the file itself.
  const std::string empty_path = dir.Write("empty.na", "");
  struct Case {
    std::string path;
    std::string message;
  } cases[] = {
      {empty_path, "NON-FATAL ERROR: ReadBinaryStaticNodes_v1: File to read, \"" + empty_path + "\", appears to be empty."},
      {dir.File("gone.na"), "NON-FATAL ERROR: ReadBinaryStaticNodes_v1: cannot open " + dir.File("gone.na")},
  };
  for (const Case &c : cases) {
    // The reader is called directly on an empty set, because going through NewStaticNodesFromFile
    // would stop at the earlier check of the file and not reach these two messages.
    StaticNodes set(nullptr, 0, 0, nullptr, nullptr, nullptr);
    OutputCapture capture;
    EXPECT_EQ(ReadBinaryStaticNodes_v1(&set, c.path.c_str()), 0);
    capture.Stop();
    // The whole list is compared, so the reader must report one line and nothing else.
    EXPECT_EQ(capture.ErrLines(), std::vector<std::string>{c.message});
  }
}

TEST(NodeArrayFile, ConstraintSections) {
  TempDir dir;
  struct Case {
    const char *what;
    std::function<void(w::Image &)> damage;
    bool present;
    bool ignore;
    const char *message;
  };
  const char *who = "NON-FATAL ERROR: PfsgReadBinaryConstraintsBitarraysFromFile: ";
  // A section can be absent or start with another tag without any message. If it is cut short or
  // its counts exceed the file, the control is told to ignore constraints. A wrong second or third
  // tag is reported but leaves that switch off. In all of these cases the set has no constraint
  // record.
  const std::vector<Case> cases = {
      {"whole", nullptr, true, false, nullptr},
      {"absent", [](w::Image &i) { i.CutAt("constraints.tag"); }, false, false, nullptr},
      {"another first tag", [](w::Image &i) { i.Set("constraints.tag", 0x41); }, false, false, nullptr},
      {"old format", [](w::Image &i) { i.CutAt("constraints.start.tag"); }, false, true,
       "failed reading constraints, old format??? ignoring constraints!!!"},
      {"cut in the start arrays", [](w::Image &i) { i.CutAt("constraints.start.array[1].bits"); }, false, true,
       "failed reading constraints, old format??? ignoring constraints!!!"},
      {"cut in the end tag", [](w::Image &i) { i.CutAfter("constraints.start.array[1].bits"); }, false, true,
       "failed reading constraints, old format??? ignoring constraints!!!"},
      {"start count past the file", [](w::Image &i) { i.Set("constraints.start.count", 0x7FFFFFFF); }, false, true,
       "failed reading constraints, old format??? ignoring constraints!!!"},
      {"bit count past the file", [](w::Image &i) { i.Set("constraints.end.array[1].n", 0x7FFFFFF0); }, false, true,
       "failed reading constraints, old format??? ignoring constraints!!!"},
      {"another second tag", [](w::Image &i) { i.Set("constraints.start.tag", 0x42); }, false, false,
       "failed reading `start_acoustic constraints bitarrays'"},
      {"another third tag", [](w::Image &i) { i.Set("constraints.end.tag", 0x42); }, false, false,
       "failed reading `end_acoustic constraints bitarrays'"},
  };
  for (const Case &c : cases) {
    w::Grammar grammar;
    grammar.arrays = {YesNo()};
    grammar.constraints = SmallConstraints();
    w::Image image = w::Write(grammar, 4);
    if (c.damage) c.damage(image);
    auto loaded = LoadImage(dir, image);
    // Trouble in the constraints does not make the set invalid, because they come after the
    // arrays, which have been read by then. Callers must therefore look at the constraint pointer
    // separately.
    ASSERT_EQ(loaded->set->valid, 1) << c.what << "\n" << loaded->err;
    EXPECT_EQ(loaded->set->constraints != nullptr, c.present) << c.what;
    EXPECT_EQ(loaded->control->ignore_constraints, c.ignore ? 1 : 0) << c.what;
    std::vector<std::string> errors;
    for (const std::string &line : loaded->lines) {
      // Lines that just inform are left out, so what remains must be exactly the expected error or
      // nothing.
      if (line.rfind("INFO: ", 0) != 0) errors.push_back(line);
    }
    if (c.message == nullptr) {
      EXPECT_EQ(errors, std::vector<std::string>{}) << c.what;
    } else {
      EXPECT_EQ(errors, std::vector<std::string>{std::string(who) + c.message}) << c.what;
    }
  }
}

TEST(NodeArrayFile, ConstraintsDecideTransitions) {
  TempDir dir;
  w::Grammar grammar;
  grammar.arrays = {YesNo()};
  grammar.constraints = SmallConstraints();
  // "yes" enters with start class c2 = 1 and end-array bit c4 = 3; "no" has no record.
  grammar.arrays[0].nodes[1].constraints = {0, 0, 1, 0, 3, 0};
  auto loaded = LoadImage(dir, w::Write(grammar, 4));
  ASSERT_EQ(loaded->set->valid, 1) << loaded->err;
  const NODE *yes = &loaded->set->arrays[0]->nodes[1];
  const NODE *no = &loaded->set->arrays[0]->nodes[2];
  ASSERT_NE(yes->constraints, nullptr);
  ASSERT_EQ(no->constraints, nullptr);
  const PFSG_CONTROL *control = loaded->control;
  // For i = 1 and j = 5 the call looks for bit 3 in end array 1, which has bits 3 and 6, and for
  // bit 5 in start array 1, which has just that bit, so the transition is allowed. Both bits must
  // be set: with i = 0 the end array has only bit 2, and with j = 4 the start bit is missing.
  struct Case {
    int i, j;
    int allowed;
  } cases[] = {
      {1, 5, 1},  // end[1] has bit 3, start[1] has bit 5
      {0, 5, 0},  // end[0] lacks bit 3
      {1, 4, 0},  // start[1] lacks bit 4
      {1, 9, 1},  // bit 9 is outside start[1] (8 bits): a bit that cannot be read counts as set
      {7, 5, 1},  // end array 7 does not exist: counts as set
      {-1, 5, 1},
  };
  for (const Case &c : cases) {
    OutputCapture capture;
    EXPECT_EQ(PfsgConstraintsAllowTransition(control, c.i, c.j, 0, yes), c.allowed) << c.i << " " << c.j;
    // A node without a record puts no limit on the transition, whatever i and j are.
    EXPECT_EQ(PfsgConstraintsAllowTransition(control, c.i, c.j, 0, no), 1);
  }
  loaded->control->ignore_constraints = 1;
  // The pair 0 and 5 was refused above, so being allowed now is the effect of the switch alone.
  EXPECT_EQ(PfsgConstraintsAllowTransition(control, 0, 5, 0, yes), 1);
}

// Invariants that a set accepted from any file must keep, so that the engine never indexes
// outside a record.
void ExpectSound(const StaticNodes &set, const std::string &what) {
  // The assertions below end just this function when they fail, so the calling test goes on with
  // its next variant.
  const int words = get_num_symbols(set.word_symbols);
  const int models = get_num_symbols(set.model_symbols);
  const int labels = set.labels->Count();
  for (int a = 0; a < set.num_arrays; ++a) {
    const NODE_ARRAY &array = *set.arrays[a];
    // An array without nodes has no index that could be valid, so its initial and final node are
    // not checked.
    if (array.num_nodes > 0) {
      ASSERT_TRUE(array.initial >= 0 && array.initial < array.num_nodes) << what;
      ASSERT_TRUE(array.final >= 0 && array.final < array.num_nodes) << what;
    }
    for (int n = 0; n < array.num_nodes; ++n) {
      const NODE &node = array.nodes[n];
      for (int k = 0; k < node.num_succs; ++k) ASSERT_LT(NaSuccIndex(node.succs[k]), array.num_nodes) << what;
      // The meaning of the word field depends on the flags: an inverted label index for a slot, a
      // node index for a static link and otherwise a word symbol. The range check must follow that
      // choice, because a value that is fine for one kind can be out of range for another.
      if (NodeFlagsAreDynamicSlot(node.flags)) {
        ASSERT_TRUE(~node.word >= 0 && ~node.word < labels) << what;
      } else if (NodeFlagsAreStaticLink(node.flags)) {
        ASSERT_TRUE(node.word >= 0 && node.word < array.num_nodes) << what;
      } else {
        // Symbols count from 1, with 0 for no word, so the number of symbols is itself a valid
        // value. The same holds for models below.
        ASSERT_TRUE(node.word >= 0 && node.word <= words) << what;
      }
      ASSERT_TRUE(node.model >= 0 && node.model <= models) << what;
    }
  }
}

TEST(NodeArrayFile, TruncatedAndCorruptedFilesNeverReachOutsideTheirRecords) {
  TempDir dir;
  // The fixed seed makes the same damaged files in each run, so the variant number in a failure
  // message is enough to find its bytes again.
  std::mt19937 random(20261219);
  for (int version : {1, 2, 4}) {
    w::Grammar grammar;
    grammar.arrays = {YesNo(), YesNo("digits")};
    // Version 4 adds a label, a slot that uses it and shared records, so the damage can also hit
    // those fields and the reading of an array whose records are dropped.
    if (version == 4) {
      grammar.labels = {"NAMES"};
      grammar.shared = true;
      grammar.arrays[1].nodes[3].flags = w::kLink | w::kDynamicSlot;
      grammar.arrays[1].nodes[3].link = 0;
    }
    if (version >= 2) grammar.constraints = SmallConstraints();
    const w::Image whole = w::Write(grammar, version);
    const std::vector<std::uint8_t> &bytes = whole.bytes();
    std::vector<std::vector<std::uint8_t>> variants;
    // These are all the proper beginnings of the file, from zero bytes up to one byte short of the
    // whole.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) variants.emplace_back(bytes.begin(), bytes.begin() + static_cast<long>(cut));
    for (int round = 0; round < 400; ++round) {
      std::vector<std::uint8_t> damaged = bytes;
      // Each copy gets one to four changes. They may fall on the same byte or write the value that
      // was already there, so a copy can come out with fewer changes or even none.
      const int flips = 1 + static_cast<int>(random() % 4);
      for (int f = 0; f < flips; ++f) {
        const std::size_t at = random() % damaged.size();
        // Small values, all ones and random bytes, which reach the range checks and the counts.
        const std::uint8_t choices[] = {0x00, 0x01, 0x7F, 0x80, 0xFF, static_cast<std::uint8_t>(random())};
        // The random byte among the choices is drawn in every round, even when another choice is
        // taken, so changing the list or the order of the draws changes all later variants.
        damaged[at] = choices[random() % 6];
      }
      variants.push_back(damaged);
    }
    int accepted = 0;
    for (std::size_t v = 0; v < variants.size(); ++v) {
      w::Image image;
      // The raw bytes go in as a single field, so damaged files are saved and loaded by the same
      // helper as the good ones.
      image.Put("all", variants[v]);
      auto loaded = LoadImage(dir, image);
      const std::string what = "version " + std::to_string(version) + " variant " + std::to_string(v);
      // Being refused is a correct result for any variant. What must not happen is a set that is
      // accepted and holds an index out of range.
      if (loaded->set->valid) {
        ++accepted;
        ExpectSound(*loaded->set, what);
      }
    }
    // Cuts before the end of the arrays all fail; the whole file and some corruptions load.
    EXPECT_GT(accepted, 0) << version;
    // Both limits keep the test meaningful: if nothing loaded, the soundness check would never
    // run, and if everything loaded, the reader would not be refusing cut files.
    EXPECT_LT(accepted, static_cast<int>(variants.size())) << version;
  }
}

}  // namespace
