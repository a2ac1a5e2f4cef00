// The nl-grammar-writer command line: it writes both files of a package, lists their fields and
// damages the ones named.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "nl/nl_static_grammar.h"
#include "support/capture.h"
#include "support/temp_dir.h"

namespace {

using mivra_test::TempDir;

// The tests run the built executable from the binary directory, so the tool has to be built before
// them.
const std::string kWriter = std::string(MIVRA_BINARY_DIR) + "/tools/nl-grammar-writer/nl-grammar-writer";

// The exit code and standard output of the writer.
int RunWriter(const std::string &arguments, std::string *out = nullptr) {
  // The command goes through a shell, and 2>&1 folds error output into the same pipe, so the text
  // handed back also holds the diagnostics that the last check searches for.
  std::unique_ptr<FILE, int (*)(FILE *)> pipe(popen((kWriter + " " + arguments + " 2>&1").c_str(), "r"), pclose);
  if (!pipe) return -1;
  std::string text;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) text += buffer;
  // The pipe is released from its owner first because pclose must run once only, and its return
  // value, which a deleter would drop, carries the exit status.
  int status = pclose(pipe.release());
  if (out != nullptr) *out = text;
  // A writer killed by a signal has no exit code and gives -1, the same as a pipe that could not
  // be opened.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Gives back the load status of the package in the directory. The grammar lives in an inner scope,
// so messages from its destruction are captured along with those from loading.
int Load(const TempDir &dir, std::string *errors) {
  int status = -1;
  mivra_test::OutputCapture capture;
  { NLStaticGrammar grammar(dir.path().c_str(), &status); }
  capture.Stop();
  *errors = capture.err();
  return status;
}

TEST(NLGrammarWriterCli, WritesListsAndDamages) {
  TempDir dir;
  const std::string description =
      dir.Write("grammar.txt",
                "slot city\ngrammar G start=s\nnode s null succ=w\nnode w word,final label=boston cmd=fill(city 1)\n");
  const std::string out = dir.path().string();
  std::string listing, errors;
  // Every run that follows writes into this same directory, so each Load sees the package as the
  // latest run left it.
  ASSERT_EQ(RunWriter("--list-fields " + description + " " + out, &listing), 0) << listing;
  EXPECT_NE(listing.find("shared slot[1].length "), std::string::npos) << listing;
  EXPECT_NE(listing.find("server node[0].succ[0] "), std::string::npos) << listing;
  EXPECT_EQ(Load(dir, &errors), 0) << errors;
  // The description has two nodes, s and w, so valid successors are 0 and 1, and 2 is the first
  // value out of range.
  ASSERT_EQ(RunWriter("--set server:node[0].succ[0]=2 " + description + " " + out), 0);
  EXPECT_EQ(Load(dir, &errors), 115);
  EXPECT_NE(errors.find("Successor 2 outside 0..1"), std::string::npos) << errors;
  ASSERT_EQ(RunWriter("--cut-at shared:next_marker " + description + " " + out), 0);
  EXPECT_EQ(Load(dir, &errors), 115);
  EXPECT_NE(errors.find("NLReadInt: Failed to read int"), std::string::npos) << errors;
  ASSERT_EQ(RunWriter("--version 17 " + description + " " + out), 0);
  EXPECT_EQ(Load(dir, &errors), 110);
  ASSERT_EQ(RunWriter("--truncate server:2 " + description + " " + out), 0);
  EXPECT_EQ(Load(dir, &errors), 3);  // "16" without its line end and no magic
  EXPECT_NE(RunWriter("--set nowhere:x=1 " + description + " " + out), 0);
  EXPECT_NE(RunWriter("--set server:no_such_field=1 " + description + " " + out), 0);
  EXPECT_NE(RunWriter(dir.Write("bad.txt", "node x null\n") + " " + out, &listing), 0);
  EXPECT_NE(listing.find("line 1: node before any grammar"), std::string::npos) << listing;
}

}  // namespace
