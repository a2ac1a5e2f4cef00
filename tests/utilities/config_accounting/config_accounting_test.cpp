// Accounting is process-wide and cannot be switched off again, so these checks run in their own
// executable. A configuration charges its object and its record array to "Voxira Configuration"
// (room for 64 records at first, 8 more at each growth) and its texts to "string heap"; freeing
// gives every byte back, also after a failed build.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/environment.h"
#include "support/temp_dir.h"
#include "utilities/config.h"
#include "utilities/memory.h"
#include "utilities/messages.h"
#include "utilities/voxira_status.h"

using mivra_test::TempDir;

namespace {

constexpr const char *kAccount = "Voxira Configuration";
constexpr const char *kStrings = "string heap";

struct Figures {
  long balance = 0;
  long calls = 0;
};

Figures Read(const char *account) {
  Figures figures;
  long high_water = 0;
  if (!GetMemoryAccount(account, &figures.balance, &high_water, &figures.calls)) return Figures{};
  return figures;
}

long Text(const std::string &text) { return static_cast<long>(text.size() + 1); }

const long kObject = static_cast<long>(sizeof(VoxiraConfig));
const long kRecord = static_cast<long>(sizeof(ConfigParameter));

class ConfigAccounting : public ::testing::Test {
 protected:
  void SetUp() override {
    enable_memory_accounting();
    set_message_level(0);
    for (const char *name : {"VOXIRA", "TALVEN", "VOXIRA_RESOURCES"}) unsetenv(name);
  }
  void TearDown() override { set_message_level(4); }
};

TEST_F(ConfigAccounting, ObjectRecordsAndGrowthAreChargedToTheConfigurationAccount) {
  const Figures start = Read(kAccount);
  const Figures strings = Read(kStrings);

  VoxiraConfig *config = AllocConfigInternal();
  EXPECT_STREQ(WhichMemoryAccount(config), kAccount);
  EXPECT_STREQ(WhichMemoryAccount(config->records), kAccount);
  Figures made = Read(kAccount);
  EXPECT_EQ(made.balance - start.balance, kObject + 64 * kRecord);
  EXPECT_EQ(made.calls - start.calls, 2);

  // The first 64 records fit; their texts go to the string heap only.
  long text_bytes = 0;
  for (int i = 0; i < 64; ++i) {
    std::string name = "x.p" + std::to_string(i);
    std::string value = std::to_string(i * 7);
    ASSERT_EQ(AddParameterToConfiguration(config, name.c_str(), value.c_str(), "src", 0), VOXIRA_OK);
    text_bytes += Text(name) + Text(value) + Text("src");
  }
  EXPECT_EQ(Read(kAccount).balance, made.balance);
  EXPECT_EQ(Read(kAccount).calls, made.calls);
  EXPECT_EQ(Read(kStrings).balance - strings.balance, text_bytes);
  EXPECT_STREQ(WhichMemoryAccount(config->records[0].name), kStrings);
  EXPECT_STREQ(WhichMemoryAccount(config->records[0].value), kStrings);
  EXPECT_STREQ(WhichMemoryAccount(config->records[0].source), kStrings);

  // The 65th grows the array by 8 records in one resize that keeps its account.
  ASSERT_EQ(AddParameterToConfiguration(config, "x.more", "1", "src", 0), VOXIRA_OK);
  text_bytes += Text("x.more") + Text("1") + Text("src");
  EXPECT_EQ(config->capacity, 72);
  EXPECT_STREQ(WhichMemoryAccount(config->records), kAccount);
  Figures grown = Read(kAccount);
  EXPECT_EQ(grown.balance - start.balance, kObject + 72 * kRecord);
  EXPECT_EQ(grown.calls - made.calls, 1);

  // Replacing a value frees the old texts: only the difference stays charged.
  ASSERT_EQ(AddParameterToConfiguration(config, "x.p0", "a longer value", "another source", 1), VOXIRA_OK);
  text_bytes += Text("a longer value") - Text("0") + Text("another source") - Text("src");
  EXPECT_EQ(Read(kStrings).balance - strings.balance, text_bytes);
  EXPECT_EQ(Read(kAccount).balance, grown.balance);

  VoxiraConfigFree(config);
  Figures freed = Read(kAccount);
  EXPECT_EQ(freed.balance, start.balance);
  EXPECT_EQ(freed.calls - grown.calls, 2);
  EXPECT_EQ(Read(kStrings).balance, strings.balance);
}

TEST_F(ConfigAccounting, CopiesSettersAndChainsGiveEverythingBack) {
  const Figures start = Read(kAccount);
  const long strings = Read(kStrings).balance;
  VoxiraConfig *a = AllocConfigInternal();
  VoxiraConfig *b = AllocConfigInternal();
  a->next = b;
  b->previous = a;
  ASSERT_EQ(VoxiraConfigSetIntParameter(a, "rec.Pruning", 900), VOXIRA_OK);
  ASSERT_EQ(VoxiraConfigSetFloatParameter(b, "rec.GrammarWeight", 2.5f), VOXIRA_OK);
  ASSERT_EQ(VoxiraConfigSetStringParameter(b, "rec.ConfidenceMethod", "method"), VOXIRA_OK);
  const long two = 2 * (kObject + 64 * kRecord);
  EXPECT_EQ(Read(kAccount).balance - start.balance, two);
  const long texts = Text("rec.Pruning") + Text("900") + Text("Function VoxiraConfigSetIntParameter()") +
                     Text("rec.GrammarWeight") + Text("2.500000") + Text("Function VoxiraConfigSetFloatParameter()") +
                     Text("rec.ConfidenceMethod") + Text("method") + Text("Function VoxiraConfigSetStringParameter()");
  EXPECT_EQ(Read(kStrings).balance - strings, texts);

  int status = -1;
  VoxiraConfig *copy = VoxiraConfigCopy(b, &status);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(Read(kAccount).balance - start.balance, 2 * two);
  EXPECT_EQ(Read(kStrings).balance - strings, 2 * texts);
  VoxiraConfigFree(copy);  // the copy of the second element frees the copied chain
  EXPECT_EQ(Read(kAccount).balance - start.balance, two);
  EXPECT_EQ(Read(kStrings).balance - strings, texts);
  VoxiraConfigFree(a);
  EXPECT_EQ(Read(kAccount).balance, start.balance);
  EXPECT_EQ(Read(kStrings).balance, strings);
}

TEST_F(ConfigAccounting, BuildsReturnEveryByteOnSuccessAndOnFailure) {
  TempDir root;
  std::string many = "mp.Version 4\n";
  for (int i = 0; i < 70; ++i) many += "mp.Entry" + std::to_string(i) + " " + std::to_string(i) + "\n";
  for (const char *dir : {"good", "noversion"}) {
    root.Write(std::string(dir) + "/voxira-resources.defaults", "rec.Pruning 500\n");
    root.Write(std::string(dir) + "/models.configuration", "");
  }
  root.Write("good/package.configuration", many);
  root.Write("noversion/package.configuration", "mp.Other 1\n");
  std::string good = root.File("good");

  const Figures start = Read(kAccount);
  const long strings = Read(kStrings).balance;
  int status = -1;
  // rec.Pruning, mp.Version, 70 entries and package.Location: 73 records need 72 + 8 slots.
  VoxiraConfig *config = VoxiraConfigBuild(good.c_str(), &status);
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(config->count, 73);
  EXPECT_EQ(config->capacity, 80);
  EXPECT_EQ(Read(kAccount).balance - start.balance, kObject + 80 * kRecord);
  VoxiraConfigFree(config);
  EXPECT_EQ(Read(kAccount).balance, start.balance);
  EXPECT_EQ(Read(kStrings).balance, strings);

  // A missing package, a package without a version, and a second package that fails after a
  // first one was built and given its command-line assignments.
  EXPECT_EQ(VoxiraConfigBuild(root.File("absent").c_str(), &status), nullptr);
  EXPECT_EQ(VoxiraConfigBuild(root.File("noversion").c_str(), &status), nullptr);
  EXPECT_EQ(status, VOXIRA_UNKNOWN_PARAMETER);
  std::string args_text[] = {"prog", "-package", good, "rec.NumNBest=4", "-package", root.File("noversion")};
  char *argv[7] = {};
  for (int i = 0; i < 6; ++i) argv[i] = args_text[i].data();
  int argc = 6;
  EXPECT_EQ(VoxiraConfigBuildFromCommandLine(&argc, argv, 1, &status), nullptr);
  EXPECT_EQ(argc, 1);
  // A refused assignment fails the command line after the package was built.
  std::string refused_text[] = {"prog", "-package", good, "no.such=1"};
  char *refused[5] = {};
  for (int i = 0; i < 4; ++i) refused[i] = refused_text[i].data();
  argc = 4;
  EXPECT_EQ(VoxiraConfigBuildFromCommandLine(&argc, refused, 1, &status), nullptr);
  EXPECT_EQ(status, VOXIRA_UNKNOWN_PARAMETER);
  EXPECT_EQ(Read(kAccount).balance, start.balance);
  EXPECT_EQ(Read(kStrings).balance, strings);
}

}  // namespace
