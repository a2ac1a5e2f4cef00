// The package's NL grammar shared in a client's resource pool.
#include "nl/nl_shared_grammar.h"

#include <gtest/gtest.h>

#include <sstream>

#include "nl-grammar-writer/description.h"
#include "nl-grammar-writer/nl_grammar_writer.h"
#include "support/capture.h"
#include "support/config_ptr.h"
#include "support/temp_dir.h"

namespace {

using mivra_test::TempDir;

// Builds a grammar with one slot and the single word "boston", in memory. EXPECT is used because
// ASSERT can't be used in a function that returns a value.
nlwriter::Files Files() {
  nlwriter::Grammar grammar;
  std::istringstream in("slot city\ngrammar G start=w\nnode w word,final label=boston cmd=fill(city \"boston\")\n");
  std::string error;
  EXPECT_TRUE(nlwriter::ParseDescription(in, &grammar, &error)) << error;
  return nlwriter::Write(grammar);
}

class SharedGrammar : public ::testing::Test {
 protected:
  // Both files go into the temporary directory that package.Location names. The two settings that
  // switch the grammar on are left to each test.
  void SetUp() override {
    nlwriter::Files files = Files();
    files.shared.Save(dir_.File("nl_shared_info"));
    files.server.Save(dir_.File("nl_server_info"));
    AddParameterToConfiguration(config_.get(), "package.Location", dir_.path().c_str(), "test", 0);
  }
  void Set(const char *name, const char *value) {
    ASSERT_EQ(AddParameterToConfiguration(config_.get(), name, value, "test", 0), 0);
  }

  // Members are destroyed in reverse order, so the pool goes first, while the configuration and
  // the directory still exist.
  TempDir dir_;
  mivra_test::ConfigPtr config_{AllocConfigInternal()};
  ResourcePool pool_;
};

TEST_F(SharedGrammar, TwoUsersOfOneClientHoldTheSameGrammar) {
  Set("package.NLDefined", "1");
  Set("rec.Interpret", "TRUE");
  // Two separate clients of one pool stand for two users, so equal pointers below mean the pool
  // handed out one grammar.
  ResourcePoolClient first(&pool_), second(&pool_);
  int status = -1;
  mivra_test::OutputCapture capture;
  NLStaticGrammar *a = NLGetSharedGrammar(first, config_.get(), &status);
  EXPECT_EQ(status, 0);
  NLStaticGrammar *b = NLGetSharedGrammar(second, config_.get(), &status);
  capture.Stop();
  EXPECT_EQ(status, 0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->WordIndex("boston"), 1);
  // Read once: one "Reading" message for the two users.
  std::size_t first_read = capture.err().find("Reading compiled NL grammar");
  ASSERT_NE(first_read, std::string::npos);
  // The search starts one past the first hit, so a second message anywhere later in the output
  // would be found.
  EXPECT_EQ(capture.err().find("Reading compiled NL grammar", first_read + 1), std::string::npos);
  EXPECT_GE(pool_.ShareCount(NLSharedGrammarIdentifier(dir_.path().c_str()).c_str()), 0);
}

TEST_F(SharedGrammar, NothingIsReadUnlessBothSettingsAreOn) {
  ResourcePoolClient user(&pool_);
  int status = -1;
  // Each pair turns exactly one setting off. That isn't an error: the grammar is null, but the
  // status is 0 and nothing is printed.
  for (auto [defined, interpret] : {std::pair{"1", "FALSE"}, std::pair{"0", "TRUE"}}) {
    Set("package.NLDefined", defined);
    Set("rec.Interpret", interpret);
    mivra_test::OutputCapture capture;
    EXPECT_EQ(NLGetSharedGrammar(user, config_.get(), &status), nullptr);
    capture.Stop();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(capture.err(), "");
  }
}

TEST_F(SharedGrammar, ADamagedGrammarFailsEveryTimeNeverBusy) {
  nlwriter::Files files = Files();
  // Drops the last three bytes and saves over the file that SetUp wrote; the shared file stays
  // whole.
  files.server.CutTo(files.server.bytes().size() - 3);
  files.server.Save(dir_.File("nl_server_info"));
  Set("package.NLDefined", "1");
  Set("rec.Interpret", "TRUE");
  // The second attempt uses a new client on the same pool. It must report 115 and the read error
  // again, which shows that the first failure left no half-made entry that later users would find
  // busy.
  for (int attempt = 0; attempt < 2; ++attempt) {
    ResourcePoolClient user(&pool_);
    int status = -1;
    mivra_test::OutputCapture capture;
    EXPECT_EQ(NLGetSharedGrammar(user, config_.get(), &status), nullptr);
    capture.Stop();
    EXPECT_EQ(status, 115) << attempt;
    EXPECT_NE(capture.err().find("Failed to read int"), std::string::npos) << capture.err();
  }
}

}  // namespace
