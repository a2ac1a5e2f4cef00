// Accounting of NL command compiling and of dynamic label networks, in an executable of its own
// because accounting is process-wide and one-way.
#include <gtest/gtest.h>

#include <string>

#include "lexicon/word-grammar/word_grammar_info.h"
#include "lexicon/word-grammar/word_grammar_info_list.h"
#include "nl/nl_command_compiler.h"
#include "nl/nl_compile_info.h"
#include "nl/nl_word_grammar.h"
#include "nl/nl_command_text.h"
#include "nl/nl_interpret_fixture.h"
#include "utilities/memory.h"

namespace {

long Balance(const char *account) {
  long balance = 0, high = 0, calls = 0;
  GetMemoryAccount(account, &balance, &high, &calls);
  return balance;
}

TEST(NLCompileInfo, StandaloneInfoMakesAndReleasesItsOwnPools) {
  enable_memory_accounting();
  long before = Balance(kNLCompilationAccount);
  NLCompileInfo info;
  // Index 0 is left null and "city" stands at 1, which is the operand expected of the compiled
  // fill command below.
  char *names[] = {nullptr, const_cast<char *>("city")};
  ASSERT_EQ(InitializeNLCompileInfo(&info, 1, names, nullptr, 0, -1, 0, nullptr, nullptr, nullptr, nullptr, 1), 1);
  ASSERT_NE(info.command_pool, nullptr);
  EXPECT_EQ(info.quiet, 0);
  std::size_t position = 0;
  std::int32_t string_variable = 0;
  NLCommand *commands = nullptr;
  ASSERT_EQ(CompileNLCommandList("{ <city [<a (1 2)>]> }", &position, &commands, &string_variable, &info), 1);
  ASSERT_NE(commands, nullptr);
  // The array carries no count. A command of the end type follows the last real one, so a reader
  // walks it until that type turns up.
  EXPECT_EQ(commands[0].type, kNLFillSlot);
  EXPECT_EQ(commands[0].operand, 1);
  EXPECT_EQ(nl_test::CompiledText(commands[0].expression), "[<a (1 2)>]");
  EXPECT_EQ(commands[1].type, kNLEndOfCommands);
  EXPECT_GT(Balance(kNLCompilationAccount), before);
  // The compiled commands lie in the pools of the info, so this one call frees them too, and they
  // must not be used afterwards.
  ReleaseNLCompileInfo(&info);
  EXPECT_EQ(Balance(kNLCompilationAccount), before);
}

TEST(NLDynamicAccounting, ReplacingAListAgainAndAgainDoesNotGrowMemory) {
  enable_memory_accounting();
  nl_test::Interpreting f(R"(
slot name id
grammar NAMES
dynamic NAMES
)");
  // A hundred words, each with its own command that fills both name and id, so a result shows
  // exactly which word's command ran.
  WordGrammarInfoList *list = WGILNew();
  for (int i = 0; i < 100; ++i) {
    std::string name = "name" + std::to_string(i);
    WordGrammarInfo *item = WGINew(name.c_str());
    std::string command = "{ <name " + name + "> <id " + std::to_string(i) + "> }";
    WGISetNLCommand(item, command.c_str());
    WGILAddItem(list, item);
    // Safe to delete right after the add, as the list works on its own copy.
    WGIDelete(item);
  }
  const char *const accounts[] = {kNLDynamicAccount, kNLCompilationAccount, "NL Parsing Account", "NL Misc Account",
                                  "NL Interpretation Assembly Account"};
  long before[5];
  // These balances are read after the list is built, so its own memory does not count as growth.
  for (int a = 0; a < 5; ++a) before[a] = Balance(accounts[a]);
  ASSERT_EQ(NLSetWordGrammar("NAMES", list, &f.grammar(), &f.interpreter()), 0);
  ASSERT_EQ(f.Run("name42"), 0);
  // The slots come out as id before name although the command fills name first, so the output does
  // not follow the command's order.
  EXPECT_EQ(f.Show(), "{<id 42> <name name42>} (1, 1)");
  EXPECT_GT(Balance(kNLDynamicAccount), before[0]);
  long first[5];
  // The second set of figures includes the installed words and whatever the first interpretation
  // keeps. From here on, replacing the list must be neutral.
  for (int a = 0; a < 5; ++a) first[a] = Balance(accounts[a]);
  for (int round = 0; round < 1000; ++round)
    ASSERT_EQ(NLSetWordGrammar("NAMES", list, &f.grammar(), &f.interpreter()), 0);
  // Equality after 1000 replacements is a strict check: even one byte kept per round would show
  // up, and the message names the account.
  for (int a = 0; a < 5; ++a) EXPECT_EQ(Balance(accounts[a]), first[a]) << accounts[a];
  ASSERT_EQ(f.Run("name7"), 0);
  EXPECT_EQ(f.Show(), "{<id 7> <name name7>} (1, 1)");
  // Emptying the label gives back all but the dynamic words.
  ASSERT_EQ(NLSetWordGrammar("NAMES", nullptr, &f.grammar(), &f.interpreter()), 0);
  // The balance is only required to be lower than with the list installed, not back to the start.
  EXPECT_LT(Balance(kNLDynamicAccount), first[0]);
  // The grammar never took over the list, so the test still has to delete it after all the calls
  // that use it.
  WGILDelete(list);
}

}  // namespace
