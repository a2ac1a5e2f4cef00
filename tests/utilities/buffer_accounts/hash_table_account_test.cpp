#include <gtest/gtest.h>

#include <string>

#include "utilities/hash_table.h"
#include "utilities/memory.h"

namespace {

// A key made of a prefix and a number.
std::string numbered(const char *prefix, int i) {
  std::string key(prefix);
  key += std::to_string(i);
  return key;
}

long balance(const char *account) {
  long b = 0, high = 0, calls = 0;
  if (!GetMemoryAccount(account, &b, &high, &calls)) return -1;
  return b;
}

TEST(HashTableAccountTest, TableMemoryIsChargedToItsNameAndReturnedWhole) {
  enable_memory_accounting();
  HASH_TABLE *table = make_string_hash("Words", 10);
  ASSERT_NE(table, nullptr);
  // Record, two arrays of 150 pointer-wide slots and the key buffer with the name.
  long made = balance("Hash Table:Words");
  EXPECT_GE(made, 150 * 16);
  for (int i = 0; i < 500; ++i) ASSERT_EQ(put_string_hash_fcn(numbered("w", i).c_str(), i, 1, table), 1);
  EXPECT_GT(table->size, 150);
  EXPECT_GT(balance("Hash Table:Words"), made);
  free_string_hash(table);
  EXPECT_EQ(balance("Hash Table:Words"), 0);
}

}  // namespace
