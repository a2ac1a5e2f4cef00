// The configuration object: typed setters and getters against the parameter table, sources and
// user-set flags, bounded copies into caller buffers, listing, chains, copy, free and printing.
#include "utilities/config.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "support/capture.h"
#include "support/config_ptr.h"
#include "support/float_scan_cases.h"
#include "support/temp_dir.h"
#include "utilities/messages.h"
#include "utilities/parameter_table.h"
#include "utilities/voxira_status.h"

using mivra_test::ConfigPtr;
using mivra_test::OutputCapture;
using mivra_test::ReadFile;
using mivra_test::TempDir;

namespace {

// Folds the status into the returned text, so a failed lookup shows up in a comparison as, say,
// "<status 39>" instead of as stale buffer contents. A value that needs more than 1024 bytes with
// its terminator would come back as such a status text too.
std::string AsString(VoxiraConfig *config, const char *name) {
  char buffer[1024];
  int status = VoxiraConfigGetParameterAsString(config, name, buffer, sizeof buffer);
  return status == VOXIRA_OK ? std::string(buffer) : "<status " + std::to_string(status) + ">";
}

// Works like AsString but returns the source text, and hands user_set straight to the getter. The
// caller therefore sees exactly what the getter left in the flag, even when the returned text
// reports a failure.
std::string SourceOf(VoxiraConfig *config, const char *name, int *user_set) {
  char buffer[1024];
  int status = VoxiraConfigGetParameterSource(config, name, buffer, sizeof buffer, user_set);
  return status == VOXIRA_OK ? std::string(buffer) : "<status " + std::to_string(status) + ">";
}

// Reads the record array directly, in storage order, so tests can check placement without going
// through the listing functions. The loop stops at count, because the slots from there up to
// capacity hold no records.
std::vector<std::string> Names(VoxiraConfig *config) {
  std::vector<std::string> names;
  for (int i = 0; i < config->count; ++i) names.push_back(config->records[i].name);
  return names;
}

// Links configurations into a chain in the given order.
void Link(const std::vector<VoxiraConfig *> &elements) {
  // Starts at 1 so that a list of none or one needs no work. The first element's previous and the
  // last element's next are not written here; they stay null from AllocConfigInternal, and that is
  // what marks the two ends of the chain.
  for (std::size_t i = 1; i < elements.size(); ++i) {
    elements[i - 1]->next = elements[i];
    elements[i]->previous = elements[i - 1];
  }
}

// Googletest builds a new fixture object for each test, so config_ starts empty every time and no
// record carries over from one test to another. Tests that need a chain or a table of cases
// allocate further configurations of their own.
class ConfigTest : public ::testing::Test {
 protected:
  // The message level outlives the fixture, and PrintListsEveryElementOfAChain lowers it to 2.
  // Restoring 4 here rather than in that test works even if an assertion ends the test early;
  // otherwise later tests that expect warnings would capture nothing.
  void TearDown() override { set_message_level(4); }
  ConfigPtr config_{AllocConfigInternal()};
};

// The null links matter as much as the counts: Link relies on them for the ends of a chain, and a
// configuration with neither link is treated as a single one.
TEST_F(ConfigTest, NewConfigurationIsEmptyWithRoomFor64) {
  EXPECT_EQ(config_->count, 0);
  EXPECT_EQ(config_->capacity, 64);
  EXPECT_EQ(config_->previous, nullptr);
  EXPECT_EQ(config_->next, nullptr);
}

TEST_F(ConfigTest, AddingKeepsFirstInsertionOrderAndReplacesInPlace) {
  ASSERT_EQ(AddParameterToConfiguration(config_.get(), "a.one", "1", "s1", 0), VOXIRA_OK);
  ASSERT_EQ(AddParameterToConfiguration(config_.get(), "a.two", "2", "s2", 1), VOXIRA_OK);
  // The third call repeats the first name. It must overwrite value, source and flag in slot 0 and
  // not append, so the list still has two names in their first order.
  ASSERT_EQ(AddParameterToConfiguration(config_.get(), "a.one", "one", "s3", 1), VOXIRA_OK);
  EXPECT_EQ(Names(config_.get()), (std::vector<std::string>{"a.one", "a.two"}));
  // The starting value -1 is neither of the two flag values, so a later 1 proves that the getter
  // wrote it.
  int user_set = -1;
  EXPECT_EQ(AsString(config_.get(), "a.one"), "one");
  EXPECT_EQ(SourceOf(config_.get(), "a.one", &user_set), "s3");
  EXPECT_EQ(user_set, 1);
  // Names are compared exactly.
  EXPECT_EQ(VoxiraConfigParameterExists(config_.get(), "A.one"), 0);
  // "a.on" is a prefix of the stored "a.one", so a comparison limited to the shorter length would
  // wrongly find it.
  EXPECT_EQ(VoxiraConfigParameterExists(config_.get(), "a.on"), 0);
  // Adding to a null configuration is accepted and does nothing. The typed setters differ here:
  // they answer VOXIRA_INVALID_OBJECT.
  EXPECT_EQ(AddParameterToConfiguration(nullptr, "a.b", "c", "s", 0), VOXIRA_OK);
}

// Storing 150 records forces the array to grow several times. Reading all of them back afterwards
// shows that growth loses, reorders or damages none.
TEST_F(ConfigTest, GrowsPastItsCapacityKeepingEveryRecord) {
  for (int i = 0; i < 150; ++i) {
    std::string name = "x.p" + std::to_string(i);
    ASSERT_EQ(AddParameterToConfiguration(config_.get(), name.c_str(), std::to_string(i * 3).c_str(), "s", 0), 0);
  }
  EXPECT_EQ(config_->count, 150);
  // Growth goes in steps of 8. Beyond the first 64 there are 150 - 64 = 86 records to place, which
  // takes 11 steps (10 would give 80), so the capacity ends at 64 + 88 = 152.
  EXPECT_EQ(config_->capacity, 64 + 8 * 11);
  for (int i = 0; i < 150; ++i) {
    EXPECT_EQ(config_->records[i].name, "x.p" + std::to_string(i));
    // The value is three times the index, so a record whose value slipped to a neighbour would be
    // noticed.
    EXPECT_EQ(config_->records[i].value, std::to_string(i * 3));
  }
}

// One call of one setter and its full outcome. kind picks the setter and with it which of the
// three value fields is read; the other two are fillers.
struct SetCase {
  const char *kind;  // "int", "float" or "string"
  const char *name;
  int int_value;
  float float_value;
  const char *string_value;
  int status;
  const char *stored;   // value text afterwards, null when nothing is stored
  const char *warning;  // whole stderr text
};

// Covers the checks made before storing: is the name known and settable at init time, does its
// type fit the setter, and is the value within bounds. Accepted values are stored as text whatever
// setter was used.
TEST_F(ConfigTest, SettersCheckTheTableAndStoreText) {
  // A type mismatch is reported by the type the table expects: 40 for an integer, 41 for a float,
  // 42 for a boolean. So both the float and the string setter get 40 for rec.Pruning. Status 44
  // means below the lower bound (399) and 45 above the upper one (5001). Booleans take 0 or 1 and
  // are stored as FALSE or TRUE, and floats are stored with six decimals.
  const SetCase cases[] = {
      {"int", "rec.GenConfidence", 1, 0, nullptr, 0, "TRUE", ""},
      {"int", "rec.GenConfidence", 0, 0, nullptr, 0, "FALSE", ""},
      {"int", "rec.GenConfidence", 2, 0, nullptr, 42, nullptr,
       "WARNING: VoxiraConfigSetIntParameter: Parameter \"rec.GenConfidence\" has invalid value 2.\n"},
      {"int", "rec.Pruning", 700, 0, nullptr, 0, "700", ""},
      {"int", "rec.Pruning", -0, 0, nullptr, 44, nullptr,
       "WARNING: VoxiraConfigSetIntParameter: Parameter \"rec.Pruning\" has invalid value 0.\n"},
      {"int", "rec.Pruning", 399, 0, nullptr, 44, nullptr,
       "WARNING: VoxiraConfigSetIntParameter: Parameter \"rec.Pruning\" has invalid value 399.\n"},
      {"int", "rec.Pruning", 5001, 0, nullptr, 45, nullptr,
       "WARNING: VoxiraConfigSetIntParameter: Parameter \"rec.Pruning\" has invalid value 5001.\n"},
      {"int", "rec.pass1.gp.WTW", -1000, 0, nullptr, 0, "-1000", ""},
      {"int", "rec.SamplingRate", 8000, 0, nullptr, 50, nullptr,
       "WARNING: VoxiraConfigSetIntParameter: Parameter \"rec.SamplingRate\" is not setable at init time.\n"},
      {"int", "no.such", 1, 0, nullptr, 39, nullptr,
       "WARNING: VoxiraConfigSetIntParameter: Parameter \"no.such\" is not setable at init time.\n"},
      {"int", "rec.GrammarWeight", 3, 0, nullptr, 41, nullptr,
       "WARNING: VoxiraConfigSetIntParameter: Parameter \"rec.GrammarWeight\" has invalid value 3.\n"},
      {"float", "rec.GrammarWeight", 0, 5.0f, nullptr, 0, "5.000000", ""},
      {"float", "rec.GrammarWeight", 0, 0.125f, nullptr, 0, "0.125000", ""},
      {"float", "rec.GrammarWeight", 0, 100.5f, nullptr, 45, nullptr,
       "WARNING: VoxiraConfigSetFloatParameter: Parameter \"rec.GrammarWeight\" has invalid value 100.500000.\n"},
      {"float", "rec.Pruning", 0, 700.0f, nullptr, 40, nullptr,
       "WARNING: VoxiraConfigSetFloatParameter: Parameter \"rec.Pruning\" has invalid value 700.000000.\n"},
      {"string", "rec.ConfidenceMethod", 0, 0, "  two words ", 0, "  two words ", ""},
      {"string", "rec.Pruning", 0, 0, "700", 40, nullptr,
       "WARNING: VoxiraConfigSetStringParameter: Parameter \"rec.Pruning\" has invalid value \"700\".\n"},
  };
  for (const SetCase &c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.name);
    // A new configuration per row keeps the record count meaningful: it must be 0 after a refusal
    // and 1 after a success, whatever earlier rows did.
    ConfigPtr config(AllocConfigInternal());
    OutputCapture capture;
    int status = -1;
    std::string source;
    // Each branch also notes the source text that its setter records, which is built from the
    // setter's own name. It is compared only for rows that store something.
    if (std::strcmp(c.kind, "int") == 0) {
      status = VoxiraConfigSetIntParameter(config.get(), c.name, c.int_value);
      source = "Function VoxiraConfigSetIntParameter()";
    } else if (std::strcmp(c.kind, "float") == 0) {
      status = VoxiraConfigSetFloatParameter(config.get(), c.name, c.float_value);
      source = "Function VoxiraConfigSetFloatParameter()";
    } else {
      status = VoxiraConfigSetStringParameter(config.get(), c.name, c.string_value);
      source = "Function VoxiraConfigSetStringParameter()";
    }
    // Capturing ends before the checks, so err() holds just what the setter printed.
    capture.Stop();
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(capture.err(), c.warning);
    // A refused value must leave no record behind, not even an empty one. Otherwise later
    // existence checks and listings would report a parameter that was not set.
    if (c.stored == nullptr) {
      EXPECT_EQ(config->count, 0);
    } else {
      ASSERT_EQ(config->count, 1);
      EXPECT_STREQ(config->records[0].value, c.stored);
      EXPECT_EQ(config->records[0].source, source);
      // A value set through a typed setter counts as chosen by the user.
      // AddParameterToConfiguration instead takes the flag from its caller.
      EXPECT_EQ(config->records[0].user_set, 1);
    }
  }
}

// Setting a parameter that came from a package file replaces its value and source but leaves it in
// its slot, so the printed order is still the order of first insertion.
TEST_F(ConfigTest, SettingAgainKeepsThePlaceAndShowsTheNewSource) {
  AddParameterToConfiguration(config_.get(), "rec.Pruning", "500", "/pkg/package.configuration", 0);
  AddParameterToConfiguration(config_.get(), "rec.NumNBest", "3", "/pkg/package.configuration", 0);
  ASSERT_EQ(VoxiraConfigSetIntParameter(config_.get(), "rec.Pruning", 900), VOXIRA_OK);
  OutputCapture capture;
  VoxiraConfigPrint(config_.get());
  capture.Stop();
  EXPECT_EQ(capture.ErrLines(), (std::vector<std::string>{
                                    "INFO: VoxiraConfigPrint: Configuration Object: ",
                                    "    \"rec.Pruning\" = \"900\" (source:Function VoxiraConfigSetIntParameter())",
                                    "    \"rec.NumNBest\" = \"3\" (source:/pkg/package.configuration)",
                                }));
}

TEST_F(ConfigTest, SettersRefuseAMissingConfigurationOrValue) {
  // Captured just to keep the expected warnings out of the test output; their text is not checked
  // here.
  OutputCapture capture;
  EXPECT_EQ(VoxiraConfigSetIntParameter(nullptr, "rec.Pruning", 900), VOXIRA_INVALID_OBJECT);
  EXPECT_EQ(VoxiraConfigSetFloatParameter(nullptr, "rec.GrammarWeight", 1.0f), VOXIRA_INVALID_OBJECT);
  EXPECT_EQ(VoxiraConfigSetStringParameter(nullptr, "rec.ConfidenceMethod", "x"), VOXIRA_INVALID_OBJECT);
  // A null name is treated like a name the table does not know, while a null value for a known
  // name is refused as a value that is not allowed.
  EXPECT_EQ(VoxiraConfigSetIntParameter(config_.get(), nullptr, 900), VOXIRA_UNKNOWN_PARAMETER);
  EXPECT_EQ(VoxiraConfigSetStringParameter(config_.get(), "rec.ConfidenceMethod", nullptr), VOXIRA_VALUE_NOT_ALLOWABLE);
  EXPECT_EQ(config_->count, 0);
}

// One stored text and what the integer getter makes of it. A null stored means that the parameter
// is left out of the configuration altogether.
struct IntGetCase {
  const char *name;
  const char *stored;  // null: no record
  int status;
  int value;            // expected when status is 0
  const char *message;  // whole stderr text
};

// The getter takes its type from the table. For names outside the table, such as mp.Version, it
// tries the text both as a number and as a boolean.
TEST_F(ConfigTest, IntGetterReadsIntsAndBooleans) {
  // Numbers are read from the beginning of the text: leading blanks, one sign and trailing text
  // are accepted, so "  -12xyz" gives -12. A second sign, a blank after the sign, or a number too
  // large for an int gives 53. An unset parameter is 52 if the table knows it and 39 if not, both
  // without a message. Booleans must be spelled true or false in any case, so a stored "1" is
  // refused.
  const IntGetCase cases[] = {
      {"rec.Pruning", "700", 0, 700, ""},
      {"rec.Pruning", "  -12xyz", 0, -12, ""},
      {"rec.Pruning", "+8", 0, 8, ""},
      {"rec.Pruning", "--5", 53, 0,
       "WARNING: VoxiraConfigGetIntParameter: Parameter \"rec.Pruning\" was found, but its value (\"--5\") cannot be "
       "converted to an integer.\n"},
      {"rec.Pruning", "+-5", 53, 0,
       "WARNING: VoxiraConfigGetIntParameter: Parameter \"rec.Pruning\" was found, but its value (\"+-5\") cannot be "
       "converted to an integer.\n"},
      {"rec.Pruning", "- 5", 53, 0,
       "WARNING: VoxiraConfigGetIntParameter: Parameter \"rec.Pruning\" was found, but its value (\"- 5\") cannot be "
       "converted to an integer.\n"},
      {"rec.Pruning", "x700", 53, 0,
       "WARNING: VoxiraConfigGetIntParameter: Parameter \"rec.Pruning\" was found, but its value (\"x700\") cannot be "
       "converted to an integer.\n"},
      {"rec.Pruning", "99999999999", 53, 0,
       "WARNING: VoxiraConfigGetIntParameter: Parameter \"rec.Pruning\" was found, but its value (\"99999999999\") "
       "cannot be converted to an integer.\n"},
      {"rec.Pruning", nullptr, 52, 0, ""},
      {"rec.GenConfidence", "true", 0, 1, ""},
      {"rec.GenConfidence", "FaLsE", 0, 0, ""},
      {"rec.GenConfidence", "1", 53, 0,
       "WARNING: VoxiraConfigGetIntParameter: Parameter \"rec.GenConfidence\" appears to be of type bool, but did not "
       "have a Boolean value.\n"},
      {"rec.GenConfidence", "yes", 53, 0,
       "WARNING: VoxiraConfigGetIntParameter: Parameter \"rec.GenConfidence\" appears to be of type bool, but did not "
       "have a Boolean value.\n"},
      {"rec.GrammarWeight", "1.5", 41, 0,
       "WARNING: VoxiraConfigGetIntParameter: Parameter \"rec.GrammarWeight\" is not of type int or bool.\n"},
      {"rec.ConfidenceMethod", "7", 43, 0,
       "WARNING: VoxiraConfigGetIntParameter: Parameter \"rec.ConfidenceMethod\" is not of type int or bool.\n"},
      {"mp.Version", "12abc", 0, 12, ""},
      {"mp.Flag", "True", 0, 1, ""},
      {"mp.Version", "abc", 39, 0,
       "WARNING: VoxiraConfigGetIntParameter: Parameter \"mp.Version\" was found, but its value (\"abc\") cannot be "
       "converted to an integer.\n"},
      {"mp.Version", nullptr, 39, 0, ""},
  };
  for (const IntGetCase &c : cases) {
    SCOPED_TRACE(std::string(c.name) + " = " + (c.stored ? c.stored : "(unset)"));
    ConfigPtr config(AllocConfigInternal());
    // AddParameterToConfiguration does not check values against the table, which is how unusable
    // texts such as "x700" get into the configuration for the getter to refuse.
    if (c.stored != nullptr) AddParameterToConfiguration(config.get(), c.name, c.stored, "test", 0);
    // An unlikely starting value shows whether the getter touched the output. On failure it must
    // still be there, so callers can preset a default.
    int value = -4242;
    OutputCapture capture;
    int status = VoxiraConfigGetIntParameter(config.get(), c.name, &value);
    capture.Stop();
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(value, c.status == 0 ? c.value : -4242);
    EXPECT_EQ(capture.err(), c.message);
  }
}

// The float counterpart of IntGetCase. It has no message field, because the test checks the number
// of lines printed and not their wording.
struct FloatGetCase {
  const char *name;
  const char *stored;
  int status;
  float value;
};

// Unlike the integer getter, this one does not convert booleans: a stored TRUE gives 42 for a
// boolean parameter and 53 for a float one.
TEST_F(ConfigTest, FloatGetterReadsFloatsWithoutBooleans) {
  // As with integers, the beginning of the text decides: "-1.5e2x" reads as -1.5 times 100, or
  // -150, and the x is ignored. The hexadecimal "0x1.8p3" is 1.5 times 8, or 12. An integer
  // parameter is refused with 40 even though its text would convert. A name outside the table with
  // unusable text gives 39, not 53.
  const FloatGetCase cases[] = {
      {"rec.GrammarWeight", "7.25", 0, 7.25f},
      {"rec.GrammarWeight", " 5", 0, 5.0f},
      {"rec.GrammarWeight", "-1.5e2x", 0, -150.0f},
      {"rec.GrammarWeight", ".5", 0, 0.5f},
      // What "%f" takes beyond plain decimals: hexadecimal forms, and magnitudes outside the
      // float range, which read as infinity or zero rather than failing.
      {"rec.GrammarWeight", "0x1.8p3", 0, 12.0f},
      {"rec.GrammarWeight", "1e50", 0, std::numeric_limits<float>::infinity()},
      {"rec.GrammarWeight", "-1e50", 0, -std::numeric_limits<float>::infinity()},
      {"rec.GrammarWeight", "1e-60", 0, 0.0f},
      {"rec.GrammarWeight", "+-1", 53, 0},
      {"rec.GrammarWeight", "TRUE", 53, 0},
      {"rec.GrammarWeight", nullptr, 52, 0},
      {"rec.Pruning", "700", 40, 0},
      {"rec.GenConfidence", "TRUE", 42, 0},
      {"rec.ConfidenceMethod", "1.0", 43, 0},
      {"mp.Scale", "0.75", 0, 0.75f},
      {"mp.Scale", "none", 39, 0},
  };
  for (const FloatGetCase &c : cases) {
    SCOPED_TRACE(std::string(c.name) + " = " + (c.stored ? c.stored : "(unset)"));
    ConfigPtr config(AllocConfigInternal());
    if (c.stored != nullptr) AddParameterToConfiguration(config.get(), c.name, c.stored, "test", 0);
    float value = -42.0f;
    OutputCapture capture;
    int status = VoxiraConfigGetFloatParameter(config.get(), c.name, &value);
    capture.Stop();
    EXPECT_EQ(status, c.status);
    // Exact comparison is fine here: the finite values are all exactly representable as floats,
    // and an infinity equals itself.
    EXPECT_EQ(value, c.status == 0 ? c.value : -42.0f);
    // A failure prints exactly one warning line; unset parameters print nothing.
    EXPECT_EQ(capture.ErrLines().size(), c.status == 0 || c.status == 52 ? 0u : 1u) << capture.err();
  }
}

// The size passed must have room for the terminator as well. A value that does not fit is refused
// whole, because a shortened value could be mistaken for a real one.
TEST_F(ConfigTest, StringGetterCopiesTheWholeValueOrNothing) {
  const std::string value(15, 'v');
  AddParameterToConfiguration(config_.get(), "rec.ConfidenceMethod", value.c_str(), "test", 0);
  char buffer[32];
  // The fill character does not occur in the value, so any byte the getter writes can be told from
  // one it left alone.
  std::memset(buffer, 'z', sizeof buffer);
  // 15 characters and the terminator need exactly 16 bytes, the smallest size that works. The next
  // call passes 15 to test the other side of this limit.
  EXPECT_EQ(VoxiraConfigGetStringParameter(config_.get(), "rec.ConfidenceMethod", buffer, 16), VOXIRA_OK);
  EXPECT_EQ(std::string(buffer), value);

  // Filled again because the successful call left the value in the buffer, which would hide
  // whether the refused call writes anything.
  std::memset(buffer, 'z', sizeof buffer);
  OutputCapture capture;
  EXPECT_EQ(VoxiraConfigGetStringParameter(config_.get(), "rec.ConfidenceMethod", buffer, 15),
            VOXIRA_OUTPUT_BUFFER_TOO_SMALL);
  capture.Stop();
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_EQ(buffer[1], 'z');  // nothing written past the terminator
  EXPECT_EQ(capture.err(),
            "NON-FATAL ERROR: VoxiraConfigGetStringParameter: Buffer size=15 too small to hold parameter "
            "\"rec.ConfidenceMethod\".\n");

  // No buffer at all is refused the same way, without writing.
  EXPECT_EQ(VoxiraConfigGetStringParameter(config_.get(), "rec.ConfidenceMethod", nullptr, 100),
            VOXIRA_OUTPUT_BUFFER_TOO_SMALL);
  // With size 0 there is no room even for a terminator, so the refusal must come before anything
  // is written.
  EXPECT_EQ(VoxiraConfigGetStringParameter(config_.get(), "rec.ConfidenceMethod", buffer, 0),
            VOXIRA_OUTPUT_BUFFER_TOO_SMALL);
}

TEST_F(ConfigTest, StringGetterChecksTypeAndPresence) {
  AddParameterToConfiguration(config_.get(), "rec.Pruning", "700", "test", 0);
  AddParameterToConfiguration(config_.get(), "package.Location", "/p", "test", 0);
  // Starts with text so that the first refused call can be seen to empty the buffer.
  char buffer[64] = "junk";
  OutputCapture capture;
  EXPECT_EQ(VoxiraConfigGetStringParameter(config_.get(), "rec.Pruning", buffer, sizeof buffer), 40);
  EXPECT_EQ(buffer[0], '\0');
  // Absence has two statuses: 52 for a name the table knows but nobody set, and 39 for a name that
  // is in neither the table nor the configuration.
  EXPECT_EQ(VoxiraConfigGetStringParameter(config_.get(), "rec.ConfidenceMethod", buffer, sizeof buffer), 52);
  EXPECT_EQ(VoxiraConfigGetStringParameter(config_.get(), "package.Other", buffer, sizeof buffer), 39);
  capture.Stop();
  // Of the three failed calls just the type mismatch prints a warning. The two absent parameters
  // are reported by status alone, since being unset is an ordinary situation.
  EXPECT_EQ(capture.err(), "WARNING: VoxiraConfigGetStringParameter: Parameter \"rec.Pruning\" is not of type string.\n");
  EXPECT_EQ(VoxiraConfigGetStringParameter(config_.get(), "package.Location", buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "/p");
  // Any type as text.
  EXPECT_EQ(VoxiraConfigGetParameterAsString(config_.get(), "rec.Pruning", buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "700");
  // This getter does not look at types and reports an absent name as 39, where the typed getter
  // above gave 52 for an unset parameter. The buffer held "700" from the previous call, so finding
  // it empty shows that it was cleared.
  EXPECT_EQ(VoxiraConfigGetParameterAsString(config_.get(), "rec.NumNBest", buffer, sizeof buffer), 39);
  EXPECT_EQ(buffer[0], '\0');
  OutputCapture small;
  // "700" needs four bytes with its terminator, so three are too few. The message is the same as
  // the string getter's, including the function name in it.
  EXPECT_EQ(VoxiraConfigGetParameterAsString(config_.get(), "rec.Pruning", buffer, 3), 21);
  small.Stop();
  EXPECT_EQ(small.err(), "NON-FATAL ERROR: VoxiraConfigGetStringParameter: Buffer size=3 too small to hold parameter "
                         "\"rec.Pruning\".\n");
}

// Sources are handled differently from values: one that does not fit is cut and still returned
// along with the error status, because part of a path or label is still useful to a reader.
TEST_F(ConfigTest, SourceIsCutToTheBufferAndFlagsAbsentNames) {
  AddParameterToConfiguration(config_.get(), "rec.Pruning", "700", "0123456789", 1);
  char buffer[16];
  int user_set = -1;
  // Ten characters plus the terminator fill 11 bytes exactly.
  EXPECT_EQ(VoxiraConfigGetParameterSource(config_.get(), "rec.Pruning", buffer, 11, &user_set), VOXIRA_OK);
  EXPECT_STREQ(buffer, "0123456789");
  EXPECT_EQ(user_set, 1);

  std::memset(buffer, 'z', sizeof buffer);
  user_set = -1;
  OutputCapture capture;
  // One byte less leaves room for nine characters and the terminator, so the final "9" is lost and
  // the status is 21.
  EXPECT_EQ(VoxiraConfigGetParameterSource(config_.get(), "rec.Pruning", buffer, 10, &user_set), 21);
  capture.Stop();
  EXPECT_STREQ(buffer, "012345678");
  // Index 10 is the first byte beyond the size passed, so it must still hold the fill character.
  EXPECT_EQ(buffer[10], 'z');
  // The flag is delivered even when the text was cut, so a caller who needs just the flag can
  // ignore this status.
  EXPECT_EQ(user_set, 1);
  EXPECT_EQ(capture.err(),
            "NON-FATAL ERROR: VoxiraConfigGetParameterSource: Buffer size=10 too small to hold source \"0123456789\".\n");

  std::strcpy(buffer, "junk");
  user_set = -1;
  OutputCapture absent;
  // For an absent name both outputs are reset, the text to empty and the flag to 0, so neither the
  // "junk" nor the -1 survives.
  EXPECT_EQ(VoxiraConfigGetParameterSource(config_.get(), "rec.NumNBest", buffer, sizeof buffer, &user_set), 39);
  absent.Stop();
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_EQ(user_set, 0);
  EXPECT_EQ(absent.err(),
            "WARNING: VoxiraConfigGetParameterSource: Parameter \"rec.NumNBest\" was not found in the config object.\n");
}

TEST_F(ConfigTest, IsFromSourceComparesTheWholeSource) {
  AddParameterToConfiguration(config_.get(), "rec.Pruning", "700", "Command line", 1);
  EXPECT_EQ(VoxiraConfigParameterIsFromSource(config_.get(), "rec.Pruning", "Command line"), 1);
  // A prefix of the source is not enough, and a null source matches nothing; both answer 0 without
  // being an error.
  EXPECT_EQ(VoxiraConfigParameterIsFromSource(config_.get(), "rec.Pruning", "Command"), 0);
  EXPECT_EQ(VoxiraConfigParameterIsFromSource(config_.get(), "rec.Pruning", nullptr), 0);
  OutputCapture capture;
  // The answer is a plain 0, the same as for a different source. Just the messages tell the cases
  // apart: one from the inner source lookup, then one from this function naming the status it got.
  EXPECT_EQ(VoxiraConfigParameterIsFromSource(config_.get(), "rec.NumNBest", "Command line"), 0);
  capture.Stop();
  EXPECT_EQ(capture.ErrLines(), (std::vector<std::string>{
                                    "WARNING: VoxiraConfigGetParameterSource: Parameter \"rec.NumNBest\" was not found "
                                    "in the config object.",
                                    "INFO: VoxiraConfigParameterIsFromSource: VoxiraConfigGetParameterSource() failed "
                                    "because VOXIRA_UNKNOWN_PARAMETER.",
                                }));
}

// Every name the iterator returns from position 0, and the position after each call.
std::vector<std::string> ListAll(VoxiraConfig *config, const char *pattern, int user_set_only,
                                 std::vector<int> *positions = nullptr) {
  std::vector<std::string> names;
  int index = 0;
  char buffer[256];
  // The limit of 100 calls makes an iterator that stops advancing end in a failed comparison
  // instead of a test that hangs.
  for (int guard = 0; guard < 100; ++guard) {
    int status = VoxiraConfigGetParameterList(config, pattern, user_set_only, &index, buffer, sizeof buffer);
    // Recorded before the status is looked at, so the last entry is the position left by the call
    // that reported the end.
    if (positions != nullptr) positions->push_back(index);
    if (status != VOXIRA_OK) {
      // Any status other than success stops the loop, but just the end of the list is expected.
      // The check keeps a real error from passing as a short list.
      EXPECT_EQ(status, VOXIRA_END_OF_PARAM_LIST);
      break;
    }
    names.push_back(buffer);
  }
  return names;
}

// Patterns are compared part by part between the dots. The records are chosen to differ in number
// of parts, in a first part that merely begins alike (recx), and in the user-set flag.
TEST_F(ConfigTest, ListingByPattern) {
  AddParameterToConfiguration(config_.get(), "rec.Pruning", "700", "f", 0);
  AddParameterToConfiguration(config_.get(), "rec.pass1.gp.WTW", "1", "f", 1);
  AddParameterToConfiguration(config_.get(), "fe.WindowSize", "200", "f", 1);
  AddParameterToConfiguration(config_.get(), "rec.NumNBest", "4", "f", 1);
  AddParameterToConfiguration(config_.get(), "recx.Other", "4", "f", 1);
  AddParameterToConfiguration(config_.get(), "rec", "top", "f", 1);

  std::vector<int> positions;
  // "rec.*" wants two parts here: it passes over the four-part rec.pass1.gp.WTW and the bare
  // "rec".
  EXPECT_EQ(ListAll(config_.get(), "rec.*", 0, &positions),
            (std::vector<std::string>{"rec.Pruning", "rec.NumNBest"}));
  // The position is one past the record returned: 1 after slot 0 and 4 after slot 3. The end moves
  // it to the record count plus one, 6 + 1 = 7.
  EXPECT_EQ(positions, (std::vector<int>{1, 4, 7}));
  // Without a wildcard, a shorter pattern takes in all names below it. recx.Other stays out
  // because whole parts are compared, not characters.
  EXPECT_EQ(ListAll(config_.get(), "rec", 0),
            (std::vector<std::string>{"rec.Pruning", "rec.pass1.gp.WTW", "rec.NumNBest", "rec"}));
  // It works the other way round too: a name shorter than the pattern matches when all its parts
  // agree, so both rec.Pruning and rec are returned.
  EXPECT_EQ(ListAll(config_.get(), "rec.Pruning.x", 0), (std::vector<std::string>{"rec.Pruning", "rec"}));
  EXPECT_EQ(ListAll(config_.get(), "*.*.*.*", 0), (std::vector<std::string>{"rec.pass1.gp.WTW"}));
  // The third argument restricts the listing to user-set records, which drops rec.Pruning because
  // it was added with flag 0.
  EXPECT_EQ(ListAll(config_.get(), "rec", 1), (std::vector<std::string>{"rec.pass1.gp.WTW", "rec.NumNBest", "rec"}));
  EXPECT_EQ(ListAll(config_.get(), "obs", 0), (std::vector<std::string>{}));

  // A name that does not fit is cut, reported, and the position still moves past it.
  int index = 0;
  char buffer[8];
  OutputCapture capture;
  // Eight bytes hold seven characters and the terminator, so "fe.WindowSize" becomes "fe.Wind".
  // The record sits in slot 2, hence position 3 afterwards. Without that step a caller with a
  // small buffer would meet the same name forever.
  EXPECT_EQ(VoxiraConfigGetParameterList(config_.get(), "fe", 0, &index, buffer, 8), 21);
  capture.Stop();
  EXPECT_STREQ(buffer, "fe.Wind");
  EXPECT_EQ(index, 3);
  EXPECT_EQ(capture.err(),
            "NON-FATAL ERROR: VoxiraConfigGetParameterList: Buffer size=8 too small to hold param name "
            "\"fe.WindowSize\".\n");
  // The end leaves the buffer as it was.
  EXPECT_EQ(VoxiraConfigGetParameterList(config_.get(), "fe", 0, &index, buffer, 8), 54);
  EXPECT_STREQ(buffer, "fe.Wind");
  EXPECT_EQ(index, 7);
}

// The owner comes from the parameter table and not from the name: rec.GrammarWeight belongs to gp,
// whereas gp.Unknown is left out although its name begins with gp.
TEST_F(ConfigTest, ListingByOwner) {
  AddParameterToConfiguration(config_.get(), "rec.Pruning", "700", "f", 0);       // rec
  AddParameterToConfiguration(config_.get(), "rec.GrammarWeight", "2", "f", 1);  // gp
  AddParameterToConfiguration(config_.get(), "gp.Unknown", "1", "f", 1);         // not in the table
  AddParameterToConfiguration(config_.get(), "rec.pass1.gp.WTW", "1", "f", 0);   // gp
  auto list = [&](const char *owner, int user_set_only) {
    std::vector<std::string> names;
    int index = 0;
    char buffer[64];
    // The iterator keeps its place in index alone, so the same variable must be passed unchanged
    // from call to call. Starting a new list means starting again from 0.
    while (VoxiraConfigGetParameterListForOwner(config_.get(), owner, user_set_only, &index, buffer, sizeof buffer) ==
           VOXIRA_OK) {
      names.push_back(buffer);
    }
    // Listing by pattern behaves differently at the end: it leaves the buffer as it was.
    EXPECT_EQ(buffer[0], '\0');  // emptied at the end
    // The end position is one beyond the count, here 4 + 1 = 5, the same rule as in the listing by
    // pattern.
    EXPECT_EQ(index, config_->count + 1);
    return names;
  };
  EXPECT_EQ(list("gp", 0), (std::vector<std::string>{"rec.GrammarWeight", "rec.pass1.gp.WTW"}));
  EXPECT_EQ(list("gp", 1), (std::vector<std::string>{"rec.GrammarWeight"}));
  EXPECT_EQ(list("rec", 0), (std::vector<std::string>{"rec.Pruning"}));
  EXPECT_EQ(list("nosuchowner", 0), (std::vector<std::string>{}));
}

// Two rules are checked: a single configuration counts as a package if it has a package.Location,
// while in a chain the elements themselves are counted.
TEST_F(ConfigTest, PackagesOfSingleConfigurationsAndChains) {
  int status = -1;
  EXPECT_EQ(VoxiraConfigGetNumPackages(nullptr, &status), 0);
  EXPECT_EQ(status, VOXIRA_INVALID_OBJECT);
  EXPECT_EQ(VoxiraConfigGetConfigForIthPackage(nullptr, 0, &status), nullptr);
  EXPECT_EQ(status, VOXIRA_INVALID_OBJECT);

  EXPECT_EQ(VoxiraConfigGetNumPackages(config_.get(), &status), 0);
  EXPECT_EQ(status, VOXIRA_OK);
  EXPECT_EQ(VoxiraConfigGetConfigForIthPackage(config_.get(), 0, &status), nullptr);
  EXPECT_EQ(status, VOXIRA_NO_CONFIG_FOR_PACKAGE);

  AddParameterToConfiguration(config_.get(), "package.Location", "/p", "Configuration Internals", 0);
  EXPECT_EQ(VoxiraConfigGetNumPackages(config_.get(), &status), 1);
  // For a single configuration the index is not held against a count: asking for number 5 still
  // returns the configuration itself.
  EXPECT_EQ(VoxiraConfigGetConfigForIthPackage(config_.get(), 5, &status), config_.get());
  EXPECT_EQ(status, VOXIRA_OK);

  VoxiraConfig *a = AllocConfigInternal();
  VoxiraConfig *b = AllocConfigInternal();
  VoxiraConfig *c = AllocConfigInternal();
  Link({a, b, c});
  // One owner is enough for all three, because freeing any element frees the whole chain. A second
  // owner would free the same memory again.
  ConfigPtr chain(b);
  EXPECT_EQ(ConfigListLength(c), 3);
  // The elements carry no records at all, so the count of 3 comes from the links. Starting at the
  // last element shows that the chain is followed back to its head first.
  EXPECT_EQ(VoxiraConfigGetNumPackages(c, &status), 3);
  // An index of -1 gives the first element and is not a step back from c, which would be b.
  EXPECT_EQ(ConfigListGet(c, -1), a);
  EXPECT_EQ(VoxiraConfigGetConfigForIthPackage(c, 0, &status), a);
  // Package numbers count from the head of the chain whichever element is passed, so a and c give
  // the same numbering.
  EXPECT_EQ(VoxiraConfigGetConfigForIthPackage(a, 2, &status), c);
  EXPECT_EQ(status, VOXIRA_OK);
  EXPECT_EQ(VoxiraConfigGetConfigForIthPackage(a, 3, &status), nullptr);
  EXPECT_EQ(status, VOXIRA_NO_CONFIG_FOR_PACKAGE);
}

// Copying one element copies the entire chain, and the returned pointer is the counterpart of the
// element passed, not the new head. Here b is second, so its copy must have a predecessor and no
// successor.
TEST_F(ConfigTest, CopyOfAChainReturnsTheCopyOfTheGivenElement) {
  VoxiraConfig *a = AllocConfigInternal();
  VoxiraConfig *b = AllocConfigInternal();
  AddParameterToConfiguration(a, "package.Location", "/a", "Configuration Internals", 0);
  AddParameterToConfiguration(a, "rec.Pruning", "900", "Command line", 1);
  AddParameterToConfiguration(b, "package.Location", "/b", "Configuration Internals", 0);
  AddParameterToConfiguration(b, "mp.Version", "4", "/b/package.configuration", 0);
  Link({a, b});
  ConfigPtr original(a);

  int status = -1;
  VoxiraConfig *copy_of_b = VoxiraConfigCopy(b, &status);
  // Has to stop the test on failure, since the following lines follow pointers from the copy.
  ASSERT_NE(copy_of_b, nullptr);
  ConfigPtr copy(copy_of_b);
  EXPECT_EQ(status, VOXIRA_OK);
  ASSERT_NE(copy_of_b->previous, nullptr);
  EXPECT_EQ(copy_of_b->next, nullptr);
  EXPECT_NE(copy_of_b, b);
  VoxiraConfig *copy_of_a = copy_of_b->previous;
  EXPECT_EQ(copy_of_a->previous, nullptr);
  // Walks both originals with their copies. The count is asserted first, because the inner loop
  // uses it to index the records of both.
  for (auto [from, to] : {std::pair{a, copy_of_a}, std::pair{b, copy_of_b}}) {
    ASSERT_EQ(from->count, to->count);
    for (int i = 0; i < from->count; ++i) {
      EXPECT_STREQ(from->records[i].name, to->records[i].name);
      EXPECT_STREQ(from->records[i].value, to->records[i].value);
      EXPECT_STREQ(from->records[i].source, to->records[i].source);
      EXPECT_EQ(from->records[i].user_set, to->records[i].user_set);
      // Equal text at a different address: had the copy shared the pointer, freeing both chains
      // would release the same string twice.
      EXPECT_NE(from->records[i].value, to->records[i].value);  // deep
    }
  }
  // The copy is independent of the original.
  VoxiraConfigSetIntParameter(copy_of_a, "rec.Pruning", 1000);
  // The change was made in the copy of a, so a itself must still have 900.
  EXPECT_EQ(AsString(a, "rec.Pruning"), "900");
  EXPECT_EQ(VoxiraConfigCopy(nullptr, &status), nullptr);
  EXPECT_EQ(status, VOXIRA_INVALID_OBJECT);
}

TEST_F(ConfigTest, FreeingAnyElementFreesTheWholeChain) {
  // Leak checking shows that the first element goes with the second.
  VoxiraConfig *a = AllocConfigInternal();
  VoxiraConfig *b = AllocConfigInternal();
  AddParameterToConfiguration(a, "x.a", "1", "s", 0);
  AddParameterToConfiguration(b, "x.b", "2", "s", 0);
  Link({a, b});
  // No ConfigPtr holds these two, because this call has to be their one release. Both a and b are
  // invalid after it, and the null passed next is accepted without effect.
  VoxiraConfigFree(b);
  VoxiraConfigFree(nullptr);
}

// The object passed is the second in the chain, yet printing starts at the head and labels the
// requested one. Numbers begin at 0, so b appears as #1.
TEST_F(ConfigTest, PrintListsEveryElementOfAChain) {
  VoxiraConfig *a = AllocConfigInternal();
  VoxiraConfig *b = AllocConfigInternal();
  AddParameterToConfiguration(a, "x.a", "1", "sa", 0);
  AddParameterToConfiguration(b, "x.b", "two words", "sb", 0);
  Link({a, b});
  ConfigPtr chain(a);
  OutputCapture capture;
  VoxiraConfigPrint(b);
  // A null configuration is printed as an empty one, under the same heading, and is not treated as
  // an error.
  VoxiraConfigPrint(nullptr);
  capture.Stop();
  EXPECT_EQ(capture.ErrLines(), (std::vector<std::string>{
                                    "INFO: VoxiraConfigPrint: Configuration Object: ",
                                    "    Configuration object is part of a list of 2 such objects:",
                                    "        (The input object is labelled as such below)",
                                    "",
                                    "Configuration List Object #0: ",
                                    "    \"x.a\" = \"1\" (source:sa)",
                                    "",
                                    "Configuration List Object #1: ",
                                    "    (This the config object for which printing was requested)",
                                    "    \"x.b\" = \"two words\" (source:sb)",
                                    "INFO: VoxiraConfigPrint: Configuration Object: ",
                                    "Configuration object is empty!",
                                }));
  // With information messages off nothing is printed.
  set_message_level(2);
  // A second capture is needed because the first one has ended and its text has already been
  // compared. TearDown raises the level again.
  OutputCapture quiet;
  VoxiraConfigPrint(b);
  quiet.Stop();
  EXPECT_EQ(quiet.err(), "");
}

// The two writers serve different uses: the print shows all records of the chain with their
// sources, while the dump gives plain name=value lines followed by the packages.
TEST_F(ConfigTest, PrintToFileAndDump) {
  VoxiraConfig *a = AllocConfigInternal();
  VoxiraConfig *b = AllocConfigInternal();
  AddParameterToConfiguration(a, "rec.Pruning", "900", "Command line", 1);
  AddParameterToConfiguration(a, "mp.Version", "4", "/pa/package.configuration", 0);
  AddParameterToConfiguration(a, "package.Location", "/pa", "Configuration Internals", 0);
  AddParameterToConfiguration(a, "rec.NumNBest", "3", "Command line", 1);
  AddParameterToConfiguration(b, "rec.Pruning", "900", "Command line", 1);
  AddParameterToConfiguration(b, "package.Location", "/pb", "Configuration Internals", 0);
  Link({a, b});
  ConfigPtr chain(a);
  TempDir dir;
  std::string print_path = dir.File("print.txt");
  std::string dump_path = dir.File("dump.txt");
  std::FILE *print = std::fopen(print_path.c_str(), "w");
  std::FILE *dump = std::fopen(dump_path.c_str(), "w");
  ASSERT_NE(print, nullptr);
  ASSERT_NE(dump, nullptr);
  // Given the second element, the file still starts with the records of a. Unlike
  // VoxiraConfigPrint it writes no headings or object numbers.
  VoxiraConfigPrintToFile(b, print);
  VoxiraConfigDump(a, dump);
  // Both files are closed before being read back, because text may still sit in the stream buffer
  // until then.
  std::fclose(print);
  std::fclose(dump);
  EXPECT_EQ(ReadFile(print_path),
            "    \"rec.Pruning\" = \"900\" (source:Command line)\n"
            "    \"mp.Version\" = \"4\" (source:/pa/package.configuration)\n"
            "    \"package.Location\" = \"/pa\" (source:Configuration Internals)\n"
            "    \"rec.NumNBest\" = \"3\" (source:Command line)\n"
            "    \"rec.Pruning\" = \"900\" (source:Command line)\n"
            "    \"package.Location\" = \"/pb\" (source:Configuration Internals)\n");
  // rec.Pruning appears once although both elements hold it, and mp.Version, which came from a
  // package file, is left out. Packages follow the parameters in chain order, each as a -package
  // line and a line with its location.
  EXPECT_EQ(ReadFile(dump_path), "rec.Pruning=900\nrec.NumNBest=3\n-package\n/pa\n-package\n/pb\n");
}

// A missing package.Location does not stop the dump: the parameter line is written, the package
// lines are left out, and one information message explains why.
TEST_F(ConfigTest, DumpReportsAnElementWithoutLocation) {
  AddParameterToConfiguration(config_.get(), "rec.Pruning", "900", "Command line", 1);
  TempDir dir;
  std::string path = dir.File("dump.txt");
  std::FILE *dump = std::fopen(path.c_str(), "w");
  ASSERT_NE(dump, nullptr);
  OutputCapture capture;
  VoxiraConfigDump(config_.get(), dump);
  capture.Stop();
  std::fclose(dump);
  EXPECT_EQ(ReadFile(path), "rec.Pruning=900\n");
  EXPECT_EQ(capture.err(), "INFO: VoxiraConfigDump: unable to get package location.\n");
}

// In a comma-decimal locale the C library would write 5.5 as "5,500000" and would stop reading
// "0.25" after the zero. Stored texts must not depend on the locale, since they move between files
// and programs.
TEST_F(ConfigTest, NumbersIgnoreACommaDecimalLocale) {
  // Kept as a string of its own, because a later setlocale call may overwrite the text behind the
  // returned pointer.
  std::string previous = std::setlocale(LC_NUMERIC, nullptr);
  // The same locale goes by either spelling depending on the system. A failed attempt changes
  // nothing, so skipping needs no restoring.
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr && std::setlocale(LC_NUMERIC, "de_DE.utf8") == nullptr) {
    GTEST_SKIP() << "no comma-decimal locale installed";
  }
  ASSERT_EQ(VoxiraConfigSetFloatParameter(config_.get(), "rec.GrammarWeight", 5.5f), VOXIRA_OK);
  AddParameterToConfiguration(config_.get(), "rec.PartialResultSeconds", "0.25", "f", 0);
  float value = 0;
  int status = VoxiraConfigGetFloatParameter(config_.get(), "rec.PartialResultSeconds", &value);
  OutputCapture capture;
  // The value is out of range on purpose: the warning prints a number too, and it must have a
  // point as well.
  int refused = VoxiraConfigSetFloatParameter(config_.get(), "rec.GrammarWeight", 100.25f);
  capture.Stop();
  // The locale belongs to the whole process, so it is put back before the results are compared.
  std::setlocale(LC_NUMERIC, previous.c_str());
  EXPECT_EQ(AsString(config_.get(), "rec.GrammarWeight"), "5.500000");
  EXPECT_EQ(status, VOXIRA_OK);
  EXPECT_EQ(value, 0.25f);
  EXPECT_EQ(refused, VOXIRA_VALUE_TOO_LARGE);
  EXPECT_EQ(capture.err(),
            "WARNING: VoxiraConfigSetFloatParameter: Parameter \"rec.GrammarWeight\" has invalid value 100.250000.\n");
}

// Settings share the float scanner: a value is a float exactly when "%f" converts its beginning.
TEST(FloatSettings, ValuesAreReadAsPercentFReadsThem) {
  const char *name = "rec.svVerifyScore";  // a float setting without bounds
  for (const mivra_test::FloatScanCase &c : mivra_test::kFloatScanCases) {
    SCOPED_TRACE(std::string("\"") + c.text + '"');
    // Validation refuses NaN besides, which passes every bound.
    const bool valid = c.number && !std::isnan(c.value);
    // Validation reports an unusable text as VOXIRA_VALUE_MUST_BE_FLOAT, while the getter below
    // reports the same text as VOXIRA_CONFIGURATION_ERROR, since by then it is already stored.
    EXPECT_EQ(ValidateParameterValue(name, c.text), valid ? VOXIRA_OK : VOXIRA_VALUE_MUST_BE_FLOAT);
    ConfigPtr config(AllocConfigInternal());
    ASSERT_EQ(AddParameterToConfiguration(config.get(), name, c.text, "test", 0), VOXIRA_OK);
    float value = 12345.0f;
    OutputCapture capture;
    const int status = VoxiraConfigGetFloatParameter(config.get(), name, &value);
    capture.Stop();
    // Tests c.number and not valid: a stored NaN is refused by validation, yet the getter reads it
    // successfully.
    if (c.number) {
      EXPECT_EQ(status, VOXIRA_OK);
      // NaN does not equal itself, so a plain equality check would fail for the cases where NaN is
      // the right result.
      EXPECT_TRUE(mivra_test::SameFloat(value, c.value)) << value;
    } else {
      EXPECT_EQ(status, VOXIRA_CONFIGURATION_ERROR);
      EXPECT_EQ(value, 12345.0f);
    }
  }
}

}  // namespace
