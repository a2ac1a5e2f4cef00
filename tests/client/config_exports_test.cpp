// The configuration through the exported functions of the built shared library, as a host
// reaches them: build from a real package directory and read typed values back.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/mivra.h"
#include "client/shared_library.h"
#include "support/capture.h"
#include "support/temp_dir.h"

using mivra_test::OutputCapture;
using mivra_test::TempDir;

namespace {

// Builds configurations through the library's exported functions and reads them back as a host
// would. The fixture resolves the functions by name into typed pointers and writes a small package
// whose files overlap, so the tests can see which file wins. One test follows a configuration
// through reading, setting, copying and freeing; another layers command-line, string-array and
// file settings on one configuration; the last covers the process-wide message level. The macro
// uses the function's name twice, as the pointer's type and as the text to look up, so the two
// cannot differ.
#define MIVRA_FIND(name) Lookup<decltype(&name)>(#name)

class ConfigExports : public SharedLibraryTest {
 protected:
  // A fatal assertion in the base SetUp returns only from that function, so its outcome must be
  // tested here before a lookup uses the library.
  void SetUp() override {
    SharedLibraryTest::SetUp();
    if (HasFatalFailure()) return;
    build = MIVRA_FIND(VoxiraConfigBuildPublicWrapper);
    from_command_line = MIVRA_FIND(VoxiraConfigBuildFromCommandLinePublicWrapper);
    build_simple = MIVRA_FIND(VoxiraConfigBuildSimplePublicWrapper);
    build_set_debug_level = MIVRA_FIND(VoxiraConfigBuildSetDebugLevelPublicWrapper);
    from_filename = MIVRA_FIND(VoxiraConfigFromFilenamePublicWrapper);
    from_string_array = MIVRA_FIND(VoxiraConfigFromStringArrayPublicWrapper);
    copy = MIVRA_FIND(VoxiraConfigCopyPublicWrapper);
    free_config = MIVRA_FIND(VoxiraConfigFreePublicWrapper);
    num_packages = MIVRA_FIND(VoxiraConfigGetNumPackagesPublicWrapper);
    ith_package = MIVRA_FIND(VoxiraConfigGetConfigForIthPackagePublicWrapper);
    get_int = MIVRA_FIND(VoxiraConfigGetIntParameterPublicWrapper);
    get_float = MIVRA_FIND(VoxiraConfigGetFloatParameterPublicWrapper);
    get_string = MIVRA_FIND(VoxiraConfigGetStringParameterPublicWrapper);
    get_as_string = MIVRA_FIND(VoxiraConfigGetParameterAsStringPublicWrapper);
    get_source = MIVRA_FIND(VoxiraConfigGetParameterSourcePublicWrapper);
    exists = MIVRA_FIND(VoxiraConfigParameterExistsPublicWrapper);
    is_from_source = MIVRA_FIND(VoxiraConfigParameterIsFromSourcePublicWrapper);
    list = MIVRA_FIND(VoxiraConfigGetParameterListPublicWrapper);
    list_for_owner = MIVRA_FIND(VoxiraConfigGetParameterListForOwnerPublicWrapper);
    print = MIVRA_FIND(VoxiraConfigPrintPublicWrapper);
    set_int = MIVRA_FIND(VoxiraConfigSetIntParameterPublicWrapper);
    set_float = MIVRA_FIND(VoxiraConfigSetFloatParameterPublicWrapper);
    set_string = MIVRA_FIND(VoxiraConfigSetStringParameterPublicWrapper);
    // If one export is missing the fixture fails here and the test body does not run, so the tests
    // call these pointers without checking them again.
    ASSERT_TRUE(build && from_command_line && build_simple && build_set_debug_level && from_filename &&
                from_string_array && copy && free_config && num_packages && ith_package && get_int && get_float &&
                get_string && get_as_string && get_source && exists && is_from_source && list && list_for_owner &&
                print && set_int && set_float && set_string);

    // rec.Pruning is given here as 500 and in voxira-resources as 700, which shows the order of
    // precedence; rec.NumNBest appears only here, so its 2 must come through from the defaults.
    root_.Write("pkg/voxira-resources.defaults", "rec.Pruning 500\nrec.NumNBest 2\n");
    // The variable stands for the package directory, so the value read back is dir_ followed by
    // /models.
    root_.Write("pkg/models.configuration", "model.Dir ${VOXIRA_PACKAGE}/models\n");
    root_.Write("pkg/package.configuration",
                "mp.Version 4\nrec.GrammarWeight 2.5\nrec.ConfidenceMethod fast\nrec.GenConfidence TRUE\n");
    root_.Write("pkg/voxira-resources", "rec.Pruning 700\n");
    dir_ = root_.File("pkg");
  }
  // GoogleTest makes a new fixture object for each test, so one test's files and changes are not
  // seen by the next.
  TempDir root_;
  std::string dir_;

  decltype(&VoxiraConfigBuildPublicWrapper) build = nullptr;
  decltype(&VoxiraConfigBuildFromCommandLinePublicWrapper) from_command_line = nullptr;
  decltype(&VoxiraConfigBuildSimplePublicWrapper) build_simple = nullptr;
  decltype(&VoxiraConfigBuildSetDebugLevelPublicWrapper) build_set_debug_level = nullptr;
  decltype(&VoxiraConfigFromFilenamePublicWrapper) from_filename = nullptr;
  decltype(&VoxiraConfigFromStringArrayPublicWrapper) from_string_array = nullptr;
  decltype(&VoxiraConfigCopyPublicWrapper) copy = nullptr;
  decltype(&VoxiraConfigFreePublicWrapper) free_config = nullptr;
  decltype(&VoxiraConfigGetNumPackagesPublicWrapper) num_packages = nullptr;
  decltype(&VoxiraConfigGetConfigForIthPackagePublicWrapper) ith_package = nullptr;
  decltype(&VoxiraConfigGetIntParameterPublicWrapper) get_int = nullptr;
  decltype(&VoxiraConfigGetFloatParameterPublicWrapper) get_float = nullptr;
  decltype(&VoxiraConfigGetStringParameterPublicWrapper) get_string = nullptr;
  decltype(&VoxiraConfigGetParameterAsStringPublicWrapper) get_as_string = nullptr;
  decltype(&VoxiraConfigGetParameterSourcePublicWrapper) get_source = nullptr;
  decltype(&VoxiraConfigParameterExistsPublicWrapper) exists = nullptr;
  decltype(&VoxiraConfigParameterIsFromSourcePublicWrapper) is_from_source = nullptr;
  decltype(&VoxiraConfigGetParameterListPublicWrapper) list = nullptr;
  decltype(&VoxiraConfigGetParameterListForOwnerPublicWrapper) list_for_owner = nullptr;
  decltype(&VoxiraConfigPrintPublicWrapper) print = nullptr;
  decltype(&VoxiraConfigSetIntParameterPublicWrapper) set_int = nullptr;
  decltype(&VoxiraConfigSetFloatParameterPublicWrapper) set_float = nullptr;
  decltype(&VoxiraConfigSetStringParameterPublicWrapper) set_string = nullptr;
};

TEST_F(ConfigExports, BuildFromAPackageAndReadTypedValues) {
  int status = -1;
  VoxiraConfig *config = build(dir_.c_str(), &status);
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(status, VOXIRA_OK);

  int value = 0;
  EXPECT_EQ(get_int(config, "rec.Pruning", &value), VOXIRA_OK);
  EXPECT_EQ(value, 700);
  EXPECT_EQ(get_int(config, "rec.NumNBest", &value), VOXIRA_OK);
  EXPECT_EQ(value, 2);
  // The package file says TRUE, and reading it as an integer gives 1.
  EXPECT_EQ(get_int(config, "rec.GenConfidence", &value), VOXIRA_OK);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(get_int(config, "mp.Version", &value), VOXIRA_OK);
  EXPECT_EQ(value, 4);
  // No package file sets this name, so the call reports that through its status.
  EXPECT_EQ(get_int(config, "rec.RejectWeight", &value), VOXIRA_PARAMETER_NOT_SET);
  float number = 0;
  EXPECT_EQ(get_float(config, "rec.GrammarWeight", &number), VOXIRA_OK);
  // 2.5 has an exact binary form, so plain equality is enough here.
  EXPECT_EQ(number, 2.5f);
  char buffer[1024];
  EXPECT_EQ(get_string(config, "rec.ConfidenceMethod", buffer, sizeof buffer), VOXIRA_OK);
  EXPECT_STREQ(buffer, "fast");
  EXPECT_EQ(get_string(config, "model.Dir", buffer, sizeof buffer), VOXIRA_OK);
  EXPECT_EQ(std::string(buffer), dir_ + "/models");
  EXPECT_EQ(get_as_string(config, "rec.GrammarWeight", buffer, sizeof buffer), VOXIRA_OK);
  // The text comes back as the file wrote it, not reformatted from a float; compare the value set
  // by set_float further down.
  EXPECT_STREQ(buffer, "2.5");

  int user_set = -1;
  EXPECT_EQ(get_source(config, "rec.Pruning", buffer, sizeof buffer, &user_set), VOXIRA_OK);
  EXPECT_EQ(std::string(buffer), dir_ + "/voxira-resources");
  EXPECT_EQ(user_set, 1);
  // None of the files written in SetUp has package.Location; the build adds it and records its own
  // source name for it.
  EXPECT_EQ(exists(config, "package.Location"), 1);
  EXPECT_EQ(is_from_source(config, "package.Location", "Configuration Internals"), 1);
  EXPECT_EQ(num_packages(config, &status), 1);
  // With a single package, index 0 gives the very same pointer, not a copy, so it must not be
  // freed separately.
  EXPECT_EQ(ith_package(config, 0, &status), config);

  EXPECT_EQ(set_int(config, "rec.Pruning", 1200), VOXIRA_OK);
  EXPECT_EQ(set_float(config, "rec.GrammarWeight", 4.0f), VOXIRA_OK);
  EXPECT_EQ(set_string(config, "rec.ConfidenceMethod", "slow"), VOXIRA_OK);
  // The copy is taken after the three changes and read after the original is freed, so it must
  // carry the new values and not depend on the original's storage.
  VoxiraConfig *duplicate = copy(config, &status);
  ASSERT_NE(duplicate, nullptr);
  EXPECT_EQ(free_config(config), VOXIRA_OK);
  EXPECT_EQ(get_int(duplicate, "rec.Pruning", &value), VOXIRA_OK);
  EXPECT_EQ(value, 1200);
  EXPECT_EQ(get_as_string(duplicate, "rec.GrammarWeight", buffer, sizeof buffer), VOXIRA_OK);
  // A value stored by set_float reads back with six decimals, unlike the 2.5 that came from a
  // file.
  EXPECT_STREQ(buffer, "4.000000");

  std::vector<std::string> names;
  // The index is the caller's cursor: it starts at 0 and is passed back unchanged between calls
  // until the status is no longer VOXIRA_OK.
  int index = 0;
  while (list(duplicate, "rec.*", 1, &index, buffer, sizeof buffer) == VOXIRA_OK) names.push_back(buffer);
  // rec.NumNBest and rec.GenConfidence also match the pattern, but with 1 as the third argument
  // only the three names changed through the setters are listed.
  EXPECT_EQ(names, (std::vector<std::string>{"rec.Pruning", "rec.GrammarWeight", "rec.ConfidenceMethod"}));
  // The cursor must go back to 0 before a new listing starts.
  index = 0;
  EXPECT_EQ(list_for_owner(duplicate, "gp", 0, &index, buffer, sizeof buffer), VOXIRA_OK);
  EXPECT_STREQ(buffer, "rec.GrammarWeight");
  EXPECT_EQ(free_config(duplicate), VOXIRA_OK);
}

TEST_F(ConfigExports, CommandLineStringArrayAndFileBuilds) {
  std::string extra = root_.Write("extra.conf", "rec.NumNBest 9\n");
  std::vector<std::string> texts = {"host", "-package", dir_, "rec.Pruning=900", "-config", extra, "left"};
  std::vector<char *> argv;
  // argv points into the strings of texts, so texts must not change or go away while argv is in
  // use.
  for (std::string &text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  int argc = static_cast<int>(texts.size());
  int status = -1;
  VoxiraConfig *config = from_command_line(&argc, argv.data(), 1, &status);
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(status, VOXIRA_OK);
  // Five of the seven entries are consumed: -package and its directory, the assignment, and
  // -config and its file. The host name and the unknown word stay, moved together and still ended
  // by a null.
  EXPECT_EQ(argc, 2);
  EXPECT_STREQ(argv[0], "host");
  EXPECT_STREQ(argv[1], "left");
  EXPECT_EQ(argv[2], nullptr);
  int value = 0;
  EXPECT_EQ(get_int(config, "rec.Pruning", &value), VOXIRA_OK);
  // The command line's 900 wins over the package's 700, and extra.conf's 9 over the default 2.
  EXPECT_EQ(value, 900);
  EXPECT_EQ(get_int(config, "rec.NumNBest", &value), VOXIRA_OK);
  EXPECT_EQ(value, 9);

  std::string entry = "rec.NumNBest=11";
  char *entries[] = {entry.data()};
  int count = 1;
  // The settings go into the configuration passed in, and the same pointer comes back. The one
  // entry is consumed, so the count falls from 1 to 0.
  EXPECT_EQ(from_string_array(config, &count, entries, "host", 1, 1, 1, &status), config);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(get_int(config, "rec.NumNBest", &value), VOXIRA_OK);
  EXPECT_EQ(value, 11);

  std::string scoring = root_.Write("scoring.conf", "score.Weight 3\n");
  EXPECT_EQ(from_filename(config, scoring.c_str(), "scoring", 0, 0, &status), config);
  // The recorded source is the name given by the caller, not the path of the file.
  EXPECT_EQ(is_from_source(config, "score.Weight", "scoring"), 1);
  // The later calls returned this same pointer, so one call frees everything built above.
  EXPECT_EQ(free_config(config), VOXIRA_OK);

  // A failed build reports and leaves no configuration.
  OutputCapture capture;
  EXPECT_EQ(build(nullptr, &status), nullptr);
  EXPECT_EQ(status, VOXIRA_NO_PACKAGE);
  std::vector<std::string> none_texts = {"host"};
  char *none[] = {none_texts[0].data(), nullptr};
  int none_count = 1;
  EXPECT_EQ(build_set_debug_level(&none_count, none), nullptr);
  capture.Stop();
  // Only the last line is compared, since the failed build before it may have written messages of
  // its own.
  EXPECT_EQ(capture.ErrLines().back(),
            "NON-FATAL ERROR: VoxiraConfigBuildSetDebugLevel: VoxiraConfigBuildFromCommandLine failed because: "
            "VOXIRA_NO_PACKAGE");
}

TEST_F(ConfigExports, SimpleBuildAppliesTheDefaultLevelAndPrintFollowsIt) {
  std::vector<std::string> texts = {"host", "-package", dir_};
  std::vector<char *> argv;
  for (std::string &text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  int argc = 3;
  VoxiraConfig *config = build_simple(&argc, argv.data());
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(argc, 1);
  // Level 2: information is off, so printing shows nothing.
  OutputCapture capture;
  print(config);
  capture.Stop();
  EXPECT_EQ(capture.err(), "");
  EXPECT_EQ(free_config(config), VOXIRA_OK);
  // Freeing a null configuration is accepted and reports success.
  EXPECT_EQ(free_config(nullptr), VOXIRA_OK);

  // The level is the process's, and the library stays loaded between tests of one process: the
  // debug-level build (no "config.DebugLevel" in the package gives 4) turns every kind back on,
  // as the library starts.
  argc = 3;
  // The first build removed the package arguments from argv and lowered argc to 1, so both are set
  // up again from texts.
  argv.assign({texts[0].data(), texts[1].data(), texts[2].data(), nullptr});
  VoxiraConfig *restored = build_set_debug_level(&argc, argv.data());
  ASSERT_NE(restored, nullptr);
  EXPECT_EQ(free_config(restored), VOXIRA_OK);
}

}  // namespace
