// Memory accounting is process-wide and one-way, so these tests have an executable of their own.
// Each structure charges the accounts its design names and gives back every byte when freed.
#include <gtest/gtest.h>

#include <string>

#include "lexicon/networks/constraint_bitarrays.h"
#include "lexicon/networks/node_array.h"
#include "lexicon/networks/node_array_file.h"
#include "lexicon/networks/nodes.h"
#include "lexicon/networks/pfsg.h"
#include "lexicon/networks/symbol_table.h"
#include "node-array-writer/node_array_writer.h"
#include "support/capture.h"
#include "support/temp_dir.h"
#include "utilities/memory.h"

namespace w = nawriter;

namespace {

// An account that GetMemoryAccount does not report counts as zero, so a test can take a starting
// balance before anything has been charged to that name.
long Balance(const char *account) {
  long balance = 0, high_water = 0, calls = 0;
  return GetMemoryAccount(account, &balance, &high_water, &calls) ? balance : 0;
}

class LexiconAccounts : public ::testing::Test {
 protected:
  // Runs before each test body, so accounting is already on when the body makes its first
  // allocation.
  void SetUp() override { enable_memory_accounting(); }
};

TEST_F(LexiconAccounts, SymbolTableChargesItsOwnName) {
  SYMBOL_TABLE *table = make_symbol_table("sym acct words", 1);
  // The shortest name, "word-0", has six characters, so 300 names need more than 1800 bytes even
  // before their terminators and the table itself are counted.
  for (int i = 0; i < 300; ++i) add_symbol(table, ("word-" + std::to_string(i)).c_str());
  EXPECT_GT(Balance("sym acct words"), 300 * 6);
  SYMBOL_TABLE *copy = copy_symbol_table(table);
  // The original goes first, so whatever balance is left must belong to the copy.
  free_symbol_table(table);
  EXPECT_GT(Balance("sym acct words"), 0);  // the copy has the same name and account
  free_symbol_table(copy);
  EXPECT_EQ(Balance("sym acct words"), 0);
}

TEST_F(LexiconAccounts, NodeArraysAndTheirCopies) {
  // The tests of this executable share the accounts, so this one compares differences from a
  // starting balance, not absolute values.
  const long before = Balance("node arrays");
  NODE_ARRAY *array = NaNodeArrayNew("g", 4, 0, 3, 0);
  array->nodes[0].num_succs = 2;
  // The successors are charged to the same account as the array, because the last check expects
  // deleting the array to bring that account back to its starting balance.
  array->nodes[0].succs = static_cast<SUCC *>(MALLOC(2, sizeof(SUCC), "node arrays"));
  array->nodes[0].succs[0] = NaMakeSucc(1, 0);
  array->nodes[0].succs[1] = NaMakeSucc(2, 0);
  EXPECT_GE(Balance("node arrays") - before, static_cast<long>(4 * sizeof(NODE)));
  const long assembly = Balance("node array assembly");
  NODE_ARRAY *copy = NaNodeArrayCopy(array);
  // The copy's successors go to an account of their own, and the amount is exact: node 0 has two
  // successors and the other nodes none, so two SUCC records are charged.
  EXPECT_EQ(Balance("node array assembly") - assembly, static_cast<long>(2 * sizeof(SUCC)));
  NaNodeArrayDelete(copy, 1);
  NaNodeArrayDelete(array, 1);
  EXPECT_EQ(Balance("node array assembly"), assembly);
  EXPECT_EQ(Balance("node arrays"), before);
}

TEST_F(LexiconAccounts, ALoadedFileGivesBackEverything) {
  mivra_test::TempDir dir;
  w::Grammar grammar;
  w::Array array;
  array.name = ".main";
  array.final = 1;
  w::Node word;
  word.word = "yes";
  word.model = "y";
  word.flags = w::kWordInitial | w::kWordFinal;
  word.constraints = {1, 2, 3, 4, 5, 6};
  word.succs = {{1, 0}};
  w::Node end;
  end.flags = w::kNull;
  array.nodes = {word, end};
  grammar.arrays = {array, array};
  grammar.shared = true;
  grammar.labels = {"NAMES"};
  grammar.constraints = w::Constraints{{{8, {1}}}, {{8, {2}}}, {{8, {3}}}};
  const std::string path = dir.File("g.na");
  w::Write(grammar, 4).Save(path);

  const char *accounts[] = {"node arrays", "constraints data", "constraints bitarrays struct",
                            "start_acoustic constraint bitarrays", "word symbols", "model symbols",
                            "Dynamic Grammar Acct"};
  // The seven entries match the names in accounts by index; a name added there needs this size and
  // the three loop bounds changed with it.
  long before[7];
  for (int i = 0; i < 7; ++i) before[i] = Balance(accounts[i]);
  PFSG_CONTROL *control = PfsgControlCreate();
  {
    mivra_test::OutputCapture quiet;
    auto *set = NewStaticNodesFromFile(control, path.c_str());
    ASSERT_EQ(set->valid, 1);
    // Each account must have grown while the set is loaded. Without this check the final
    // comparison would also pass for an account that was never charged.
    for (int i = 0; i < 7; ++i) EXPECT_GT(Balance(accounts[i]), before[i]) << accounts[i];
    // The constraints are released by a call of their own while the set still exists, and the
    // pointer is cleared so that the set does not hold a dangling one when it is deleted.
    PfsgFreeConstraintsBitarrays(set->constraints);
    set->constraints = nullptr;
    delete set;
  }
  // The control outlives the set loaded through it, and the balances are compared after both are
  // gone, so memory held by either would show.
  PfsgControlFree(control);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(Balance(accounts[i]), before[i]) << accounts[i];
}

}  // namespace
