// Accounting is process-wide and cannot be switched off again, so these checks run in their own
// executable.
#include <gtest/gtest.h>

#include <cstring>

#include "utilities/memory.h"
#include "utilities/messages.h"
#include "utilities/string_utils.h"

namespace {

long Balance(const char *account) {
  long balance = 0;
  // A false return counts as balance 0, so a starting figure can be taken for an account that
  // cannot be read yet.
  return GetMemoryAccount(account, &balance, nullptr, nullptr) ? balance : 0;
}

TEST(ListAccounting, ListsAreChargedToListMemoryAndGiveItAllBack) {
  enable_memory_accounting();
  const long start = Balance("List Memory");
  int items[20];
  LIST *list = make_list(2);
  ASSERT_NE(list, nullptr);
  ASSERT_STREQ(WhichMemoryAccount(list), "List Memory");
  ASSERT_STREQ(WhichMemoryAccount(list->items), "List Memory");
  const long made = Balance("List Memory");
  // The header and the two pointer slots are separate blocks, both charged to this account.
  EXPECT_EQ(made - start, static_cast<long>(sizeof(LIST) + 2 * sizeof(void *)));
  for (int &item : items) add_to_list_fcn(&item, list);  // grows by 2 up to 20
  EXPECT_EQ(list->capacity, 20);
  EXPECT_STREQ(WhichMemoryAccount(list->items), "List Memory");
  // Twenty items fill the last step exactly, so only the header and 20 slots may remain charged;
  // arrays outgrown on the way must have been given back.
  EXPECT_EQ(Balance("List Memory") - start, static_cast<long>(sizeof(LIST) + 20 * sizeof(void *)));

  LIST *copy = copy_list(list);
  LIST *empty = make_list(0);
  EXPECT_STREQ(WhichMemoryAccount(copy->items), "List Memory");
  // The copy is freed with one entry fewer than it was made with, and the balance must still
  // return to start. The items live on the stack, so only list storage is released.
  remove_from_list(&items[3], copy);
  free_list(copy);
  free_list(empty);
  free_list(list);
  EXPECT_EQ(Balance("List Memory"), start);
}

TEST(ListAccounting, PackageIdReturnsWhatItTakes) {
  enable_memory_accounting();
  set_message_level(0);
  const long strings = Balance("string heap");
  const long objects = Balance("No Account");
  for (const char *text : {"VOXIRA,demo,1100,3", "VOXIRA-v6.0.2-17", "VOXIRA,short", "VOXIRA-", "other"}) {
    PackageId *id = new PackageId(text);
    EXPECT_STREQ(WhichMemoryAccount(id), "No Account");
    EXPECT_STREQ(WhichMemoryAccount(id->Text()), "string heap");
    delete id;
    EXPECT_EQ(Balance("string heap"), strings) << text;
    EXPECT_EQ(Balance("No Account"), objects) << text;
  }
  // The level set above outlives this test, so it is put back to 4.
  set_message_level(4);
}

}  // namespace
