// Accounting is process-wide and one-way, so the charges of NL results and values are checked in
// an executable of their own.
#include <gtest/gtest.h>

#include <string>

#include "nl/nl_environment.h"
#include "nl/nl_evaluate.h"
#include "nl/nl_handles.h"
#include "nl/nl_result.h"
#include "nl/nl_result_slots.h"
#include "utilities/memory.h"

namespace {

struct Account {
  long balance = 0, high_water = 0, calls = 0;
};

Account Read(const char *name) {
  Account a;
  GetMemoryAccount(name, &a.balance, &a.high_water, &a.calls);
  return a;
}

const char *const kMisc = "NL Misc Account";
const char *const kAssembly = "NL Interpretation Assembly Account";
const char *const kValues = "NL Value Account";

TEST(NLAccounting, ResultsInterpretationsAndHandlesHaveTheirOwnAccounts) {
  enable_memory_accounting();
  // The accounts belong to the whole process and may already hold something, so the test compares
  // with these starting balances and not with zero.
  long misc = Read(kMisc).balance, assembly = Read(kAssembly).balance, values = Read(kValues).balance;
  NLResult *result = NLInitializeResult(nullptr);
  EXPECT_EQ(WhichMemoryAccount(result), std::string(kMisc));
  EXPECT_EQ(Read(kMisc).balance - misc, static_cast<long>(sizeof(NLResult)));
  {
    nl_test::Handle value;
    EXPECT_EQ(WhichMemoryAccount(value.get()), std::string(kValues));
    nl_test::SetIntStructure(value, {{"h", 10}});
    EXPECT_EQ(WhichMemoryAccount(value.get()->value), std::string(kValues));
    // Taken after the handle has its structure, so the next check sees only what filling the slot
    // adds.
    long values_with_handle = Read(kValues).balance;
    ASSERT_EQ(NLFillSlotWithValue(result, "when", value), 0);
    // The slot holds a copy charged to assembly; the handle's account is unchanged.
    EXPECT_EQ(Read(kValues).balance, values_with_handle);
    EXPECT_GT(Read(kAssembly).balance, assembly);
    EXPECT_EQ(WhichMemoryAccount(result->interpretations), std::string(kAssembly));
    EXPECT_EQ(WhichMemoryAccount(result->active->slots[0].name), std::string(kAssembly));
    EXPECT_EQ(WhichMemoryAccount(result->active->slots[0].value), std::string(kAssembly));
    // A typed feature getter works on a temporary handle of its own, freed before it returns.
    long calls = Read(kValues).calls;
    int hour = 0;
    EXPECT_EQ(NLGetIntFeatureValue(value, "h", &hour), 0);
    EXPECT_EQ(hour, 10);
    // The temporary handle is gone by now and leaves no trace in the balance. Only the count of
    // calls shows that the account was used.
    EXPECT_GT(Read(kValues).calls, calls);
    EXPECT_EQ(Read(kValues).balance, values_with_handle);
  }
  EXPECT_EQ(Read(kValues).balance, values);
  NLFreeResult(result);
  // Freeing the result must also release the interpretations and slot copies hanging from it, so
  // both accounts return to where they started.
  EXPECT_EQ(Read(kMisc).balance, misc);
  EXPECT_EQ(Read(kAssembly).balance, assembly);
}

TEST(NLAccounting, EvaluationChargesTheParsingAccount) {
  enable_memory_accounting();
  const char *const parsing = "NL Parsing Account";
  long before = Read(parsing).balance;
  // The account name is an argument of operator new, so the object itself is charged there. The
  // constructor allocates more on the same account, which is why the growth exceeds the size of
  // the class.
  auto *environment = new (parsing) NLEnvironment(nullptr, 0);
  EXPECT_EQ(WhichMemoryAccount(environment), std::string(parsing));
  long empty = Read(parsing).balance;
  EXPECT_GT(empty - before, static_cast<long>(sizeof(NLEnvironment)));
  NLData three{};
  three.tag = kNLInt;
  three.integer = 3;
  // Both arguments point to the same node, and 3 with 3 must give 6.
  NLData *args[] = {&three, &three};
  NLData call{};
  call.tag = kNLFunctionCall;
  call.call = NLFunctionCallData{1, 0, 2, args};
  const NLData *six = EvaluateNLArgument(&call, -1, *environment);
  ASSERT_NE(six, nullptr);
  EXPECT_EQ(six->integer, 6);
  EXPECT_EQ(WhichMemoryAccount(six), std::string(parsing));
  EXPECT_GT(Read(parsing).balance, empty);
  // Values made during evaluation last until the sentence ends, so six must not be read after this
  // call and is not deleted on its own. The balance falls back to that of the idle environment,
  // and only the delete below returns it to the first figure.
  environment->EndSentence();
  EXPECT_EQ(Read(parsing).balance, empty);
  delete environment;
  EXPECT_EQ(Read(parsing).balance, before);
}

}  // namespace
