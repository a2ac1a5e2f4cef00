// Mutated outside input into the utilities' readers: configuration files, command lines and string
// arrays, token streams (also through the exports), CFile and the big-endian readers. Each call
// must return, and what it gives must be sane.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "client/mivra.h"
#include "platform/environment.h"
#include "robustness/mutator.h"
#include "support/be_writer.h"
#include "support/encipher.h"
#include "support/temp_dir.h"
#include "utilities/binary_io.h"
#include "utilities/cfile.h"
#include "utilities/config.h"
#include "utilities/parameter_table.h"
#include "utilities/memory.h"
#include "utilities/token_stream.h"

namespace {

using mivra_robust::Fuzz;
using mivra_robust::TerminatedWithin;
using mivra_test::BeWriter;
using mivra_test::TempDir;

// Drives the utilities' readers with mutations of small valid inputs and holds the results to
// limits derived from the input's size. A typical test passes Fuzz its valid texts and a callback;
// where IsValidInput is true the callback may also demand that the input is accepted. CheckConfig,
// CheckRemaining and DrainStream hold the checks that several tests share. Buffers are filled with
// a known byte before a call, so that a lacking terminator or a write past the given size shows
// up. The fixture controls the environment variables, and the regression tests at the end use
// fixed inputs and do without it.
constexpr const char *kVariables[] = {"VOXIRA", "TALVEN", "VOXIRA_RESOURCES", "VOXIRA_PACKAGE", "HOME"};

class RobustnessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Building must find no installation or user files but the ones made here.
    for (const char *name : kVariables) platform_hide_env(name);
    platform_set_env_override("HOME", dir_.path().c_str());
    // Gives the ${MIVRA_ROBUST} references in the sample texts a known value, so that expansion
    // takes place.
    platform_set_env_override("MIVRA_ROBUST", "expanded");
  }
  void TearDown() override {
    // Overrides and hiding outlast a test's own objects, so both are undone for the whole list,
    // including names that only some tests override.
    for (const char *name : kVariables) {
      platform_remove_env_override(name);
      platform_unhide_env(name);
    }
    platform_remove_env_override("MIVRA_ROBUST");
  }
  TempDir dir_;
};

// Newlines in a text, the most records a configuration file could give.
std::size_t Lines(const std::string &text) {
  // Counting from 1 covers a last line without a line end.
  std::size_t n = 1;
  // A CR LF pair counts twice, which only loosens the limit: "a\r\nb" gives 3 for two lines.
  for (char c : text) n += c == '\n' || c == '\r';
  return n;
}

// Every record's texts are terminated and no longer than the input could make them (variables
// expand to at most kMaxResolvedLength characters).
void CheckConfig(VoxiraConfig *config, std::size_t max_records, std::size_t max_text, const std::string &where) {
  // A failed ASSERT returns from this helper only. The caller goes on unless it tests
  // HasFatalFailure itself.
  ASSERT_NE(config, nullptr) << where;
  ASSERT_GE(config->count, 0) << where;
  ASSERT_LE(static_cast<std::size_t>(config->count), max_records) << where;
  ASSERT_LE(config->count, config->capacity) << where;
  for (int i = 0; i < config->count; ++i) {
    const ConfigParameter &p = config->records[i];
    ASSERT_NE(p.name, nullptr) << where;
    ASSERT_NE(p.value, nullptr) << where;
    ASSERT_LE(std::strlen(p.name), max_text) << where;
    // Values get more room than names because variables in them have been expanded.
    ASSERT_LE(std::strlen(p.value), max_text + kMaxResolvedLength) << where;
    // Reading back through the typed getters into small buffers stays inside them.
    char small[8];
    std::memset(small, 'x', sizeof small);
    // The result is ignored, since a value too long for 8 bytes may be refused; what counts is
    // that the buffer ends up terminated.
    VoxiraConfigGetParameterAsString(config, p.name, small, sizeof small);
    ASSERT_TRUE(TerminatedWithin(small, sizeof small)) << where;
    int int_value = 0;
    float float_value = 0;
    VoxiraConfigGetIntParameter(config, p.name, &int_value);
    VoxiraConfigGetFloatParameter(config, p.name, &float_value);
    char source[16];
    int user_set = -1;
    std::memset(source, 'x', sizeof source);
    VoxiraConfigGetParameterSource(config, p.name, source, sizeof source, &user_set);
    ASSERT_TRUE(TerminatedWithin(source, sizeof source)) << where;
  }
  char name[12];
  int index = 0;
  // The list call advances index from one match to the next. The loop ends at the first non-zero
  // status and is bounded by the record count, so a call that did not advance could not hang the
  // test.
  for (int steps = 0; steps <= config->count; ++steps) {
    std::memset(name, 'x', sizeof name);
    int status = VoxiraConfigGetParameterList(config, "*", 0, &index, name, sizeof name);
    if (status != 0) break;
    ASSERT_TRUE(TerminatedWithin(name, sizeof name)) << where;
  }
}

// Between them the samples hold both comment marks, quotes, CR LF, blank lines, leading blanks,
// defined and undefined variables and a last line without an end, so mutations start close to
// those branches.
const std::vector<std::string> kConfigFiles = {
    "rec.Pruning 500\nrec.NumNBest 2\n# a comment\n; another\nrec.ConfidenceRejectionThreshold 45\n",
    "client.Language \"en-US\"\nmp.Path ${MIVRA_ROBUST}/models/$MIVRA_ROBUST\naudio.Provider  native \r\n"
    "rec.DoEndpointing TRUE\nep.MaxSpeechDuration 60000\n",
    "rec.Pruning 1200\n\n\n  \t rec.GenPartialResults FALSE\nx.y.z ${UNDEFINED_ROBUST}\nlast value without end",
};

TEST_F(RobustnessTest, ConfigurationFiles) {
  const std::string path = dir_.File("config");
  Fuzz("configuration file", kConfigFiles, [&](const std::string &input, const std::string &where) {
    dir_.Write("config", input);
    // The same number drives both flags, so the file is read once with both off and once with both
    // on.
    for (int strict = 0; strict < 2; ++strict) {
      int status = -1;
      VoxiraConfig *config = VoxiraConfigFromFilename(nullptr, path.c_str(), "fuzz", strict, strict, &status);
      if (mivra_robust::IsValidInput()) {
        ASSERT_NE(config, nullptr) << where;
        ASSERT_GE(config->count, strict ? 1 : 3) << where;
      }
      if (config != nullptr) {
        CheckConfig(config, Lines(input), input.size(), where);
        // The copy must meet the same limits as its source. Both are freed separately, so they
        // must not own the same memory.
        VoxiraConfig *copy = VoxiraConfigCopy(config, &status);
        if (copy != nullptr) CheckConfig(copy, Lines(input), input.size(), where);
        VoxiraConfigFree(copy);
      }
      // Also reached with null when the file was refused, so the free function has to accept null.
      VoxiraConfigFree(config);
    }
    // The exported opener takes the same path.
    int status = -1;
    VoxiraConfig *config = VoxiraConfigFromFilenamePublicWrapper(nullptr, path.c_str(), "fuzz", 0, 0, &status);
    if (config != nullptr) CheckConfig(config, Lines(input), input.size(), where);
    VoxiraConfigFreePublicWrapper(config);
  });
}

// Splits a text into arguments at blanks and line ends.
std::vector<std::string> SplitArgs(const std::string &text) {
  std::vector<std::string> args;
  std::string current;
  for (char c : text) {
    if (c == ' ' || c == '\n' || c == '\t') {
      // Runs of blanks give no empty arguments: "a  b" becomes two.
      if (!current.empty()) args.push_back(current);
      current.clear();
    } else {
      current += c;  // may hold any byte but NUL-terminated as a C string
    }
  }
  if (!current.empty()) args.push_back(current);
  // Cuts an argument at its first NUL, as a C caller would see it: "ab\0cd" becomes "ab", and one
  // that starts with NUL becomes an empty argument.
  for (std::string &a : args) a = a.c_str();
  return args;
}

// An argument array in the shape of argv, with a null after the last entry that count leaves out.
// The pointers refer to the characters owned by texts, so texts must not change afterwards, and a
// copy of the object would still point into the original.
struct Argv {
  explicit Argv(const std::vector<std::string> &args, bool with_program) {
    if (with_program) texts.push_back("program");
    for (const std::string &a : args) texts.push_back(a);
    // The pointers are taken only once texts is complete, because a push_back that grows the
    // vector can move the strings.
    for (std::string &t : texts) pointers.push_back(t.data());
    pointers.push_back(nullptr);
    count = static_cast<int>(texts.size());
  }
  std::vector<std::string> texts;
  std::vector<char *> pointers;
  int count;
};

// What remains of an array is a subset of what was given, in bounds.
void CheckRemaining(const Argv &argv, int count, const std::string &where) {
  ASSERT_GE(count, 0) << where;
  ASSERT_LE(count, static_cast<int>(argv.texts.size())) << where;
  std::set<const char *> given;
  // The comparison is by address, not by content: a call may drop or reorder the given pointers
  // but not put pointers of its own among them.
  for (std::size_t i = 0; i < argv.texts.size(); ++i) given.insert(argv.texts[i].data());
  for (int i = 0; i < count; ++i) {
    ASSERT_TRUE(argv.pointers[i] == nullptr || given.count(argv.pointers[i]) == 1) << where;
  }
}

// Besides plain assignments these hold broken ones (a lone =, no name, no value), a -config with
// nothing after it, and options followed directly by another option.
const std::vector<std::string> kArgumentTexts = {
    "rec.Pruning=500 rec.NumNBest=2 client.Language=en-US -notvoxira keep -print_config",
    "-package PACKAGE -config CONFIG rec.Pruning=${MIVRA_ROBUST} other.arg=1 = == =x x= -config",
    "-notvoxira -package -config rec.DoEndpointing=TRUE ep.MaxSpeechDuration=60000 tail",
};

TEST_F(RobustnessTest, StringArraysAndCommandLines) {
  // A valid package and configuration file, so that mutations keep some of the paths alive.
  const std::string package = dir_.File("pkg");
  dir_.Write("pkg/voxira-resources.defaults", "rec.Pruning 400\n");
  dir_.Write("pkg/models.configuration", "");
  dir_.Write("pkg/package.configuration", "mp.Version 4\n");
  const std::string config_file = dir_.Write("extra.cfg", kConfigFiles[0]);
  std::vector<std::string> texts;
  for (std::string t : kArgumentTexts) {
    // The search restarts at the front after each replacement, so it ends only if the inserted
    // path does not itself contain the word. The same holds for CONFIG below. The search is
    // case-sensitive and leaves the -package and -config options alone.
    for (std::size_t at; (at = t.find("PACKAGE")) != std::string::npos;) t.replace(at, 7, package);
    for (std::size_t at; (at = t.find("CONFIG")) != std::string::npos;) t.replace(at, 6, config_file);
    texts.push_back(t);
  }
  Fuzz("string array", texts, [&](const std::string &input, const std::string &where) {
    std::vector<std::string> args = SplitArgs(input);
    // Records can also come from the package and the configuration file that the arguments name,
    // hence the extra 64.
    std::size_t max_records = args.size() + 64;
    std::size_t max_text = input.size() + package.size() + 4096;
    {
      // Each block builds its own Argv, because these calls may shorten or reorder the array that
      // they are given.
      Argv argv(args, false);
      int count = argv.count;
      int status = -1;
      VoxiraConfig *config =
          VoxiraConfigFromStringArray(nullptr, &count, argv.pointers.data(), "fuzz", 1, 1, 1, &status);
      CheckRemaining(argv, count, where);
      if (config != nullptr) CheckConfig(config, max_records, max_text, where);
      VoxiraConfigFree(config);
    }
    {
      Argv argv(args, false);
      VoxiraConfig *config = AllocConfigInternal();
      // Here the count goes in by value and the arguments stay in place, so the same array can be
      // read again below.
      ReadConfigFromStringArray(config, argv.count, argv.pointers.data(), "fuzz", 0, 0);
      if (mivra_robust::IsValidInput()) {
        ASSERT_GE(config->count, 2) << where;
      }
      ReadParametersSpecifiedByCommandLine(config, argv.count, argv.pointers.data());
      // Two reads have filled the same configuration, so the limit on records is doubled.
      CheckConfig(config, 2 * max_records, max_text, where);
      int count = argv.count;
      RemoveConfigArgs(&count, argv.pointers.data());
      CheckRemaining(argv, count, where);
      VoxiraConfigFree(config);
    }
    for (int required = 0; required < 2; ++required) {
      Argv argv(args, true);
      int count = argv.count;
      int status = -1;
      VoxiraConfig *config = VoxiraConfigBuildFromCommandLine(&count, argv.pointers.data(), required, &status);
      CheckRemaining(argv, count, where);
      ASSERT_GE(count, 1) << where;  // the program's name stays
      // A build can give several configurations linked through next, so the checks walk the chain.
      for (VoxiraConfig *c = config; c != nullptr; c = c->next) CheckConfig(c, max_records + 16, max_text, where);
      VoxiraConfigFree(config);
    }
    {
      Argv argv(args, true);
      int count = argv.count;
      VoxiraConfig *config = VoxiraConfigBuildSimplePublicWrapper(&count, argv.pointers.data());
      CheckRemaining(argv, count, where);
      VoxiraConfigFreePublicWrapper(config);
    }
    // The pieces of an assignment on their own.
    for (const std::string &a : args) {
      std::string name, value, resolved;
      ParseParamAssignment(a.c_str(), &name, &value);
      // Only a result of 1 says that the resolved text is usable, so its length is tested in that
      // case alone.
      if (ResolveVariables(a.c_str(), &resolved) == 1) {
        ASSERT_LE(resolved.size(), kMaxResolvedLength) << where;
      }
      char *copy = configuration_initialize(a.c_str());
      if (copy != nullptr) {
        ASSERT_LE(std::strlen(copy), a.size() + kMaxResolvedLength) << where;
      }
      FREE(copy);
      std::size_t consumed = 0;
      if (GetVariableValue(a.c_str(), &consumed).has_value()) {
        // consumed counts characters of the argument; more than its length would mean that the
        // parser ran past the end.
        ASSERT_LE(consumed, a.size()) << where;
      }
    }
  }, 150);
}

TEST_F(RobustnessTest, ParameterNamesAndValues) {
  std::vector<std::string> valid;
  // Taking one row in seven spreads the samples over the table. With enough rows the eight samples
  // are rows 0, 7 and so on up to 49.
  for (int i = 0; i < ParameterInfoRowCount; i += 7) {
    const ParameterInfo &row = ParameterInfoTable[i];
    std::string value = "text";
    if (row.type == PARAM_TYPE_BOOL) value = "TRUE";
    // A bounded parameter gets its own limit, the minimum first and otherwise the maximum, so the
    // value sits on the edge of the accepted range. 12 serves a parameter with no limits.
    if (row.type == PARAM_TYPE_INT) value = std::to_string(row.has_min ? row.int_min : row.has_max ? row.int_max : 12);
    if (row.type == PARAM_TYPE_FLOAT) value = row.has_min ? std::to_string(row.float_min) : "0.5";
    valid.push_back(std::string(row.name) + "=" + value);
    if (valid.size() == 8) break;
  }
  Fuzz("parameter name and value", valid, [&](const std::string &input, const std::string &where) {
    // Cuts the mutated text at its first NUL, so the name and value split below match what the C
    // functions will see.
    std::string text = input.c_str();
    std::size_t eq = text.find('=');
    // Without an equals sign eq is npos and the whole text becomes the name, with an empty value.
    std::string name = text.substr(0, eq);
    std::string value = eq == std::string::npos ? "" : text.substr(eq + 1);
    int index = FindParameterIndex(name.c_str());
    if (mivra_robust::IsValidInput()) {
      ASSERT_GE(index, 0) << where;
      ASSERT_EQ(ValidateParameterValue(name.c_str(), value.c_str()), 0) << where;
    }
    // -1 means that the name is not in the table; other results must be usable as a row index.
    ASSERT_GE(index, -1) << where;
    ASSERT_LT(index, ParameterInfoRowCount) << where;
    DottedName dotted(name.c_str());
    ASSERT_LE(dotted.NumComponents(), kMaxDottedNameComponents) << where;
    for (int i = 0; i < dotted.NumComponents(); ++i) {
      ASSERT_LE(dotted.Component(i).size(), name.size()) << where;
    }
    ValidateParameterValue(name.c_str(), value.c_str());
    CheckStringParameterValue(name.c_str(), value.c_str());
    // The length of the value less one is an easy source of varied integers, starting at -1 for an
    // empty value.
    CheckIntParameterValue(name.c_str(), static_cast<int>(value.size()) - 1);
    CheckFloatParameterValue(name.c_str(), -1e30f);
    IsSettableAtInit(name.c_str());
    IsSettableAtRunTime(name.c_str());
    IsGettableAtRunTime(name.c_str());
    int owner = -1;
    GetParameterOwner(name.c_str(), &owner);
    ASSERT_TRUE((owner >= 0 && owner < kNumParameterOwners) || owner == PARAM_OWNER_NOT_IN_TABLE) << where;
    int code = OwnerCodeFromName(value.c_str());
    ASSERT_TRUE((code >= 0 && code < kNumParameterOwners) || code == PARAM_OWNER_NOT_IN_TABLE) << where;
    // Through a configuration, as a host would set them.
    VoxiraConfig *config = AllocConfigInternal();
    VoxiraConfigSetStringParameter(config, name.c_str(), value.c_str());
    VoxiraConfigSetIntParameter(config, name.c_str(), -2147483647 - 1);
    VoxiraConfigSetFloatParameter(config, name.c_str(), 3.4e38f);
    // Three sets under one name may leave at most one record, so a later set must replace the
    // earlier one and not add to it. The 64 spare characters leave room for the numbers: 3.4e38
    // written in full has 39 digits before the point.
    CheckConfig(config, 1, text.size() + 64, where);
    VoxiraConfigFree(config);
    // A very long name made of the mutated one.
    std::string longer;
    while (longer.size() < 3 * kMaxDottedNameLength) longer += name + ".";
    // The loop above adds at least the dot on each pass, so it ends even when the mutated name is
    // empty.
    DottedName long_name(longer.c_str());
    ASSERT_LE(long_name.NumComponents(), kMaxDottedNameComponents) << where;
    // The overlong name must not match a table row, as it might if the lookup compared only a
    // shortened copy.
    ASSERT_EQ(FindParameterIndex(longer.c_str()), -1) << where;
  });
}

// ---- Token streams ------------------------------------------------------------------------------

std::vector<std::string> ValidStreams() {
  // In the first stream the string of length 4 is a|bb, which contains the delimiter, so the
  // reader must go by the declared length and not by the next delimiter. It also has a string of
  // length -1 and the smallest 32-bit integer.
  std::vector<std::string> out = {"TokenStream|2|090a|i|7|s|4|a|bb|s|-1||d|0.33333333|s|0||i|-2147483648|",
                                  "TokenStream|0||", "TokenStream#0##"};
  TokenStream *s = TokenStreamNew("\t\n\r", '|');
  TokenStreamAppendString(s, "a\tb|c\nd");
  TokenStreamAppendInt(s, 2147483647);
  TokenStreamAppendDouble(s, -1.5e300);
  TokenStreamAppendVoxiraStatus(s, VOXIRA_OK);
  TokenStreamAppendString(s, "");
  // At 300 characters this string exceeds the sizes of 1 to 24 that DrainStream tries first, so it
  // leads to the second, larger grab.
  TokenStreamAppendString(s, std::string(300, 'z').c_str());
  // The vector keeps its own copy as a std::string, so the stream can be deleted next.
  out.push_back(TokenStreamGetString(s));
  TokenStreamDelete(s);
  return out;
}

// Reads every token of a stream in whatever way it claims to be; at most as many tokens as the
// text has characters.
void DrainStream(TokenStream *s, bool exported, const std::string &where) {
  ASSERT_NE(s->text, nullptr) << where;
  ASSERT_TRUE(TerminatedWithin(s->text, static_cast<std::size_t>(s->capacity))) << where;
  int text_length = static_cast<int>(std::strlen(s->text));
  const char *illegal = exported ? TokenStreamGetIllegalCharsPublicWrapper(s) : TokenStreamGetIllegalChars(s);
  if (illegal != nullptr) {
    ASSERT_LE(std::strlen(illegal), 256u) << where;
  }
  // A token that is taken moves the cursor, so the text length bounds the number of steps. Running
  // out of steps reaches the FAIL at the end.
  for (int steps = 0; steps <= text_length + 1; ++steps) {
    ASSERT_GE(s->cursor, 0) << where;
    ASSERT_LE(s->cursor, s->length) << where;
    int at_end = exported ? TokenStreamIsAtEOFPublicWrapper(s) : TokenStreamIsAtEOF(s);
    if (at_end) return;
    int length = exported ? TokenStreamGetNextStringLengthPublicWrapper(s) : TokenStreamGetNextStringLength(s);
    int before = s->cursor;
    char buffer[32];
    std::memset(buffer, 'x', sizeof buffer);
    // A small buffer inside a larger one: nothing may be written past the size given.
    const int size = 1 + steps % 24;
    // Every fifth step reads a string token as a status instead, which puts that path on the same
    // streams.
    if ((exported ? TokenStreamNextTokenIsStringPublicWrapper(s) : TokenStreamNextTokenIsString(s)) != 0 &&
        steps % 5 == 4) {
      // A status is a string token too; a long one is refused and left for the next step.
      exported ? TokenStreamGrabVoxiraStatusPublicWrapper(s) : TokenStreamGrabVoxiraStatus(s);
      // Going on cannot loop here: if step 4 is refused, step 5 fails the test for every fifth
      // step and takes the plain string path.
      if (s->cursor == before) continue;
    } else if ((exported ? TokenStreamNextTokenIsStringPublicWrapper(s) : TokenStreamNextTokenIsString(s)) != 0) {
      int got = exported ? TokenStreamGrabStringPublicWrapper(s, buffer, size) : TokenStreamGrabString(s, buffer, size);
      ASSERT_TRUE(TerminatedWithin(buffer, static_cast<std::size_t>(size))) << where;
      ASSERT_LE(got, text_length) << where;
      // Both numbers can be negative, got after a refusal and length when the stream declares such
      // a length, and then they cannot be compared.
      if (got >= 0 && length >= 0) {
        ASSERT_LE(got, length) << where;
      }
      for (int i = size; i < static_cast<int>(sizeof buffer); ++i) {
        ASSERT_EQ(buffer[i], 'x') << where;
      }
      // The retry is limited to claims below 1048576, so a huge declared length does not become a
      // huge allocation in the test. The vector adds one byte for the terminator and eight as a
      // guard.
      if (s->cursor == before && length >= 0 && length < (1 << 20)) {
        // Refused for the small buffer: again with one of the length the stream claims.
        std::vector<char> big(static_cast<std::size_t>(length) + 1 + 8, 'x');
        got = exported ? TokenStreamGrabStringPublicWrapper(s, big.data(), length + 1)
                       : TokenStreamGrabString(s, big.data(), length + 1);
        ASSERT_TRUE(TerminatedWithin(big.data(), static_cast<std::size_t>(length) + 1)) << where;
        ASSERT_LE(got, length) << where;
        for (std::size_t i = static_cast<std::size_t>(length) + 1; i < big.size(); ++i) {
          ASSERT_EQ(big[i], 'x') << where;
        }
      }
    } else if ((exported ? TokenStreamNextTokenIsIntPublicWrapper(s) : TokenStreamNextTokenIsInt(s)) != 0) {
      exported ? TokenStreamGrabIntPublicWrapper(s) : TokenStreamGrabInt(s);
    } else if ((exported ? TokenStreamNextTokenIsDoublePublicWrapper(s) : TokenStreamNextTokenIsDouble(s)) != 0) {
      exported ? TokenStreamGrabDoublePublicWrapper(s) : TokenStreamGrabDouble(s);
    } else {
      // A token of no known kind: every grab must refuse it without reading out of bounds.
      TokenStreamGrabInt(s);
      TokenStreamGrabDouble(s);
      TokenStreamGrabVoxiraStatus(s);
      TokenStreamGrabString(s, buffer, size);
      // A refused grab must still leave an empty or otherwise terminated buffer, since a caller
      // may overlook the failure.
      ASSERT_TRUE(TerminatedWithin(buffer, static_cast<std::size_t>(size))) << where;
    }
    if (s->cursor == before) return;  // refused: the stream stays where it was
  }
  FAIL() << "more tokens than characters: " << where;
}

TEST_F(RobustnessTest, TokenStreamsFromStrings) {
  Fuzz("token stream text", ValidStreams(), [&](const std::string &input, const std::string &where) {
    const std::string text = input.c_str();  // a C string ends at its first NUL
    TokenStream *s = TokenStreamNewFromString(text.c_str());
    if (mivra_robust::IsValidInput()) {
      ASSERT_NE(s, nullptr) << where;
    }
    if (s != nullptr) {
      // The new stream must keep the whole text, even where its tokens turn out to be malformed.
      ASSERT_EQ(std::strlen(TokenStreamGetString(s)), text.size()) << where;
      DrainStream(s, false, where);
      // The assertions inside DrainStream return only from there, so the failure has to be passed
      // on here.
      if (::testing::Test::HasFatalFailure()) return;
      if (mivra_robust::IsValidInput()) {
        ASSERT_EQ(TokenStreamIsAtEOF(s), 1) << where;  // every token of a valid stream was read
      }
      // Goes back to the start before appending, so the additions are made to a stream with unread
      // tokens and not only to a drained one.
      TokenStreamRewind(s);
      // Appending to a stream read from outside keeps it readable.
      TokenStreamAppendString(s, "tail");
      TokenStreamAppendInt(s, -1);
      ASSERT_TRUE(TerminatedWithin(s->text, static_cast<std::size_t>(s->capacity))) << where;
      TokenStreamDelete(s);
    }
    // The exported functions get a stream of their own from the same text, because the first one
    // has been changed by now.
    TokenStream *e = TokenStreamNewFromStringPublicWrapper(text.c_str());
    if (e != nullptr) {
      DrainStream(e, true, where);
      TokenStreamDeletePublicWrapper(e);
    }
  });
}

TEST_F(RobustnessTest, TokenStreamsFromFiles) {
  const std::string path = dir_.File("stream");
  Fuzz("token stream file", ValidStreams(), [&](const std::string &input, const std::string &where) {
    dir_.Write("stream", input);
    for (int exported = 0; exported < 2; ++exported) {
      TokenStream *s = exported ? TokenStreamNewFromFilePublicWrapper(path.c_str()) : TokenStreamNewFromFile(path.c_str());
      if (s == nullptr) continue;
      // The stream's text may be shorter than the file, for example when the file holds a NUL, but
      // not longer.
      ASSERT_LE(std::strlen(s->text), input.size()) << where;
      DrainStream(s, exported != 0, where);
      exported ? TokenStreamDeletePublicWrapper(s) : TokenStreamDelete(s);
    }
  }, 200);
}

TEST_F(RobustnessTest, TokenStreamTranslatorArguments) {
  Fuzz("translator arguments", {"\t\n\r|", "", "abc\x01\x7f"}, [&](const std::string &input, const std::string &where) {
    const std::string illegal = input.c_str();
    // Some of these delimiters also occur in the illegal characters, and NUL and 0xff test the
    // ends of the byte range. A refused combination is skipped.
    for (char delimiter : {'|', '#', '\t', '\0', static_cast<char>(0xff)}) {
      TokenStream *s = TokenStreamNewPublicWrapper(illegal.c_str(), delimiter);
      if (s == nullptr) continue;
      // The same text is both the set of illegal characters and the string to write, so the writer
      // meets characters that it has to escape.
      TokenStreamAppendStringPublicWrapper(s, input.c_str());
      TokenStreamAppendDoublePublicWrapper(s, 1e308);
      TokenStream *copy = TokenStreamNewFromString(TokenStreamGetStringPublicWrapper(s));
      ASSERT_NE(copy, nullptr) << where;  // what a stream writes, it reads back
      // The length a grab needs is the escaped one: at most two characters for each.
      char buffer[256];
      int got = TokenStreamGrabString(copy, buffer, sizeof buffer);
      ASSERT_TRUE(TerminatedWithin(buffer, sizeof buffer)) << where;
      // Escaping can double the length, so the full round trip is demanded only when twice the
      // length is below 256: 127 characters need 254 and are checked, 128 are not.
      if (2 * std::strlen(input.c_str()) < sizeof buffer) {
        ASSERT_EQ(got, static_cast<int>(std::strlen(input.c_str()))) << where;
      }
      TokenStreamDelete(copy);
      TokenStreamDeletePublicWrapper(s);
    }
  }, 100);
}

// ---- CFile --------------------------------------------------------------------------------------

const char kPlainText[] =
    "first line of the data\nsecond\tline 12345\r\n\n#comment with \xe9 bytes\nlast line without end";

TEST_F(RobustnessTest, CFileReading) {
  const std::string path = dir_.File("cfile");
  // The samples are one plain file and three enciphered ones, so mutations reach both ways of
  // reading.
  std::vector<std::string> valid = {kPlainText, mivra_test::EncipherText(kPlainText),
                                    mivra_test::EncipherText(kPlainText, 7, true),
                                    mivra_test::EncipherText(std::string(600, 'q'), 226)};
  Fuzz("cfile", valid, [&](const std::string &input, const std::string &where) {
    dir_.Write("cfile", input);
    // Mode 0 reads single characters, mode 1 lines and mode 2 integers, each on a newly opened
    // file.
    for (int mode = 0; mode < 3; ++mode) {
      CFile *cfile = CFileOpen(path.c_str());
      if (mivra_robust::IsValidInput()) {
        ASSERT_NE(cfile, nullptr) << where;
      }
      // The open does not depend on the mode, so a refused file ends the whole case.
      if (cfile == nullptr) return;
      ASSERT_GE(cfile->count, 0) << where;
      ASSERT_LE(cfile->count, 1000) << where;
      // Never more characters than the file has bytes (enciphering only adds).
      std::size_t characters = 0;
      // The number of steps is tied to the input size, so a reader that does not report its end
      // still lets the loop finish.
      for (std::size_t steps = 0; steps < 2 * input.size() + 8; ++steps) {
        int c;
        if (mode == 0) {
          c = CFileGetc(cfile);
          if (c == -1) break;
          ASSERT_GE(c, 0) << where;
          ASSERT_LE(c, 255) << where;
          ++characters;
          // Now and then the character is pushed back and read again. It is not counted twice, so
          // the total still compares with the file size.
          if (steps % 13 == 0) {
            CFileUngetc(c, cfile);
            CFileGetc(cfile);
          }
        } else if (mode == 1) {
          char buffer[16];
          std::memset(buffer, 'x', sizeof buffer);
          // Sizes run from 1 to 15 in a buffer of 16. A size of 1 has room for the terminator
          // alone, so such a step may add no characters.
          const int size = 1 + static_cast<int>(steps % 15);
          char *line = CFileFgets(cfile, buffer, size);
          if (line == nullptr) break;
          ASSERT_TRUE(TerminatedWithin(buffer, static_cast<std::size_t>(size))) << where;
          characters += std::strlen(buffer);
        } else {
          std::int32_t value = 0;
          if (CFileReadInt(cfile, &value) != 1) break;
          characters += 4;
        }
        ASSERT_GE(cfile->position, 0) << where;
        ASSERT_LE(cfile->position, 1000) << where;
        ASSERT_LE(cfile->count, 1000) << where;
      }
      ASSERT_LE(characters, input.size()) << where;
      if (mivra_robust::IsValidInput() && mode == 0) {
        // The plain text has 86 characters and the long sample 600, so more than 80 shows that a
        // valid file was read nearly to its end.
        ASSERT_GT(characters, 80u) << where;
      }
      CFileClose(cfile);
    }
  }, 250);
}

TEST_F(RobustnessTest, EncipheredLinePieces) {
  std::vector<std::string> valid;
  for (const char *plain : {"short", "a line of forty characters or thereabout"}) {
    std::string file = mivra_test::EncipherText(plain);
    // Skips the first line of the enciphered file and keeps the second, which carries the text.
    std::string line = file.substr(file.find('\n') + 1);
    line = line.substr(0, line.find('\n'));
    valid.push_back(line.substr(0, line.size() - 1));  // the trailing character dropped
  }
  Fuzz("enciphered line", valid, [&](const std::string &input, const std::string &where) {
    const std::string text = input.c_str();
    // The 16 bytes beyond 256 are a guard, checked below for the 0xaa they were filled with.
    unsigned char bytes[256 + 16];
    std::memset(bytes, 0xaa, sizeof bytes);
    int n = -1;
    const int parsed = hex_string_to_byte_array(bytes, text.c_str(), &n);
    if (mivra_robust::IsValidInput()) {
      ASSERT_EQ(parsed, 1) << where;
    }
    if (parsed == 1) {
      ASSERT_GE(n, 0) << where;
      // The converted bytes must leave at least one of the 256 places free, and this also bounds
      // the input to decrypt_bytes below.
      ASSERT_LE(n, 255) << where;
      for (int i = 256; i < static_cast<int>(sizeof bytes); ++i) {
        ASSERT_EQ(bytes[i], 0xaa) << where;
      }
      unsigned char plain[256 + 1];
      int plain_count = -1;
      if (decrypt_bytes(bytes, n, 0, &plain_count, plain) == 1) {
        ASSERT_GE(plain_count, 0) << where;
        ASSERT_LE(plain_count, n) << where;
      }
    }
    // Starts outside the two permitted results, so a call that did not set it would fail the
    // check.
    int ok = -1;
    hex_token_to_word(text.c_str(), &ok);
    ASSERT_TRUE(ok == 0 || ok == 1) << where;
  });
}

// ---- Big-endian readers -------------------------------------------------------------------------

TEST_F(RobustnessTest, BigEndianStrings) {
  const std::string path = dir_.File("binary");
  std::vector<std::string> valid;
  // The second sample puts a one-byte length before most of its texts and the third holds bare
  // numbers. Read as a big-endian 32-bit length, the third starts with ff fe ff ff, which is
  // -65537.
  for (const BeWriter &w : {BeWriter().String32("hello").String32("").String32("world, a longer one").I32(7),
                            BeWriter().U8(5).Bytes("short").U8(0).U8(3).Bytes("abc").String32("x"),
                            BeWriter().I16(-2).U16(65535).I32(-1).I64(1).F32(1.5f).F64(-2.5)}) {
    valid.emplace_back(w.data().begin(), w.data().end());
  }
  Fuzz("big-endian strings", valid, [&](const std::string &input, const std::string &where) {
    dir_.Write("binary", input);
    // Size 1 holds only the terminator, 8 holds the short sample strings and 64 any of them.
    for (int size : {1, 8, 64}) {
      std::FILE *file = std::fopen(path.c_str(), "rb");
      ASSERT_NE(file, nullptr) << where;
      std::vector<char> buffer(static_cast<std::size_t>(size) + 16, 'x');
      buffer[0] = '\0';
      // feof turns true only after a read has met the end, and a refused string may stop before
      // it, so the number of steps is limited too.
      for (int steps = 0; steps < 64 && !std::feof(file); ++steps) {
        // Every third read uses the one-byte length format. Mixing the formats makes later reads
        // start in the middle of other data.
        if (steps % 3 == 2) {
          char short_buffer[256 + 16];
          std::memset(short_buffer, 'x', sizeof short_buffer);
          undump_short_string(file, short_buffer);
          // A one-byte length is at most 255, so text and terminator fit in 256 bytes. The other
          // 16 are slack.
          ASSERT_TRUE(TerminatedWithin(short_buffer, 256)) << where;
        } else if (undump_string(file, buffer.data(), size) == 1) {
          ASSERT_TRUE(TerminatedWithin(buffer.data(), static_cast<std::size_t>(size))) << where;
        }
        // The guard is checked after refused reads as well, since a refusal must not write past
        // the buffer either.
        for (std::size_t i = static_cast<std::size_t>(size); i < buffer.size(); ++i) {
          ASSERT_EQ(buffer[i], 'x') << where;
        }
      }
      std::fclose(file);
    }
    std::FILE *file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr) << where;
    // The reads go on through one open file without rewinding. Item size 3 is no integer width; 64
    // / 3 gives room for 21 items, or 63 bytes.
    for (std::size_t item : {1u, 2u, 4u, 8u, 3u}) {
      std::uint8_t items[64];
      std::size_t got = mi_fread(items, item, sizeof items / item, file);
      ASSERT_LE(got, sizeof items / item) << where;
    }
    // Besides going back to the first byte, rewind clears the end-of-file and error marks left by
    // the reads above.
    std::rewind(file);
    for (int i = 0; i < 8; ++i) {
      read_big_endian_int(file);
      undump_int(file);
    }
    std::fclose(file);
  }, 300);
}

}  // namespace

namespace {

// ---- Package builds and the environment --------------------------------------------------------

// The files of a package, one at a time replaced by a mutation; the build either fails cleanly or
// gives a chain of sane configurations.
TEST_F(RobustnessTest, PackageFiles) {
  const std::string package = dir_.File("pkg");
  const std::vector<std::pair<std::string, std::string>> files = {
      {"voxira-resources.defaults", "rec.Pruning 400\nrec.NumNBest 2\n"},
      {"models.configuration", "mp.ModelName ${VOXIRA_PACKAGE}/models\nmp.Extra 1\n"},
      {"package.configuration", "mp.Version 4\npackage.ID VOXIRA,demo,1100,3\n"},
      {"voxira-resources.site", "rec.NumNBest 3\n"},
  };
  std::vector<std::string> valid;
  for (const auto &f : files) valid.push_back(f.second);
  // Each file of the package takes its turn as the mutated one, under a Fuzz run of its own.
  for (std::size_t which = 0; which < files.size(); ++which) {
    Fuzz("package file " + files[which].first, {files[which].second},
         [&](const std::string &input, const std::string &where) {
           for (std::size_t i = 0; i < files.size(); ++i) {
             // All four files are written again for each input, so the three that are not under
             // test hold their valid text whatever ran before.
             dir_.Write("pkg/" + files[i].first, i == which ? input : files[i].second);
           }
           int status = -1;
           VoxiraConfig *config = VoxiraConfigBuild(package.c_str(), &status);
           if (mivra_robust::IsValidInput()) {
             ASSERT_NE(config, nullptr) << where;
           }
           // Also called with the null configuration of a failed build, which must not count as
           // more than one package.
           int packages = VoxiraConfigGetNumPackages(config, &status);
           ASSERT_LE(packages, 1) << where;
           for (VoxiraConfig *c = config; c != nullptr; c = c->next) {
             // The unmutated files add at most six records between them, well within the extra 16.
             CheckConfig(c, Lines(input) + 16, input.size() + package.size() + 64, where);
           }
           VoxiraConfigFree(config);
           // The package variable never outlives a build.
           ASSERT_FALSE(platform_env_override_has("VOXIRA_PACKAGE")) << where;
         },
         100);
  }
}

// Variables a host's environment gives the builder: the installation root, a resource file and
// the home directory, each set to a mutated text.
TEST_F(RobustnessTest, EnvironmentValues) {
  const std::string package = dir_.File("pkg");
  dir_.Write("pkg/voxira-resources.defaults", "rec.Pruning 400\n");
  dir_.Write("pkg/models.configuration", "");
  dir_.Write("pkg/package.configuration", "mp.Version 4\n");
  const std::string resources = dir_.Write("resources", kConfigFiles[1]);
  const std::vector<std::string> valid = {dir_.path().string(), resources, "${MIVRA_ROBUST}/$MIVRA_ROBUST/x",
                                          "$HOME/resources"};
  Fuzz("environment value", valid, [&](const std::string &input, const std::string &where) {
    const std::string value = input.c_str();
    // The variables take their turns alone: one is set and made visible, the build runs, and it is
    // removed and hidden again before the next. A failure therefore belongs to a single variable.
    for (const char *name : {"VOXIRA", "VOXIRA_RESOURCES", "HOME", "TALVEN"}) {
      platform_set_env_override(name, value.c_str());
      platform_unhide_env(name);
      int status = -1;
      VoxiraConfig *config = VoxiraConfigBuild(package.c_str(), &status);
      for (VoxiraConfig *c = config; c != nullptr; c = c->next) {
        CheckConfig(c, 64, 4096 + value.size(), where);
      }
      VoxiraConfigFree(config);
      // Reads the resource file named by the environment on its own, outside a full build, into an
      // empty configuration.
      VoxiraConfig *empty = AllocConfigInternal();
      ReadEnvironmentResourceFile(empty);
      CheckConfig(empty, 64, 4096, where);
      VoxiraConfigFree(empty);
      GetTopLevelVoxiraDir();
      platform_remove_env_override(name);
      platform_hide_env(name);
      // Tested only after the variable has been removed and hidden, so a failed input leaves no
      // mutated value behind.
      if (::testing::Test::HasFatalFailure()) return;
    }
    // The loop has removed the HOME override, so the fixture's directory is put back for the next
    // input.
    platform_set_env_override("HOME", dir_.path().c_str());
  }, 100);
}

TEST_F(RobustnessTest, CipherTableFiles) {
  std::string table(512, '\0');
  for (int row = 0; row < 2; ++row) {
    // Since 167 is odd, i * 167 modulo 256 takes each value once, which makes a row a permutation.
    // Entries 0, 1 and 2 of the first row are 0, 167 and 334 & 255 = 78; the second row is the
    // same shifted by 13.
    for (int i = 0; i < 256; ++i) table[256 * row + i] = static_cast<char>((i * 167 + 13 * row) & 0xff);
  }
  const std::string path = dir_.File("table");
  Fuzz("cipher table file", {table}, [&](const std::string &input, const std::string &where) {
    dir_.Write("table", input);
    SubstitutionTable loaded{};
    const char *reason = nullptr;
    bool ok = load_substitution_table(path.c_str(), &loaded, &reason);
    if (mivra_robust::IsValidInput()) {
      ASSERT_TRUE(ok) << where;
    }
    if (!ok) {
      // A refused table must come with a reason, which is why the pointer starts as null.
      ASSERT_NE(reason, nullptr) << where;
      return;
    }
    // Only a file of exactly two rows of 256 bytes may be accepted, neither longer nor shorter.
    ASSERT_EQ(input.size(), 512u) << where;
    for (const auto &row : loaded.rows) {
      bool seen[256] = {};
      for (unsigned char v : row) {
        // A repeated value would mean that two bytes map to the same one and the substitution
        // could not be undone.
        ASSERT_FALSE(seen[v]) << where;
        seen[v] = true;
      }
    }
  }, 200);
}

}  // namespace

namespace {

// Found by the string-stream case above: a grab refused because the next token is no string (or
// the stream is at its end) returned without emptying the caller's buffer, so a caller that
// missed the failure read stale, possibly unterminated text.
TEST(RobustnessRegression, EveryRefusedStringGrabEmptiesTheBuffer) {
  mivra_robust::InstallHarness();
  struct Case {
    const char *what;
    const char *text;
  };
  // None of these streams offers a string that fits: the last two claim 99 characters where two
  // follow, and hold 40 for a buffer of 8.
  const Case cases[] = {
      {"int token", "TokenStream|0||i|7|"},
      {"double token", "TokenStream|0||d|0.5|"},
      {"token of no kind", "TokenStream|0||x|1|"},
      {"at the end", "TokenStream|0||"},
      {"length beyond the text", "TokenStream|0||s|99|ab|"},
      {"buffer too small", "TokenStream|0||s|40|aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa|"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TokenStream *s = TokenStreamNewFromString(c.text);
    ASSERT_NE(s, nullptr);
    // Both entry points use the same stream, so the first refusal must leave it in a state from
    // which the second call refuses as well.
    for (int exported = 0; exported < 2; ++exported) {
      char buffer[8];
      std::memset(buffer, 'x', sizeof buffer);
      int got = exported ? TokenStreamGrabStringPublicWrapper(s, buffer, sizeof buffer)
                         : TokenStreamGrabString(s, buffer, sizeof buffer);
      EXPECT_EQ(got, -2);
      EXPECT_EQ(buffer[0], '\0');
    }
    TokenStreamDelete(s);
  }
  char buffer[4] = {'x', 'x', 'x', 'x'};
  // A null stream is refused with the same code and must empty the buffer too.
  EXPECT_EQ(TokenStreamGrabString(nullptr, buffer, sizeof buffer), -2);
  EXPECT_EQ(buffer[0], '\0');
}

}  // namespace

namespace {

// A token-stream path naming a device: /dev/zero was read until the buffer reached a gigabyte
// (and a failed growth ends the process); only regular files are read now.
TEST(RobustnessRegression, TokenStreamFilesMustBeRegularFiles) {
  mivra_robust::InstallHarness();
  // /dev/null would end at once and / is a directory, so the refusal must rest on the kind of file
  // and not on the amount of data.
  for (const char *path : {"/dev/zero", "/dev/null", "/"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(TokenStreamNewFromFile(path), nullptr);
    EXPECT_EQ(TokenStreamNewFromFilePublicWrapper(path), nullptr);
  }
  TempDir dir;
  // The counterpart to the refusals: an ordinary file with a valid stream must still open and give
  // its token.
  TokenStream *s = TokenStreamNewFromFile(dir.Write("stream", "TokenStream|0||i|7|").c_str());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(TokenStreamGrabInt(s), 7);
  TokenStreamDelete(s);
}

}  // namespace
