// Building configurations from real package directories, command lines, string arrays and
// single files; variable expansion; the installation root and the refused legacy variable.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "platform/environment.h"
#include "support/capture.h"
#include "support/config_ptr.h"
#include "support/temp_dir.h"
#include "utilities/config.h"
#include "utilities/memory.h"
#include "utilities/messages.h"
#include "utilities/voxira_status.h"

using mivra_test::ConfigPtr;
using mivra_test::OutputCapture;
using mivra_test::ReadFile;
using mivra_test::TempDir;

namespace {

// A detached copy of one record's value, source text and user-set flag. The strings are owned, so
// a Record stays valid after the configuration changes or is freed, and a test can compare all
// three parts in one EXPECT_EQ.
struct Record {
  std::string value;
  std::string source;
  int user_set;
  // The defaulted comparison covers every member, so a field added here becomes part of each
  // expectation in the tests below.
  bool operator==(const Record &) const = default;
};

// Searches one element from the front and returns the first record with exactly this name. It
// never follows next, so each element of a chain has to be searched on its own. A null
// configuration gives nullopt, just as a missing name does.
std::optional<Record> Find(VoxiraConfig *config, const char *name) {
  for (int i = 0; config != nullptr && i < config->count; ++i) {
    const ConfigParameter &r = config->records[i];
    if (std::strcmp(r.name, name) == 0) return Record{r.value, r.source, r.user_set};
  }
  return std::nullopt;
}

// The marker "<absent>" keeps a missing record apart from a record whose value is the empty
// string, which a line such as "a.empty" produces.
std::string Value(VoxiraConfig *config, const char *name) {
  std::optional<Record> record = Find(config, name);
  return record ? record->value : "<absent>";
}

// An argument vector with owned texts and a terminating null, as a host's main() gets it.
class Argv {
 public:
  // The pointers are taken after the move into texts_, because a short string may keep its
  // characters inside the string object itself. texts_ must not grow or be reassigned later, or
  // the pointers would dangle. argc_ leaves out the final null, as main() does.
  explicit Argv(std::vector<std::string> args) : texts_(std::move(args)) {
    for (std::string &text : texts_) pointers_.push_back(text.data());
    pointers_.push_back(nullptr);
    argc_ = static_cast<int>(texts_.size());
  }
  // Hands out the address of the count, so that the code under test can lower it in place when it
  // removes arguments.
  int *argc() { return &argc_; }
  char **argv() { return pointers_.data(); }
  // What is left, up to argc, and whether argv[argc] is null.
  std::vector<std::string> Left() const {
    // The list ends at the reduced argc_, not at the original size, so entries beyond it are
    // ignored. A null inside the range appears as "<null>", since building a std::string from a
    // null pointer is undefined.
    std::vector<std::string> left;
    for (int i = 0; i < argc_; ++i) left.push_back(pointers_[i] != nullptr ? pointers_[i] : "<null>");
    return left;
  }
  // The index stays in range because pointers_ holds one entry more than there are texts, and the
  // calls under test only lower argc_.
  bool Terminated() const { return pointers_[argc_] == nullptr; }

 private:
  std::vector<std::string> texts_;
  std::vector<char *> pointers_;
  int argc_;
};

// Gives each test a clean environment and its own temporary directory. The process environment and
// the library's hidden names and overrides are shared by the whole executable, so whatever a test
// changes there has to be undone before the next one runs.
class ConfigBuildTest : public ::testing::Test {
 protected:
  // Remembers what the caller's environment held and then clears it, so a developer's own VOXIRA
  // or VOXIRA_RESOURCES cannot feed extra files into a build. Names that were not set get no entry
  // in saved_, which is how TearDown knows to leave them unset.
  void SetUp() override {
    for (const char *name : kVariables) {
      const char *value = std::getenv(name);
      // The value is copied before unsetenv, since the pointer from getenv may no longer be valid
      // once the environment changes.
      if (value != nullptr) saved_[name] = value;
      unsetenv(name);
    }
  }
  // Undoes both layers for each name: the process variable a test may have set, and the library's
  // own hiding and override. Only names recorded by SetUp are set again. The message level goes
  // back to 4 because some tests lower it.
  void TearDown() override {
    for (const char *name : kVariables) {
      unsetenv(name);
      // A package build leaves VOXIRA_PACKAGE hidden from platform_getenv even after it ends.
      // Without this call the hiding would carry over, and a later test that sets the variable
      // would not see it through the library.
      platform_unhide_env(name);
      platform_remove_env_override(name);
      auto found = saved_.find(name);
      if (found != saved_.end()) setenv(name, found->second.c_str(), 1);
    }
    set_message_level(4);
  }

  // A minimal valid package: defaults, models and package files.
  std::string MakePackage(const std::string &name, const std::string &package_extra = "") {
    root_.Write(name + "/voxira-resources.defaults", "");
    root_.Write(name + "/models.configuration", "");
    // The version line is required: a package without it fails with status 39 and one with version
    // 3 fails with 110. The extra text is appended as it stands, so callers must end each of its
    // lines with a newline.
    root_.Write(name + "/package.configuration", "mp.Version 4\n" + package_extra);
    return root_.File(name);
  }

  // Holds each name that the tests here pass to setenv. A test that sets another variable has to
  // add it, or the value stays set for the tests after it. MIVRA_TEST_UNSET is left out because
  // the tests depend on it having no value.
  static constexpr const char *kVariables[] = {"VOXIRA", "TALVEN", "VOXIRA_RESOURCES", "VOXIRA_PACKAGE",
                                               "MIVRA_TEST_DIR", "MIVRA_TEST_EMPTY"};
  std::map<std::string, std::string> saved_;
  TempDir root_;
};

// ---- Package builds ---------------------------------------------------------------------------

TEST_F(ConfigBuildTest, MinimalPackageBuildsWithItsLocation) {
  std::string dir = MakePackage("pkg", "package.ID VOXIRA,demo,1100,3\nmp.Extra abc\n");
  int status = -1;
  ConfigPtr config(VoxiraConfigBuild(dir.c_str(), &status));
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(status, VOXIRA_OK);
  // The location is not read from a file. The build adds it itself, with a fixed source text and a
  // user-set flag of 0.
  EXPECT_EQ(Find(config.get(), "package.Location"), (Record{dir, "Configuration Internals", 0}));
  EXPECT_EQ(Find(config.get(), "mp.Version"), (Record{"4", dir + "/package.configuration", 0}));
  EXPECT_EQ(Value(config.get(), "package.ID"), "VOXIRA,demo,1100,3");
  // Lenient package files accept names outside the table.
  EXPECT_EQ(Value(config.get(), "mp.Extra"), "abc");
  // Three records come from the package file, namely mp.Version, package.ID and mp.Extra, and the
  // fourth is the package.Location that the build adds. The empty defaults and models files
  // contribute nothing.
  EXPECT_EQ(config->count, 4);
  EXPECT_FALSE(platform_getenv("VOXIRA_PACKAGE").has_value());
  // The look-up alone could be empty because the name is hidden, so the override table is checked
  // separately to show that the entry itself has gone.
  EXPECT_FALSE(platform_env_override_has("VOXIRA_PACKAGE"));
}

// One name set by every source in turn: each later source overrides, with its own source text
// and user-set flag.
TEST_F(ConfigBuildTest, EveryFileAndAssignmentOverridesTheOnesBefore) {
  // One source that can set rec.Pruning, with the value it gives and the user-set flag its record
  // must carry.
  struct Layer {
    const char *file;  // file in the package, or a special source
    const char *value;
    int user_set;
  };
  // The order of the rows is the order of precedence, weakest first. Values rise by 100 from row
  // to row, so a wrong value in a failure shows directly which source won.
  const Layer layers[] = {
      {"voxira-resources.defaults", "500", 0}, {"voxira-resources.site", "600", 1}, {"models.configuration", "700", 0},
      {"package.configuration", "800", 0},    {"voxira-resources", "900", 1},      {"$VOXIRA_RESOURCES", "1000", 1},
      {"-config", "1100", 1},                  {"command line", "1200", 1},
  };
  const int n = static_cast<int>(sizeof layers / sizeof layers[0]);
  // Each round adds one more source on top of the earlier ones. With present at 3, the defaults
  // file says 500, the site file 600 and models.configuration 700, so the record must be 700 from
  // models.configuration with flag 0, although the site record it replaced had flag 1.
  for (int present = 1; present <= n; ++present) {
    SCOPED_TRACE(present);
    TempDir root;
    std::string dir = root.File("pkg");
    // The three required files exist in every round, so that even the first round, which sets only
    // the defaults file, has a package that can be built. The loop below writes the setting into
    // them when their turn comes.
    root.Write("pkg/voxira-resources.defaults", "");
    root.Write("pkg/models.configuration", "");
    root.Write("pkg/package.configuration", "mp.Version 4\n");
    std::vector<std::string> args = {"prog", "-package", dir};
    std::string expected_source;
    for (int k = 0; k < present; ++k) {
      std::string line = std::string("rec.Pruning ") + layers[k].value + "\n";
      std::string file = layers[k].file;
      if (file == "$VOXIRA_RESOURCES") {
        expected_source = root.Write("extra/resources", line);
        setenv("VOXIRA_RESOURCES", expected_source.c_str(), 1);
      } else if (file == "-config") {
        expected_source = root.Write("extra/config", line);
        args.push_back("-config");
        args.push_back(expected_source);
      } else if (file == "command line") {
        args.push_back(std::string("rec.Pruning=") + layers[k].value);
        // An assignment has no file behind it, so its source is this fixed text. Every branch
        // overwrites expected_source, which therefore ends up naming the last and strongest source
        // of the round.
        expected_source = "Command line";
      } else {
        std::string path = "pkg/" + file;
        // The version line is written again together with the setting, since the build would fail
        // if package.configuration held only rec.Pruning.
        std::string existing = file == "package.configuration" ? "mp.Version 4\n" : "";
        expected_source = root.Write(path, existing + line);
      }
    }
    // The argument vector is built only now, after the loop has collected all arguments, because
    // its pointers refer to its own copy of the finished list.
    Argv argv(args);
    int status = -1;
    OutputCapture capture;
    ConfigPtr config(VoxiraConfigBuildFromCommandLine(argv.argc(), argv.argv(), 1, &status));
    capture.Stop();
    ASSERT_NE(config, nullptr) << capture.err();
    EXPECT_EQ(status, VOXIRA_OK);
    EXPECT_EQ(capture.err(), "");
    EXPECT_EQ(Find(config.get(), "rec.Pruning"),
              (Record{layers[present - 1].value, expected_source, layers[present - 1].user_set}));
    unsetenv("VOXIRA_RESOURCES");
  }
}

TEST_F(ConfigBuildTest, DefaultsAndSiteFallBackToTheInstallationData) {
  std::string install = root_.File("install");
  root_.Write("install/data/voxira-resources.defaults", "rec.Pruning 500\nrec.NumNBest 2\n");
  root_.Write("install/data/voxira-resources.site", "rec.NumNBest 3\n");
  root_.Write("pkg/models.configuration", "");
  root_.Write("pkg/package.configuration", "mp.Version 4\n");
  // The package has neither a defaults nor a site file, so both are looked up in the data
  // directory under $VOXIRA. The flags differ by kind of file, not by place: a defaults record
  // carries 0 and a site record 1.
  setenv("VOXIRA", install.c_str(), 1);
  int status = -1;
  ConfigPtr config(VoxiraConfigBuild(root_.File("pkg").c_str(), &status));
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(Find(config.get(), "rec.Pruning"), (Record{"500", install + "/data/voxira-resources.defaults", 0}));
  EXPECT_EQ(Find(config.get(), "rec.NumNBest"), (Record{"3", install + "/data/voxira-resources.site", 1}));

  // The package's own files win: the installation's are then not read at all.
  root_.Write("pkg/voxira-resources.defaults", "rec.Pruning 600\n");
  root_.Write("pkg/voxira-resources.site", "rec.Pruning 700\n");
  ConfigPtr own(VoxiraConfigBuild(root_.File("pkg").c_str(), &status));
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(Find(own.get(), "rec.Pruning"), (Record{"700", root_.File("pkg/voxira-resources.site"), 1}));
  // rec.NumNBest is set only in the installation's two files, so its absence shows that the
  // package's files replace them and are not merged with them.
  EXPECT_EQ(Value(own.get(), "rec.NumNBest"), "<absent>");
}

// Each directory misses exactly one requirement, so each failure can be tied to a single cause.
// Status 3 is VOXIRA_CANNOT_OPEN_FILE and 39 is VOXIRA_UNKNOWN_PARAMETER. The package without a
// version prints nothing, so there the status is the only sign a caller gets.
TEST_F(ConfigBuildTest, BuildFailures) {
  root_.Write("nodefaults/models.configuration", "");
  root_.Write("nodefaults/package.configuration", "mp.Version 4\n");
  root_.Write("nomodels/voxira-resources.defaults", "");
  root_.Write("nomodels/package.configuration", "mp.Version 4\n");
  root_.Write("nopackage/voxira-resources.defaults", "");
  root_.Write("nopackage/models.configuration", "");
  root_.Write("noversion/voxira-resources.defaults", "");
  root_.Write("noversion/models.configuration", "");
  root_.Write("noversion/package.configuration", "mp.Other 1\n");
  root_.Write("oldversion/voxira-resources.defaults", "");
  root_.Write("oldversion/models.configuration", "");
  root_.Write("oldversion/package.configuration", "mp.Version 3\n");
  struct Case {
    const char *dir;
    int status;
    std::vector<std::string> lines;
  };
  const std::string base = root_.path().string();
  const Case cases[] = {
      {"nodefaults", 3,
       {"NON-FATAL ERROR: VoxiraConfigBuild: ", "Cannot read file \"voxira-resources.defaults\".",
        "Must be present in either package directory or in $VOXIRA/data."}},
      {"nomodels", 3,
       {"NON-FATAL ERROR: VoxiraConfigBuild: Cannot read required file \"models.configuration\" in package "
        "directory \"" +
        base + "/nomodels\"."}},
      {"nopackage", 3,
       {"NON-FATAL ERROR: VoxiraConfigBuild: Cannot read required file \"package.configuration\" in package "
        "directory \"" +
        base + "/nopackage\"."}},
      {"noversion", 39, {}},
      {"oldversion", 110,
       {"NON-FATAL ERROR: VoxiraConfigBuild: Voxira Version v6.0NT requires a master package with mp.Version >= 4.",
        "\tPlease recompile your package."}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.dir);
    int status = -1;
    OutputCapture capture;
    VoxiraConfig *config = VoxiraConfigBuild(root_.File(c.dir).c_str(), &status);
    capture.Stop();
    EXPECT_EQ(config, nullptr);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(capture.ErrLines(), c.lines);
    // A failed build has to clear the package directory as well, otherwise the next build or
    // look-up would expand ${VOXIRA_PACKAGE} to a directory that was refused.
    EXPECT_FALSE(platform_getenv("VOXIRA_PACKAGE").has_value());
  }
  int status = -1;
  OutputCapture capture;
  EXPECT_EQ(VoxiraConfigBuild(nullptr, &status), nullptr);
  capture.Stop();
  EXPECT_EQ(status, VOXIRA_NO_PACKAGE);
  // The raw text is compared here because this message ends without a newline, which a comparison
  // by lines would not show.
  EXPECT_EQ(capture.err(), "NON-FATAL ERROR: VoxiraConfigBuild: No package specified");
}

TEST_F(ConfigBuildTest, PackageFilesExpandTheirOwnDirectoryAndNothingIsLeftAfterwards) {
  std::string dir = MakePackage("pkg", "model.Dir ${VOXIRA_PACKAGE}/models\nmodel.Bare $VOXIRA_PACKAGE/x.y\n");
  // Replaces the empty models file from MakePackage, to show that the variable is expanded in
  // models.configuration as well as in package.configuration.
  root_.Write("pkg/models.configuration", "model.Inventory ${VOXIRA_PACKAGE}/models/inventory\n");
  int status = -1;
  ConfigPtr config(VoxiraConfigBuild(dir.c_str(), &status));
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(Value(config.get(), "model.Dir"), dir + "/models");
  // A bare name ends at the slash, so "$VOXIRA_PACKAGE/x.y" refers to VOXIRA_PACKAGE and the dot
  // in "x.y" stays ordinary text. Directly after the name the dot would count as part of it.
  EXPECT_EQ(Value(config.get(), "model.Bare"), dir + "/x.y");
  EXPECT_EQ(Value(config.get(), "model.Inventory"), dir + "/models/inventory");
  // The directory lived in the library's override only: the process environment never saw it,
  // and after the build our own look-ups no longer find it.
  EXPECT_EQ(std::getenv("VOXIRA_PACKAGE"), nullptr);
  EXPECT_FALSE(platform_getenv("VOXIRA_PACKAGE").has_value());
  std::string resolved;
  OutputCapture capture;
  // Expansion uses the same look-up as platform_getenv, so with the override gone the reference
  // can no longer be resolved and the call returns 0. The capture keeps any message out of the
  // test output.
  EXPECT_EQ(ResolveVariables("${VOXIRA_PACKAGE}/x", &resolved), 0);
}

TEST_F(ConfigBuildTest, AHostsPackageVariableIsCoveredDuringTheBuildAndGoneAfterIt) {
  // The host's value is deliberately one that would give a wrong model.Dir, so the test fails if
  // the process variable wins over the build's own directory.
  setenv("VOXIRA_PACKAGE", "/host/elsewhere", 1);
  std::string dir = MakePackage("pkg", "model.Dir ${VOXIRA_PACKAGE}/models\n");
  int status = -1;
  ConfigPtr config(VoxiraConfigBuild(dir.c_str(), &status));
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(Value(config.get(), "model.Dir"), dir + "/models");
  // Removed for our look-ups as a build removes it, on success ...
  EXPECT_FALSE(platform_getenv("VOXIRA_PACKAGE").has_value());
  // ... while the process environment is left as the host set it.
  EXPECT_STREQ(std::getenv("VOXIRA_PACKAGE"), "/host/elsewhere");

  // ... and on failure.
  platform_unhide_env("VOXIRA_PACKAGE");
  // Confirms that the host's value is visible again before the failing build. Otherwise the last
  // check would pass merely because the first build had already hidden the name.
  ASSERT_EQ(platform_getenv("VOXIRA_PACKAGE"), std::optional<std::string>("/host/elsewhere"));
  OutputCapture capture;
  EXPECT_EQ(VoxiraConfigBuild(root_.File("missing").c_str(), &status), nullptr);
  capture.Stop();
  EXPECT_EQ(status, VOXIRA_CANNOT_OPEN_FILE);
  EXPECT_FALSE(platform_getenv("VOXIRA_PACKAGE").has_value());
}

// ---- Values and variables ------------------------------------------------------------------------

TEST_F(ConfigBuildTest, ResolveVariables) {
  setenv("MIVRA_TEST_DIR", "/data/dir", 1);
  setenv("MIVRA_TEST_EMPTY", "", 1);
  // One input with the expected return value. The result column counts only where ok is 1; for a
  // refused text the content of the output string is left open.
  struct Case {
    std::string text;
    int ok;
    std::string result;
  };
  // The longest result accepted is 258 characters. "/data/dir" has 9, so 250 letters followed by
  // the variable expand to 259 and are refused, although the text as written is shorter than that.
  // An empty variable is valid and expands to nothing, unlike an unset one.
  const Case cases[] = {
      {"", 1, ""},
      {"plain text", 1, "plain text"},
      {"$MIVRA_TEST_DIR", 1, "/data/dir"},
      {"${MIVRA_TEST_DIR}", 1, "/data/dir"},
      {"${MIVRA_TEST_DIR}/more/x", 1, "/data/dir/more/x"},
      {"$MIVRA_TEST_DIR/a$MIVRA_TEST_DIR", 1, "/data/dir/a/data/dir"},
      {"a $MIVRA_TEST_DIR b", 1, "a /data/dir b"},
      {"${MIVRA_TEST_DIR}x", 1, "/data/dirx"},
      {"x$MIVRA_TEST_EMPTY/y", 1, "x/y"},
      {"$MIVRA_TEST_DIR.ext", 0, ""},  // "." belongs to the name
      {"$MIVRA_TEST_UNSET/y", 0, ""},
      {"${MIVRA_TEST_DIR", 0, ""},
      {"${}", 0, ""},
      {"cost $", 0, ""},
      {"$/x", 0, ""},
      {std::string(258, 'a'), 1, std::string(258, 'a')},
      {std::string(259, 'a'), 0, ""},
      {std::string(250, 'a') + "$MIVRA_TEST_DIR", 0, ""},  // 259 after expansion
      {"$" + std::string(300, 'N'), 0, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    std::string result = "unchanged";
    EXPECT_EQ(ResolveVariables(c.text.c_str(), &result), c.ok);
    if (c.ok) {
      EXPECT_EQ(result, c.result);
    }
  }
}

TEST_F(ConfigBuildTest, ValuesKeepTheLiteralTextWhenTheyCannotBeResolved) {
  setenv("MIVRA_TEST_DIR", "/d", 1);
  OutputCapture quiet;
  // Leading and trailing blanks go, including the carriage return and line feed, and each inner
  // run of tabs or spaces becomes one blank. The variable is then expanded, which gives "a b
  // /d/c".
  EXPECT_EQ(ExtractAndResolveParameterValue("  a\t\tb  ${MIVRA_TEST_DIR}/c \r\n"), "a b /d/c");
  EXPECT_EQ(ExtractAndResolveParameterValue("   "), "");
  quiet.Stop();
  EXPECT_EQ(quiet.err(), "");
  OutputCapture capture;
  EXPECT_EQ(ExtractAndResolveParameterValue("$MIVRA_TEST_UNSET/y"), "$MIVRA_TEST_UNSET/y");
  const std::string long_value(300, 'v');
  // The 300 characters are more than expansion accepts, but the value is neither cut nor dropped:
  // it comes back whole, with a message. An over-long value and an unknown variable are thus
  // handled alike.
  EXPECT_EQ(ExtractAndResolveParameterValue(long_value.c_str()), long_value);
  capture.Stop();
  EXPECT_EQ(capture.ErrLines(),
            (std::vector<std::string>{"NON-FATAL ERROR: ExtractAndResolveParameterValue: Failed to resolve "
                                      "\"$MIVRA_TEST_UNSET/y\"!  Using the literal value instead.",
                                      "NON-FATAL ERROR: ExtractAndResolveParameterValue: Failed to resolve \"" +
                                          long_value + "\"!  Using the literal value instead."}));

  OutputCapture init;
  // Unlike ExtractAndResolveParameterValue, this function returns memory that the caller owns and
  // must release with FREE, both for the expanded text and for the literal one. A null input gives
  // null, so nothing has to be freed then.
  char *copy = configuration_initialize("${MIVRA_TEST_DIR}/f.txt");
  char *literal = configuration_initialize("$NOPE_MIVRA/f.txt");
  init.Stop();
  EXPECT_STREQ(copy, "/d/f.txt");
  EXPECT_STREQ(literal, "$NOPE_MIVRA/f.txt");
  EXPECT_EQ(init.err(),
            "NON-FATAL ERROR: configuration_initialize: Failed to resolve \"$NOPE_MIVRA/f.txt\"!  Using the literal "
            "value.\n");
  FREE(copy);
  FREE(literal);
  EXPECT_EQ(configuration_initialize(nullptr), nullptr);
}

// ---- File syntax --------------------------------------------------------------------------------

TEST_F(ConfigBuildTest, FileLinesGiveNamesAndValues) {
  // The first "=", blank or tab after the name ends it. In "rec.GrammarWeight=   2.5" the blanks
  // after "=" are skipped, but in "a.blank =x" the blank already ended the name, so the value is
  // "=x". Separators before a name are skipped, which turns "  =a.lead  v" into a.lead with value
  // v. A name alone gets an empty value.
  const std::string text =
      "rec.Pruning=700\n"
      "rec.NumNBest 4\n"
      "rec.GrammarWeight=   2.5   \n"
      "a.blank =x\n"
      "# a.comment 1\n"
      "; a.semicolon 1\n"
      "   \t \n"
      "\n"
      "a.words   several    words\there  \n"
      "a.crlf value\r\n"
      "a.empty\n"
      "  =a.lead  v\n"
      "a.last no line end";
  std::string path = root_.Write("lenient.txt", text);
  int status = -1;
  OutputCapture capture;
  // A null configuration asks for a new one. With both flags at 0, names outside the parameter
  // table are kept and the records carry a user-set flag of 0. The source text is free and need
  // not be the file name.
  ConfigPtr config(VoxiraConfigFromFilename(nullptr, path.c_str(), "my source", 0, 0, &status));
  capture.Stop();
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(status, VOXIRA_OK);
  EXPECT_EQ(capture.err(), "");
  // Pairs in a vector keep the record order, so the comparison also proves that records are stored
  // in the order of their lines.
  std::vector<std::pair<std::string, std::string>> records;
  for (int i = 0; i < config->count; ++i) {
    records.emplace_back(config->records[i].name, config->records[i].value);
    EXPECT_STREQ(config->records[i].source, "my source");
    EXPECT_EQ(config->records[i].user_set, 0);
  }
  EXPECT_EQ(records, (std::vector<std::pair<std::string, std::string>>{{"rec.Pruning", "700"},
                                                                        {"rec.NumNBest", "4"},
                                                                        {"rec.GrammarWeight", "2.5"},
                                                                        {"a.blank", "=x"},
                                                                        {"a.words", "several words here"},
                                                                        {"a.crlf", "value"},
                                                                        {"a.empty", ""},
                                                                        {"a.lead", "v"},
                                                                        {"a.last", "no line end"}}));
}

// The same seven lines are read twice, first with both flags at 0 and then with both at 1, so
// every difference between the results comes from the flags and not from the text.
TEST_F(ConfigBuildTest, StrictFilesRefuseWhatLenientOnesAccept) {
  const std::string text =
      "mp.Extra abc\n"
      "rec.Pruning 1200x\n"
      "rec.NumNBest x4\n"
      "rec.GenConfidence true\n"
      "rec.PruneRejects TRUE\n"
      "rec.SamplingRate 8000\n"
      "rec.Pruning\n";
  std::string path = root_.Write("file.txt", text);
  int status = -1;
  OutputCapture lenient_capture;
  ConfigPtr lenient(VoxiraConfigFromFilename(nullptr, path.c_str(), path.c_str(), 0, 0, &status));
  lenient_capture.Stop();
  ASSERT_NE(lenient, nullptr);
  EXPECT_EQ(lenient_capture.err(), "");
  // Seven lines give six records because rec.Pruning occurs twice. The second line replaces the
  // first in place, and since it has no value the record ends up empty.
  EXPECT_EQ(lenient->count, 6);
  EXPECT_EQ(Find(lenient.get(), "rec.Pruning"), (Record{"", path, 0}));

  OutputCapture strict_capture;
  ConfigPtr strict(VoxiraConfigFromFilename(nullptr, path.c_str(), path.c_str(), 1, 1, &status));
  strict_capture.Stop();
  ASSERT_NE(strict, nullptr);
  EXPECT_EQ(status, VOXIRA_OK);
  const std::string w = "WARNING: ReadConfigFromFile: ";
  EXPECT_EQ(strict_capture.ErrLines(),
            (std::vector<std::string>{
                w + "Ignoring invalid param mp.Extra with (resolved)value abc from file " + path + ".",
                w + "Ignoring invalid param rec.NumNBest with (resolved)value x4 from file " + path + ".",
                w + "Ignoring invalid param rec.GenConfidence with (resolved)value true from file " + path + ".",
                w + "Ignoring non-setable param rec.SamplingRate from file " + path + ".",
                w + "Ignoring invalid param rec.Pruning with (resolved)value  from file " + path + ".",
            }));
  // Only rec.Pruning and rec.PruneRejects survive. A number needs to be valid only at its start,
  // so "1200x" passes and "x4" does not, and a truth value must be in capitals. The later empty
  // rec.Pruning is ignored, so the earlier "1200x" stays.
  ASSERT_EQ(strict->count, 2);
  EXPECT_EQ(Find(strict.get(), "rec.Pruning"), (Record{"1200x", path, 1}));
  EXPECT_EQ(Find(strict.get(), "rec.PruneRejects"), (Record{"TRUE", path, 1}));
}

// The limit is 1023 characters without the line end. The line called fits has 6 + 1016 + 1 = 1023
// and is taken; just_over has 7 + 1017 = 1024 and is refused.
TEST_F(ConfigBuildTest, OverlongLinesAreRefusedWholeWithTheirFileAndLine) {
  // Blanks pad the line to the limit; the value itself stays short enough to be resolved.
  const std::string fits = "a.fits" + std::string(1023 - 7, ' ') + "f";
  // The tail would look like a valid setting of its own if the reader took up the rest of an
  // over-long line as a new one. The list of names below shows that no record tail.name appears.
  const std::string too_long = "a.long " + std::string(1500, 'v') + " tail.name x";
  const std::string just_over = "a.over " + std::string(1024 - 7, 'o');
  // The second copy of the fitting line ends in a carriage return and a line feed. It draws no
  // warning, so the carriage return is not counted. It also replaces the first a.fits, which is
  // why that name appears once, in its first position.
  std::string path = root_.Write("long.txt", "a.first 1\n" + fits + "\n" + too_long + "\n" + just_over +
                                                 "\r\na.after 2\n" + fits + "\r\n");
  int status = -1;
  OutputCapture capture;
  ConfigPtr config(VoxiraConfigFromFilename(nullptr, path.c_str(), path.c_str(), 0, 0, &status));
  capture.Stop();
  ASSERT_NE(config, nullptr);
  std::vector<std::string> names;
  for (int i = 0; i < config->count; ++i) names.push_back(config->records[i].name);
  EXPECT_EQ(names, (std::vector<std::string>{"a.first", "a.fits", "a.after"}));
  EXPECT_EQ(Value(config.get(), "a.fits"), "f");
  EXPECT_EQ(capture.ErrLines(),
            (std::vector<std::string>{
                "WARNING: ReadConfigFromFile: Ignoring line 3 of file " + path + ": longer than 1023 characters.",
                "WARNING: ReadConfigFromFile: Ignoring line 4 of file " + path + ": longer than 1023 characters.",
            }));
}

// A stream that a host hands over need not end: past an over-long line nothing more is read.
TEST_F(ConfigBuildTest, AHostStreamThatIsNotARegularFileStopsAtAnOverlongLine) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  // Settings, then one line that goes on far beyond the pipe's buffer and the limit.
  std::thread writer([&] {
    const std::string head = "a.first 1\na.long ";
    const std::string chunk(4096, 'v');
    bool ok = write(ends[1], head.data(), head.size()) == static_cast<ssize_t>(head.size());
    // 64 chunks of 4096 make 262144 bytes. Writing blocks once the pipe is full, so this has to
    // happen on a second thread while the main thread reads.
    for (int i = 0; ok && i < 64; ++i) ok = write(ends[1], chunk.data(), chunk.size()) > 0;
    // Closing the write end is what lets the draining loop further down see the end of the stream.
    // Without it, that loop would wait for ever.
    close(ends[1]);
  });
  std::FILE *piped = fdopen(ends[0], "r");
  ASSERT_NE(piped, nullptr);
  // The second stream never delivers a newline and never ends, so a reader that tried to skip to
  // the end of the line would hang here.
  std::FILE *zero = std::fopen("/dev/zero", "r");
  ASSERT_NE(zero, nullptr);
  for (std::FILE *stream : {piped, zero}) {
    int status = -1;
    OutputCapture capture;
    ConfigPtr config(VoxiraConfigFromFile(nullptr, stream, "host", 0, 0, &status));
    capture.Stop();
    EXPECT_EQ(config, nullptr);
    EXPECT_EQ(status, VOXIRA_CONFIGURATION_ERROR);
    const int line = stream == piped ? 2 : 1;
    EXPECT_EQ(capture.ErrLines(),
              (std::vector<std::string>{
                  "WARNING: ReadConfigFromFile: Ignoring line " + std::to_string(line) +
                      " of file host: longer than 1023 characters.",
                  "NON-FATAL ERROR: ReadConfigFromFile: Stopped reading host: a line is too long for a stream that "
                  "is not a regular file.",
                  "INFO: VoxiraConfigFromFile: Couldn't read configuration file.",
              }));
  }
  // The pipe was left at once: most of what the writer sends is still unread.
  char rest[4096];
  std::size_t unread = 0;
  for (std::size_t n; (n = std::fread(rest, 1, sizeof rest, piped)) > 0;) unread += n;
  // The bound is 131072 bytes, half of what the writer sends, which leaves ample room for what
  // stdio and the reader had already buffered.
  EXPECT_GT(unread, 32u * 4096u);
  // The join comes after the draining loop, because until the pipe is emptied the writer may still
  // be blocked in write and would never finish.
  writer.join();
  std::fclose(piped);
  std::fclose(zero);
}

// Each of the four files carries one name that is not in the parameter table, while the package
// file has another such name that must be kept. The warnings are compared in order, so the test
// also fixes the reading order: site, user, environment, then -config.
TEST_F(ConfigBuildTest, SiteUserEnvironmentAndConfigFilesAreStrict) {
  std::string dir = MakePackage("pkg", "mp.Lenient 1\n");
  std::string site = root_.Write("pkg/voxira-resources.site", "mp.Site 1\nrec.NumNBest 3\n");
  std::string user = root_.Write("pkg/voxira-resources", "mp.User 1\n");
  std::string env = root_.Write("env.conf", "mp.Env 1\n");
  std::string extra = root_.Write("extra.conf", "mp.Config 1\nrec.Pruning 800\n");
  setenv("VOXIRA_RESOURCES", env.c_str(), 1);
  Argv argv({"prog", "-package", dir, "-config", extra});
  int status = -1;
  OutputCapture capture;
  ConfigPtr config(VoxiraConfigBuildFromCommandLine(argv.argc(), argv.argv(), 1, &status));
  capture.Stop();
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(status, VOXIRA_OK);
  const std::string w = "WARNING: ReadConfigFromFile: Ignoring invalid param ";
  EXPECT_EQ(capture.ErrLines(), (std::vector<std::string>{
                                    w + "mp.Site with (resolved)value 1 from file " + site + ".",
                                    w + "mp.User with (resolved)value 1 from file " + user + ".",
                                    w + "mp.Env with (resolved)value 1 from file " + env + ".",
                                    w + "mp.Config with (resolved)value 1 from file " + extra + ".",
                                }));
  EXPECT_EQ(Value(config.get(), "mp.Lenient"), "1");
  for (const char *refused : {"mp.Site", "mp.User", "mp.Env", "mp.Config"}) {
    EXPECT_FALSE(VoxiraConfigParameterExists(config.get(), refused)) << refused;
  }
  // The valid setting in the site file is still applied, so a refused line costs only itself and
  // not the rest of its file.
  EXPECT_EQ(Find(config.get(), "rec.NumNBest"), (Record{"3", site, 1}));
  EXPECT_EQ(Find(config.get(), "rec.Pruning"), (Record{"800", extra, 1}));
}

TEST_F(ConfigBuildTest, TheEnvironmentFileNameIsExpandedOrTakenLiterally) {
  VoxiraConfig *config = AllocConfigInternal();
  ConfigPtr owner(config);
  // The function adds to the configuration it is given and reports through its return value. An
  // unset variable and a missing file give the same status and leave it to the caller whether that
  // matters.
  EXPECT_EQ(ReadEnvironmentResourceFile(config), VOXIRA_CANNOT_OPEN_FILE);  // not set
  setenv("VOXIRA_RESOURCES", root_.File("missing").c_str(), 1);
  EXPECT_EQ(ReadEnvironmentResourceFile(config), VOXIRA_CANNOT_OPEN_FILE);
  // An unresolvable name is used as it stands.
  std::string literal = root_.Write("$MIVRA_TEST_UNSET/r.conf", "rec.Pruning 650\n");
  // The path really contains a directory named "$MIVRA_TEST_UNSET". Because that variable has no
  // value, expansion fails and the file can be found only if the text is used unchanged.
  setenv("VOXIRA_RESOURCES", literal.c_str(), 1);
  OutputCapture capture;
  EXPECT_EQ(ReadEnvironmentResourceFile(config), VOXIRA_OK);
  capture.Stop();
  EXPECT_EQ(capture.ErrLines(), (std::vector<std::string>{
                                    "WARNING: ReadEnvironmentResourceFile: ",
                                    "Couldn't resolve name of resource file specified by environment variable "
                                    "$VOXIRA_RESOURCES.",
                                    "Using the literal value instead (\"" + literal + "\").",
                                }));
  EXPECT_EQ(Find(config, "rec.Pruning"), (Record{"650", literal, 1}));
}

TEST_F(ConfigBuildTest, ArbitraryBytesNeverBreakTheReader) {
  // Deterministic noise rich in separators, "$", "{", "}", NUL bytes and long runs.
  std::string bytes;
  // A fixed seed makes the noise the same on every run, so a failure can be repeated. The
  // arithmetic is unsigned, where overflow wraps in a defined way.
  unsigned state = 12345;
  const char alphabet[] = "ab.=$${}/ \t\r\n#;\b\0xyz";
  for (int i = 0; i < 200000; ++i) {
    state = state * 1103515245u + 12345u;
    // The pick uses the upper bits, since the lowest bits of such a generator repeat after short
    // periods. Subtracting 1 drops the closing terminator of the literal but keeps the NUL written
    // in the middle, which belongs in the noise.
    unsigned pick = (state >> 16) % (sizeof alphabet - 1);
    // About one step in seven repeats its character 300 times. A few such runs without a line end
    // between them push a line beyond 1023 characters, so the refusal of long lines is exercised
    // as well.
    int run = (state >> 8) % 7 == 0 ? 300 : 1;
    bytes.append(static_cast<std::size_t>(run), alphabet[pick]);
  }
  std::string path = root_.Write("noise.conf", bytes);
  // Level 0 silences the reader's messages about refused lines and unresolved values, which would
  // otherwise flood the output. TearDown restores the level.
  set_message_level(0);
  int status = -1;
  ConfigPtr config(VoxiraConfigFromFilename(nullptr, path.c_str(), "noise", 0, 0, &status));
  ASSERT_NE(config, nullptr);
  // Over-long lines do not stop the reading here, because the noise comes from a regular file.
  EXPECT_EQ(status, VOXIRA_OK);
  EXPECT_GT(config->count, 0);
  for (int i = 0; i < config->count; ++i) {
    const std::string name = config->records[i].name;
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(name.find_first_of("= \t\b\n\r"), std::string::npos) << name;
    EXPECT_NE(name[0], '#');
    EXPECT_NE(name[0], ';');
    EXPECT_LE(name.size(), 1023u);
  }
}

// ---- Command lines ------------------------------------------------------------------------------

TEST_F(ConfigBuildTest, TwoPackagesShareTheAssignmentsAndArgumentsAreRemovedExactly) {
  std::string d1 = MakePackage("p1");
  std::string d2 = MakePackage("p2");
  std::string extra = root_.Write("extra.conf", "rec.NumNBest 7\n");
  // The first -notvoxira shields "rec.Pruning=1000", so 900 stays in force, and the second shields
  // "-package" from being read as a flag. Both markers are removed while what they shield remains.
  // The last "-config" has no file after it and is removed without a message.
  Argv argv({"prog", "-package", d1, "hostarg1", "-package", d2, "rec.Pruning=900", "-notvoxira", "rec.Pruning=1000",
             "-config", extra, "hostarg2", "-notvoxira", "-package", "-config"});
  int status = -1;
  OutputCapture capture;
  ConfigPtr head(VoxiraConfigBuildFromCommandLine(argv.argc(), argv.argv(), 1, &status));
  capture.Stop();
  ASSERT_NE(head, nullptr) << capture.err();
  EXPECT_EQ(status, VOXIRA_OK);
  EXPECT_EQ(ConfigListLength(head.get()), 2);
  EXPECT_EQ(head->previous, nullptr);
  VoxiraConfig *second = head->next;
  ASSERT_NE(second, nullptr);
  // Assignments and -config files are not tied to the package they follow: both elements receive
  // them, with the same source text and flag.
  for (VoxiraConfig *element : {head.get(), second}) {
    EXPECT_EQ(Find(element, "rec.Pruning"), (Record{"900", "Command line", 1}));
    EXPECT_EQ(Find(element, "rec.NumNBest"), (Record{"7", extra, 1}));
  }
  EXPECT_EQ(Value(head.get(), "package.Location"), d1);
  EXPECT_EQ(Value(second, "package.Location"), d2);
  EXPECT_EQ(argv.Left(), (std::vector<std::string>{"prog", "hostarg1", "rec.Pruning=1000", "hostarg2", "-package"}));
  EXPECT_TRUE(argv.Terminated());
  EXPECT_EQ(capture.err(), "");
}

TEST_F(ConfigBuildTest, ARefusedAssignmentFailsTheBuildAndIsRemovedAllTheSame) {
  std::string d1 = MakePackage("p1");
  // The three assignments are refused for different reasons: an unknown name, a value below the
  // minimum and a parameter that cannot be set. All three are reported, so reading goes on after
  // the first refusal, yet the status returned is the one of the unknown name.
  Argv argv({"prog", "-package", d1, "foo.bar=1", "rec.Pruning=10", "rec.SamplingRate=8000", "keep"});
  int status = -1;
  OutputCapture capture;
  EXPECT_EQ(VoxiraConfigBuildFromCommandLine(argv.argc(), argv.argv(), 1, &status), nullptr);
  capture.Stop();
  EXPECT_EQ(status, VOXIRA_UNKNOWN_PARAMETER);
  const std::string w = "WARNING: ReadConfigFromStringArray: ";
  EXPECT_EQ(capture.ErrLines(),
            (std::vector<std::string>{
                w + "Ignoring param \"foo.bar\" from \"Command line\" because VOXIRA_UNKNOWN_PARAMETER.",
                w + "Ignoring param \"rec.Pruning\" from \"Command line\" because VOXIRA_VALUE_TOO_SMALL.",
                w + "Ignoring non-setable param \"rec.SamplingRate\" from \"Command line\".",
            }));
  // The used arguments are gone even though nothing was built, so a host that carries on after the
  // failure does not meet them again.
  EXPECT_EQ(argv.Left(), (std::vector<std::string>{"prog", "keep"}));
  EXPECT_TRUE(argv.Terminated());
}

// Removing an assignment parses it once more, value and all, so an unresolvable value is
// reported by the removal as well as by the reading.
TEST_F(ConfigBuildTest, RemovingAnUnresolvableAssignmentReportsItAgain) {
  std::string d1 = MakePackage("p1");
  Argv argv({"prog", "-package", d1, "rec.ConfidenceMethod=$MIVRA_TEST_UNSET/x", "keep"});
  int status = -1;
  OutputCapture capture;
  ConfigPtr head(VoxiraConfigBuildFromCommandLine(argv.argc(), argv.argv(), 1, &status));
  capture.Stop();
  ASSERT_NE(head, nullptr);
  // An unresolvable value does not refuse the assignment. The literal text is stored and the build
  // succeeds, unlike with an unknown name.
  EXPECT_EQ(Find(head.get(), "rec.ConfidenceMethod"), (Record{"$MIVRA_TEST_UNSET/x", "Command line", 1}));
  const std::string line =
      "NON-FATAL ERROR: ExtractAndResolveParameterValue: Failed to resolve \"$MIVRA_TEST_UNSET/x\"!  Using the "
      "literal value instead.";
  EXPECT_EQ(capture.ErrLines(), (std::vector<std::string>{line, line}));
  EXPECT_EQ(argv.Left(), (std::vector<std::string>{"prog", "keep"}));

  // The same for a string array that removes what it used.
  std::string text = "rec.ConfidenceMethod=$MIVRA_TEST_UNSET/x";
  // The count excludes the null at the end. The text lives in a local string because the interface
  // takes pointers to modifiable characters.
  char *args[] = {text.data(), nullptr};
  int count = 1;
  OutputCapture array;
  // The last flag asks for used entries to be removed. That makes the call parse the text a second
  // time, and count drops from 1 to 0.
  ConfigPtr config(VoxiraConfigFromStringArray(nullptr, &count, args, "host", 1, 1, 1, &status));
  array.Stop();
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(array.ErrLines(), (std::vector<std::string>{line, line}));
}

TEST_F(ConfigBuildTest, NotVoxiraProtectsTheNextArgument) {
  std::string d1 = MakePackage("p1");
  Argv argv({"prog", "-package", d1, "-notvoxira", "rec.Pruning=900"});
  int status = -1;
  ConfigPtr head(VoxiraConfigBuildFromCommandLine(argv.argc(), argv.argv(), 1, &status));
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(Value(head.get(), "rec.Pruning"), "<absent>");
  // Only the marker disappears. The protected text stays in its place and reaches the host
  // unchanged, though it has the form of an assignment.
  EXPECT_EQ(argv.Left(), (std::vector<std::string>{"prog", "rec.Pruning=900"}));
}

TEST_F(ConfigBuildTest, CommandLineFailures) {
  std::string good = MakePackage("good");
  // One failing command line: whether a package is required, the expected status, the arguments
  // left afterwards and the first line of the messages.
  struct Case {
    std::vector<std::string> args;
    int required;
    int status;
    std::vector<std::string> left;
    std::string first_line;
  };
  // Status 37 is VOXIRA_NO_PACKAGE and 3 is VOXIRA_CANNOT_OPEN_FILE. The left column shows that
  // recognised arguments are removed on each of these failures too: after the missing second
  // package only "prog" and "z" remain.
  const Case cases[] = {
      {{"prog", "x", "-package"}, 0, 37, {"prog", "x"},
       "NON-FATAL ERROR: VoxiraConfigBuildFromCommandLine: Must supply package path after -package flag."},
      {{"prog", "rec.Pruning=900", "y"}, 1, 37, {"prog", "y"},
       "NON-FATAL ERROR: VoxiraConfigBuildFromCommandLine: Package_required flag is set, but none was found on the "
       "command line."},
      {{"prog", "-package", good, "-package", root_.File("missing"), "z"}, 1, 3, {"prog", "z"},
       "NON-FATAL ERROR: VoxiraConfigBuild: "},
      {{"prog", "-package", good, "-config", root_.File("nofile")}, 1, 3, {"prog"},
       "NON-FATAL ERROR: ReadParametersSpecifiedByCommandLine: Cannot open specified config file \"" +
           root_.File("nofile") + "\"."},
      // Without a package and without $VOXIRA there are no default files to build from.
      {{"prog", "w"}, 0, 1, {"prog", "w"}, "NON-FATAL ERROR: VoxiraConfigBuildWithoutPackage: "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args.back());
    Argv argv(c.args);
    int status = -1;
    OutputCapture capture;
    EXPECT_EQ(VoxiraConfigBuildFromCommandLine(argv.argc(), argv.argv(), c.required, &status), nullptr);
    capture.Stop();
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(argv.Left(), c.left);
    EXPECT_TRUE(argv.Terminated());
    ASSERT_FALSE(capture.ErrLines().empty());
    // Only the first line is compared, because it names the function where the failure began; the
    // calling functions may add lines of their own after it.
    EXPECT_EQ(capture.ErrLines()[0], c.first_line);
  }
}

TEST_F(ConfigBuildTest, SecondPackageFailingReportsHowManyWereBuilt) {
  std::string good = MakePackage("good");
  Argv argv({"prog", "-package", good, "-package", root_.File("missing")});
  int status = -1;
  OutputCapture capture;
  EXPECT_EQ(VoxiraConfigBuildFromCommandLine(argv.argc(), argv.argv(), 1, &status), nullptr);
  capture.Stop();
  EXPECT_EQ(status, VOXIRA_CANNOT_OPEN_FILE);
  // The number in the message is the count of packages already built, here 1, and so not the
  // position of the failing package, which is the second.
  EXPECT_EQ(capture.ErrLines().back(),
            "INFO: VoxiraConfigBuildFromCommandLine: Couldn't create configuration object for 1th package.");
  // The first package's configuration is freed too: leak checking would catch it otherwise.
}

TEST_F(ConfigBuildTest, PrintConfigPrintsTheBuiltChain) {
  std::string d1 = MakePackage("p1");
  Argv argv({"prog", "-print_config", "-package", d1, "rec.Pruning=900"});
  int status = -1;
  OutputCapture capture;
  ConfigPtr head(VoxiraConfigBuildFromCommandLine(argv.argc(), argv.argv(), 1, &status));
  capture.Stop();
  ASSERT_NE(head, nullptr);
  // The printed order is the order in which records were added: the package file first, then the
  // location, then the command line. The empty defaults and models files leave no trace.
  EXPECT_EQ(capture.ErrLines(), (std::vector<std::string>{
                                    "INFO: VoxiraConfigPrint: Configuration Object: ",
                                    "    \"mp.Version\" = \"4\" (source:" + d1 + "/package.configuration)",
                                    "    \"package.Location\" = \"" + d1 + "\" (source:Configuration Internals)",
                                    "    \"rec.Pruning\" = \"900\" (source:Command line)",
                                }));
  EXPECT_EQ(argv.Left(), (std::vector<std::string>{"prog"}));
}

TEST_F(ConfigBuildTest, ADumpRebuildsTheSameRecords) {
  std::string d1 = MakePackage("p1", "model.Dir ${VOXIRA_PACKAGE}/m\n");
  std::string d2 = MakePackage("p2");
  // The value has two blanks between its words. Reading reduces them to one, so the dump already
  // holds "two words" and the rebuilt value has to match that.
  Argv argv({"prog", "-package", d1, "-package", d2, "rec.Pruning=900", "rec.GrammarWeight=2.5",
             "rec.ConfidenceMethod=two  words"});
  int status = -1;
  ConfigPtr head(VoxiraConfigBuildFromCommandLine(argv.argc(), argv.argv(), 1, &status));
  ASSERT_NE(head, nullptr);
  std::string path = root_.File("dump.txt");
  std::FILE *file = std::fopen(path.c_str(), "w");
  ASSERT_NE(file, nullptr);
  VoxiraConfigDump(head.get(), file);
  // The file is closed before it is read back, because the dump may still sit in the stream's
  // buffer until then.
  std::fclose(file);

  std::vector<std::string> args = {"prog"};
  std::istringstream lines(ReadFile(path));
  // Each dumped line becomes one argument as a whole, without splitting at blanks. That is what
  // allows a value such as "two words" to survive the round trip.
  for (std::string line; std::getline(lines, line);) args.push_back(line);
  Argv again(args);
  ConfigPtr rebuilt(VoxiraConfigBuildFromCommandLine(again.argc(), again.argv(), 1, &status));
  ASSERT_NE(rebuilt, nullptr);
  // Nothing but the program name remains, so every line of the dump was recognised as a flag, a
  // flag's value or an assignment.
  EXPECT_EQ(again.Left(), (std::vector<std::string>{"prog"}));
  VoxiraConfig *a = head.get();
  VoxiraConfig *b = rebuilt.get();
  // Both chains are walked in step, and the loop ends as soon as one of them does. The two null
  // checks after it then prove that the chains have the same length.
  for (; a != nullptr && b != nullptr; a = a->next, b = b->next) {
    ASSERT_EQ(a->count, b->count);
    for (int i = 0; i < a->count; ++i) {
      EXPECT_STREQ(a->records[i].name, b->records[i].name);
      EXPECT_STREQ(a->records[i].value, b->records[i].value);
      EXPECT_STREQ(a->records[i].source, b->records[i].source);
      EXPECT_EQ(a->records[i].user_set, b->records[i].user_set);
    }
  }
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(Value(rebuilt.get(), "rec.ConfidenceMethod"), "two words");
  EXPECT_EQ(Value(rebuilt.get(), "model.Dir"), d1 + "/m");
}

TEST_F(ConfigBuildTest, WithoutPackageFromTheInstallationAndTheEnvironmentFile) {
  std::string install = root_.File("install");
  root_.Write("install/data/voxira-resources.defaults", "rec.Pruning 500\n");
  root_.Write("install/data/voxira-resources.site", "rec.NumNBest 3\n");
  setenv("MIVRA_TEST_DIR", root_.path().c_str(), 1);
  std::string env_file = root_.Write("env/resources", "rec.Pruning 650\n");
  // The variable's value itself contains a variable. The record's source is the expanded path, so
  // the name is resolved before the file is opened and recorded.
  setenv("VOXIRA_RESOURCES", "${MIVRA_TEST_DIR}/env/resources", 1);
  setenv("VOXIRA", install.c_str(), 1);
  Argv argv({"prog", "rec.NumNBest=5"});
  int status = -1;
  ConfigPtr config(VoxiraConfigBuildFromCommandLine(argv.argc(), argv.argv(), 0, &status));
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(status, VOXIRA_OK);
  EXPECT_EQ(Find(config.get(), "rec.Pruning"), (Record{"650", env_file, 1}));
  // The site file says 3 and the assignment 5. Command-line assignments therefore apply in the
  // same way when no package is built, provided package_required is 0 as here.
  EXPECT_EQ(Find(config.get(), "rec.NumNBest"), (Record{"5", "Command line", 1}));
  EXPECT_FALSE(VoxiraConfigParameterExists(config.get(), "package.Location"));
  // A configuration built without a package has no package.Location, and the package count is 0
  // although one configuration object exists.
  EXPECT_EQ(VoxiraConfigGetNumPackages(config.get(), &status), 0);

  // A missing defaults file in the installation is only a warning.
  TempDir empty;
  setenv("VOXIRA", empty.path().c_str(), 1);
  // Without this the environment file would still supply rec.Pruning, and the empty record list
  // expected below would not come about.
  unsetenv("VOXIRA_RESOURCES");
  OutputCapture capture;
  ConfigPtr bare(VoxiraConfigBuildWithoutPackage(&status));
  capture.Stop();
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->count, 0);
  EXPECT_EQ(capture.ErrLines(), (std::vector<std::string>{"WARNING: VoxiraConfigBuildWithoutPackage: ",
                                                          "Cannot find configuration defaults file "
                                                          "\"$VOXIRA/data/voxira-resources.defaults\"."}));
}

// The steps build on one another. TALVEN stays set in the process throughout, while VOXIRA goes
// from unset to equal to different, and the last step depends on the hiding done by the one before
// it.
TEST_F(ConfigBuildTest, TheLegacyRootIsRefused) {
  OutputCapture only_legacy;
  setenv("TALVEN", "/old", 1);
  EXPECT_FALSE(GetTopLevelVoxiraDir().has_value());
  only_legacy.Stop();
  EXPECT_EQ(only_legacy.ErrLines(), (std::vector<std::string>{
                                        "WARNING: GetTopLevelVoxiraDir: ",
                                        "   Using $TALVEN to specify top-level Voxira directory. ",
                                        "   This no longer works. Please switch to $VOXIRA instead.",
                                    }));
  int status = -1;
  OutputCapture build;
  EXPECT_EQ(VoxiraConfigBuildWithoutPackage(&status), nullptr);
  build.Stop();
  // With no usable root the build fails outright. That differs from a root that exists but lacks
  // the defaults file, which gives a warning and an empty configuration.
  EXPECT_EQ(status, VOXIRA_ERROR);

  setenv("VOXIRA", "/old", 1);
  OutputCapture same;
  EXPECT_EQ(GetTopLevelVoxiraDir(), std::optional<std::string>("/old"));
  same.Stop();
  // Equal values are no conflict, so the legacy variable is tolerated silently and is not hidden
  // at this point.
  EXPECT_EQ(same.err(), "");

  setenv("VOXIRA", "/new", 1);
  OutputCapture different;
  EXPECT_EQ(GetTopLevelVoxiraDir(), std::optional<std::string>("/new"));
  different.Stop();
  EXPECT_EQ(different.ErrLines(), (std::vector<std::string>{
                                      "WARNING: GetTopLevelVoxiraDir: ",
                                      "   $TALVEN (\"/old\") is different from ",
                                      "   $VOXIRA (\"/new\").  This is not allowed.",
                                      "   Un-setting $TALVEN.",
                                  }));
  // Our own look-ups no longer see it; the process environment is left as the host set it.
  EXPECT_FALSE(platform_getenv("TALVEN").has_value());
  EXPECT_STREQ(std::getenv("TALVEN"), "/old");
  OutputCapture after;
  // The call that found the difference has hidden TALVEN from the library, so the same question
  // now gets the same answer without a warning. The conflict is reported once and not at every
  // look-up.
  EXPECT_EQ(GetTopLevelVoxiraDir(), std::optional<std::string>("/new"));
  after.Stop();
  EXPECT_EQ(after.err(), "");
}

TEST_F(ConfigBuildTest, UnsetenvHidesFromOurLookupsOnly) {
  setenv("MIVRA_TEST_DIR", "/x", 1);
  Unsetenv("MIVRA_TEST_DIR");
  EXPECT_FALSE(platform_getenv("MIVRA_TEST_DIR").has_value());
  EXPECT_STREQ(std::getenv("MIVRA_TEST_DIR"), "/x");
  std::string resolved;
  EXPECT_EQ(ResolveVariables("$MIVRA_TEST_DIR", &resolved), 0);
  // Hiding a name that was never set has to be harmless, and so does passing null below, since
  // neither leaves anything to look up.
  Unsetenv("MIVRA_TEST_NEVER_SET");
  EXPECT_FALSE(platform_getenv("MIVRA_TEST_NEVER_SET").has_value());
  Unsetenv(nullptr);
}

// ---- Message levels ------------------------------------------------------------------------------

TEST_F(ConfigBuildTest, SimpleAndSetDebugLevelApplyTheConfiguredLevel) {
  // One build through either of the two entry points, with the configured level and the kinds of
  // message that must be enabled afterwards.
  struct Case {
    bool set_debug_level;  // else Simple
    const char *debug_level;  // null: not in the package
    bool nonfatal, warnings, info;
  };
  // The first two rows show the one difference between the functions: without a configured level,
  // SetDebugLevel leaves information messages on and Simple turns them off. With a configured
  // level, 0 silences all three kinds, 1 leaves only non-fatal errors and 3 enables everything
  // checked here.
  const Case cases[] = {
      {true, nullptr, true, true, true},   {false, nullptr, true, true, false},
      {true, "1", true, false, false},     {false, "3", true, true, true},
      {false, "0", false, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.set_debug_level ? "SetDebugLevel " : "Simple ") + (c.debug_level ? c.debug_level : "-"));
    // The level is process-wide and the previous round has changed it, so each round starts again
    // from 4. Otherwise the row without a configured level would inherit the result of another
    // row.
    set_message_level(4);
    TempDir root;
    root.Write("p/voxira-resources.defaults", c.debug_level ? std::string("config.DebugLevel ") + c.debug_level : "");
    root.Write("p/models.configuration", "");
    root.Write("p/package.configuration", "mp.Version 4\n");
    Argv argv({"prog", "-package", root.File("p")});
    ConfigPtr config(c.set_debug_level ? VoxiraConfigBuildSetDebugLevel(argv.argc(), argv.argv())
                                       : VoxiraConfigBuildSimple(argv.argc(), argv.argv()));
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(nonfatal_errors_enabled(), c.nonfatal);
    EXPECT_EQ(warnings_enabled(), c.warnings);
    EXPECT_EQ(info_messages_enabled(), c.info);
  }
}

TEST_F(ConfigBuildTest, SimpleAndSetDebugLevelReportFailures) {
  // A bare program name is enough to make SetDebugLevel fail with VOXIRA_NO_PACKAGE, so that
  // function insists on a package. Simple is made to fail by a -package flag that has no path
  // after it.
  Argv none({"prog"});
  OutputCapture capture;
  EXPECT_EQ(VoxiraConfigBuildSetDebugLevel(none.argc(), none.argv()), nullptr);
  capture.Stop();
  EXPECT_EQ(capture.ErrLines().back(),
            "NON-FATAL ERROR: VoxiraConfigBuildSetDebugLevel: VoxiraConfigBuildFromCommandLine failed because: "
            "VOXIRA_NO_PACKAGE");
  Argv missing({"prog", "-package"});
  OutputCapture simple;
  EXPECT_EQ(VoxiraConfigBuildSimple(missing.argc(), missing.argv()), nullptr);
  simple.Stop();
  // Only the last line is checked, because the inner build prints its own reason first. This
  // function reports at the information level, while SetDebugLevel uses a non-fatal error.
  EXPECT_EQ(simple.ErrLines().back(),
            "INFO: VoxiraConfigBuildSimple: VoxiraConfigBuildFromCommandLine() failed because VOXIRA_NO_PACKAGE.");
}

// ---- String arrays and single files ----------------------------------------------------------------

TEST_F(ConfigBuildTest, StringArraysAddToAGivenConfigurationAndRemoveWhatTheyUsed) {
  // Exactly count entries and no room for a terminator, as a host may pass them.
  const char *texts[] = {"rec.Pruning=800", "word", "-notvoxira", "rec.NumNBest=2", "rec.GrammarWeight=1.5"};
  const int n = 5;
  // The array has exactly five slots, so a write to args[5] would lie outside it and a memory
  // checker would report it. The texts sit in storage because the interface needs modifiable
  // characters.
  std::unique_ptr<char *[]> args(new char *[n]);
  std::vector<std::string> storage(texts, texts + n);
  for (int i = 0; i < n; ++i) args[i] = storage[i].data();
  ConfigPtr config(AllocConfigInternal());
  AddParameterToConfiguration(config.get(), "mp.Version", "4", "pkg", 0);
  int count = n;
  int status = -1;
  VoxiraConfig *result = VoxiraConfigFromStringArray(config.get(), &count, args.get(), "host", 1, 1, 1, &status);
  // The call adds to the given configuration and returns the same pointer, so the existing owner
  // stays the only one. Wrapping the result in a second ConfigPtr would free it twice.
  EXPECT_EQ(result, config.get());
  EXPECT_EQ(status, VOXIRA_OK);
  EXPECT_EQ(count, 2);
  EXPECT_STREQ(args[0], "word");
  EXPECT_STREQ(args[1], "rec.NumNBest=2");
  // Three of the five entries were used: two assignments and the marker. The remaining two move to
  // the front, and as the array now has room beyond them, a null is written at args[count].
  EXPECT_EQ(args[2], nullptr);
  EXPECT_EQ(Find(config.get(), "rec.Pruning"), (Record{"800", "host", 1}));
  EXPECT_EQ(Find(config.get(), "rec.GrammarWeight"), (Record{"1.5", "host", 1}));
  EXPECT_EQ(Value(config.get(), "rec.NumNBest"), "<absent>");

  // Nothing removed: the array is left exactly as it was.
  int again = 2;
  EXPECT_EQ(VoxiraConfigFromStringArray(config.get(), &again, args.get(), "host", 0, 0, 1, &status), config.get());
  // The marker went in the first call, so "rec.NumNBest=2" is no longer protected. This time it is
  // taken as an assignment, and only "word" is left.
  EXPECT_EQ(again, 1);
  EXPECT_STREQ(args[0], "word");
}

TEST_F(ConfigBuildTest, StringArrayFailureFreesTheConfigurationItWasGiven) {
  // The given configuration (a chain) is freed by the failing call; leak checking and the
  // absence of a double free show that exactly that happened.
  VoxiraConfig *a = AllocConfigInternal();
  VoxiraConfig *b = AllocConfigInternal();
  a->next = b;
  b->previous = a;
  std::string text = "no.such=1";
  char *args[] = {text.data(), nullptr};
  int count = 1;
  int status = -1;
  OutputCapture capture;
  // The second element is passed, not the head, so the call has to free the chain in both
  // directions. Neither a nor b may be used afterwards. With the last flag at 0 the refused entry
  // also stays in the array and count remains 1.
  EXPECT_EQ(VoxiraConfigFromStringArray(b, &count, args, "host", 1, 1, 0, &status), nullptr);
  capture.Stop();
  EXPECT_EQ(status, VOXIRA_UNKNOWN_PARAMETER);
  EXPECT_EQ(count, 1);

  // Without validation the same entry is taken.
  ConfigPtr taken(VoxiraConfigFromStringArray(nullptr, &count, args, "host", 0, 0, 0, &status));
  ASSERT_NE(taken, nullptr);
  // With both flags at 0 the unknown name is stored as it is, and the record's user-set flag is 0
  // as well.
  EXPECT_EQ(Find(taken.get(), "no.such"), (Record{"1", "host", 0}));
}

// Here ownership differs from the string array call: when a file cannot be read, the given
// configuration is not freed. That is why a ConfigPtr can keep holding it across the failing
// calls.
TEST_F(ConfigBuildTest, FileFailuresLeaveAGivenConfigurationWithTheCaller) {
  ConfigPtr config(AllocConfigInternal());
  AddParameterToConfiguration(config.get(), "mp.Version", "4", "pkg", 0);
  int status = -1;
  OutputCapture capture;
  EXPECT_EQ(VoxiraConfigFromFilename(config.get(), root_.File("absent").c_str(), "x", 0, 0, &status), nullptr);
  // The path names a directory, which can exist and even be opened on some systems and still
  // cannot be read as a configuration. The call after it covers a null file name.
  EXPECT_EQ(VoxiraConfigFromFilename(config.get(), root_.path().c_str(), "x", 0, 0, &status), nullptr);
  EXPECT_EQ(VoxiraConfigFromFilename(nullptr, nullptr, "x", 0, 0, &status), nullptr);
  capture.Stop();
  EXPECT_EQ(status, VOXIRA_CANNOT_OPEN_FILE);
  EXPECT_EQ(capture.ErrLines()[0],
            "INFO: VoxiraConfigFromFilename: Couldn't read configuration file \"" + root_.File("absent") + "\".");
  // Still the caller's, and still usable.
  EXPECT_EQ(Value(config.get(), "mp.Version"), "4");
  std::string path = root_.Write("scoring.conf", "score.Weight 3\n");
  // On success the records are added to the caller's configuration and the same pointer comes
  // back, so ownership does not change here either.
  EXPECT_EQ(VoxiraConfigFromFilename(config.get(), path.c_str(), "scoring", 0, 0, &status), config.get());
  EXPECT_EQ(Find(config.get(), "score.Weight"), (Record{"3", "scoring", 0}));
}

}  // namespace
