// Making the record directory with its parents.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "client/session-log/make_path.h"
#include "support/capture.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Checks the creation of nested directories against a fresh temporary directory: which parents are
// made, what separates them, and that 1 means the directory exists afterwards and 0 that it could
// not be had. A path that is already there counts as success, which is also what lets several
// threads make the same one at once.
TEST(MakePath, MakesEveryMissingParent) {
  mivra_test::TempDir dir;
  std::string path = dir.File("a/b//c/d/");
  EXPECT_EQ(make_path(path.c_str()), 1);
  EXPECT_TRUE(fs::is_directory(dir.File("a/b/c/d")));
  EXPECT_EQ(make_path(path.c_str()), 1);  // already there
  EXPECT_EQ(make_path(""), 0);
  EXPECT_EQ(make_path(nullptr), 0);
}

TEST(MakePath, OnlySlashSeparates) {
  mivra_test::TempDir dir;
  std::string path = dir.File("C:\\x\\y");
  EXPECT_EQ(make_path(path.c_str()), 1);
  EXPECT_TRUE(fs::is_directory(path));  // one directory of that name
  EXPECT_FALSE(fs::exists(dir.File("C:")));
  // The result is the index of the first slash at or after the start position, or -1 if there is
  // none; the backslash at index 1 is passed over.
  EXPECT_EQ(find_path_separator("a\\b/c", 0), 3);
  EXPECT_EQ(find_path_separator("a/b/c", 2), 3);
  EXPECT_EQ(find_path_separator("abc", 0), -1);
}

TEST(MakePath, AFileInThePathFails) {
  mivra_test::TempDir dir;
  std::string file = dir.Write("plain", "x");
  mivra_test::OutputCapture capture;
  EXPECT_EQ(make_path((file + "/sub").c_str()), 0);
  EXPECT_EQ(make_directory(file.c_str()), 0);
  capture.Stop();
  EXPECT_NE(capture.err().find("make_directory: Path '" + file + "' exists but is not a directory!"),
            std::string::npos)
      << capture.err();
}

// Another thread may create a level between this one's check and its own attempt; that must still
// end in 1. Repeated on new directories because the overlap depends on timing.
TEST(MakePath, ClientsMakingTheSamePathAtOnceAllSucceed) {
  for (int round = 0; round < 20; ++round) {
    mivra_test::TempDir dir;
    std::string path = dir.File("x/y/z/w");
    // Each thread writes its own element, so no lock is needed, and -1 marks one that never stored
    // a result.
    std::vector<int> results(8, -1);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < results.size(); ++t)
      threads.emplace_back([&, t] { results[t] = make_path(path.c_str()); });
    for (std::thread &thread : threads) thread.join();
    for (int r : results) EXPECT_EQ(r, 1);
  }
}

}  // namespace
