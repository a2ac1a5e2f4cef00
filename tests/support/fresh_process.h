#pragma once
// Runs a test body in a fresh process: the threadsafe death-test style re-executes the binary, so
// the body sees process-wide state as the library starts. The child exits 1 when the body failed.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#define IN_FRESH_PROCESS(body)                               \
  do {                                                       \
    GTEST_FLAG_SET(death_test_style, "threadsafe");          \
    EXPECT_EXIT(                                             \
        {                                                    \
          body;                                              \
          std::fflush(nullptr);                              \
          std::_Exit(::testing::Test::HasFailure() ? 1 : 0); \
        },                                                   \
        ::testing::ExitedWithCode(0), "");                   \
  } while (0)
