// Vectors, arrays and matrices are charged to the account "Front End" and give it all back.
// Its own executable: accounting, once switched on, stays on for the process.

#include <gtest/gtest.h>

#include <cstring>

#include "front-end/dsp/f_array.h"
#include "front-end/dsp/f_matrix.h"
#include "front-end/dsp/f_vector.h"
#include "utilities/memory.h"

namespace {

long front_end_balance() {
  long balance = 0, high_water = 0, calls = 0;
  GetMemoryAccount("Front End", &balance, &high_water, &calls);
  return balance;
}

TEST(FrontEndAccount, RecordsAndDataAreChargedAndReleased) {
  enable_memory_accounting();
  const long before = front_end_balance();

  F_VECTOR *named = alloc_named_f_vector(8, "window");
  VECTOR_OF_F_VECTORS *rows = alloc_vector_of_f_vectors_of_size(3, 4);
  VECTOR_OF_OFFSET_F_VECTORS *bank = alloc_vector_of_offset_f_vectors(2);
  bank->vectors[1] = alloc_offset_f_vector(5);
  float *array = f_array_alloc(16);
  float **matrix = alloc_f_matrix(3, 3);
  VECTOR_OF_F_MATRICES *stack = alloc_vector_of_f_matrices(2, 2, 2);

  for (const void *block : {static_cast<const void *>(named), static_cast<const void *>(named->values),
                            static_cast<const void *>(rows->vectors[2]->values), static_cast<const void *>(bank),
                            static_cast<const void *>(bank->vectors[1]->values), static_cast<const void *>(array),
                            static_cast<const void *>(matrix), static_cast<const void *>(stack->matrices[1])}) {
    ASSERT_NE(WhichMemoryAccount(block), nullptr);
    EXPECT_STREQ(WhichMemoryAccount(block), "Front End");
  }
  // The name is a string copy, charged where string copies go.
  EXPECT_STREQ(WhichMemoryAccount(named->name), "string heap");
  EXPECT_GT(front_end_balance(), before);

  free_f_vector(named);
  free_vector_of_f_vectors(rows);
  free_vector_of_offset_f_vectors(bank);
  FREE(array);
  free_f_matrix(matrix);
  free_vector_of_f_matrices(stack);
  EXPECT_EQ(front_end_balance(), before);
}

}  // namespace
