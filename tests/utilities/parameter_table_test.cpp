/*
 * Checks the table of configuration parameters and the functions that answer questions from it.
 * The first tests verify the rows themselves: their count, consistency, sampled contents and owner
 * codes. The next ones cover how a dotted name is split and compared, with "*" standing for one
 * component, because every lookup depends on that. The rest go through lookup by name, where the
 * first matching row decides, and then check permissions, types, ranges, value texts and owners. A
 * name that is empty, null, too long or absent gives the unknown-parameter result throughout.
 */
#include "utilities/parameter_table.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "utilities/voxira_status.h"

namespace {

// Type constants can be combined into a mask for CheckParameterType, but a row must carry exactly
// one, so a combination such as int and float together is refused here.
bool IsSingleTypeBit(int type) {
  return type == PARAM_TYPE_INT || type == PARAM_TYPE_FLOAT || type == PARAM_TYPE_STRING || type == PARAM_TYPE_BOOL;
}

TEST(ParameterTable, HasEveryRowAndEndsWithANullName) {
  EXPECT_EQ(ParameterInfoRowCount, 372);
  for (int i = 0; i < ParameterInfoRowCount; ++i) ASSERT_NE(ParameterInfoTable[i].name, nullptr) << "row " << i;
  // The terminating entry lies just past the counted rows, at index 372, so the table can be
  // walked either by count or up to the null name.
  EXPECT_EQ(ParameterInfoTable[ParameterInfoRowCount].name, nullptr);
}

TEST(ParameterTable, RowsAreConsistent) {
  for (int i = 0; i < ParameterInfoRowCount; ++i) {
    const ParameterInfo &row = ParameterInfoTable[i];
    SCOPED_TRACE(row.name);
    // The owner is stored both as text and as a code, and the two have to be changed together.
    EXPECT_EQ(row.owner_code, OwnerCodeFromName(row.owner_name));
    EXPECT_TRUE(IsSingleTypeBit(row.type));
    // Bounds have only int and float fields, so a string or bool row may not claim a minimum or
    // maximum.
    if (row.type != PARAM_TYPE_INT && row.type != PARAM_TYPE_FLOAT) {
      EXPECT_FALSE(row.has_min || row.has_max);
    }
    // The order of the bounds means something only when both exist. A missing bound is stored as
    // 0, so server.DataChunkSize, with a minimum of 128 and no maximum, would otherwise fail as
    // 128 > 0.
    if (row.has_min && row.has_max && row.type == PARAM_TYPE_INT) {
      EXPECT_LE(row.int_min, row.int_max);
    }
    if (row.has_min && row.has_max && row.type == PARAM_TYPE_FLOAT) {
      EXPECT_LE(row.float_min, row.float_max);
    }
    // No row is shadowed by an earlier one.
    EXPECT_EQ(FindParameterIndex(row.name), i);
  }
}

// Rows typed in again from the parameter list, one or more from each kind of run.
TEST(ParameterTable, SampleRowsMatchTheList) {
  // An index of -1 leaves the row's position unchecked. The fields g, i and r are compared with
  // the flags for reading at run time, setting at initialisation and setting at run time. The
  // bounds are doubles so that one pair of fields serves int and float rows alike.
  struct Row {
    int index;
    const char *name;
    const char *owner;
    int g, i, r;
    int type;
    int has_min, has_max;
    double min, max;
  } rows[] = {
      {0, "config.ServerHostname", "config", 0, 1, 0, PARAM_TYPE_STRING, 0, 0, 0, 0},
      {3, "config.ServerDebugWindow", "config", 0, 1, 0, PARAM_TYPE_BOOL, 0, 0, 0, 0},
      {6, "config.DebugLevel", "config", 0, 1, 0, PARAM_TYPE_INT, 1, 1, 0, 4},
      {8, "config.GetSetTimeoutSeconds", "config", 0, 1, 0, PARAM_TYPE_FLOAT, 1, 0, 1, 0},
      {13, "config.InterpretationTimeoutSeconds", "config", 0, 1, 0, PARAM_TYPE_FLOAT, 1, 0, 1, 0},
      {14, "rec.Pruning", "rec", 1, 1, 1, PARAM_TYPE_INT, 1, 1, 400, 5000},
      {15, "rec.GrammarWeight", "gp", 1, 1, 1, PARAM_TYPE_FLOAT, 1, 1, 0, 100},
      {16, "rec.pass1.gp.WTW", "gp", 1, 1, 1, PARAM_TYPE_INT, 1, 1, -1000, 1000},
      {17, "rec.SamplingRate", "rec", 1, 0, 0, PARAM_TYPE_INT, 0, 0, 0, 0},
      {18, "rec.RejectWeight", "rec", 1, 1, 1, PARAM_TYPE_INT, 1, 1, -500, 60},
      {-1, "rec.MultiProcess", "rec", 0, 1, 0, PARAM_TYPE_INT, 1, 1, 1, 4},
      {-1, "rec.QuickNBest", "bt", 0, 1, 0, PARAM_TYPE_BOOL, 0, 0, 0, 0},
      {-1, "rec.pass1.bt.NBestNumAnswersRatio", "bt", 1, 1, 1, PARAM_TYPE_FLOAT, 1, 1, 1, 100},
      {-1, "rec.GQ", "mixt", 0, 1, 0, PARAM_TYPE_BOOL, 0, 0, 0, 0},
      {-1, "rec.svRequiredPhrase", "rec", 1, 0, 1, PARAM_TYPE_STRING, 0, 0, 0, 0},
      {-1, "rec.svLearnDoStart", "rec", 0, 0, 1, PARAM_TYPE_STRING, 0, 0, 0, 0},
      {-1, "rec.svVerifyScore", "rec", 1, 0, 0, PARAM_TYPE_FLOAT, 0, 0, 0, 0},
      {-1, "prune.AdjustAmount3", "rec", 0, 1, 0, PARAM_TYPE_INT, 1, 1, 0, 2000},
      {-1, "client.RecordCounter", "client", 1, 1, 1, PARAM_TYPE_INT, 1, 0, 0, 0},
      {-1, "client.AllowBargeIn", "audio", 1, 1, 0, PARAM_TYPE_BOOL, 0, 0, 0, 0},
      {-1, "client.NoSpeechTimeoutSecs", "client", 1, 1, 1, PARAM_TYPE_FLOAT, 1, 1, 0, 32000},
      {-1, "behavior.*.*", "client", 1, 1, 1, PARAM_TYPE_STRING, 0, 0, 0, 0},
      {-1, "config.RecClientTimeoutMsecs", "config", 0, 1, 0, PARAM_TYPE_INT, 1, 1, 5, 30000},
      {-1, "audio.SupportsTelephony", "audio", 1, 0, 0, PARAM_TYPE_BOOL, 0, 0, 0, 0},
      {-1, "audio.*.*", "audio", 1, 1, 1, PARAM_TYPE_STRING, 0, 0, 0, 0},
      {-1, "audio.BargeInNumBands", "audio", 0, 1, 0, PARAM_TYPE_INT, 1, 1, 64, 1024},
      {-1, "audio.ControlDevice", "audio", 0, 1, 0, PARAM_TYPE_STRING, 0, 0, 0, 0},
      {-1, "ep.StartSeconds", "ep", 1, 1, 1, PARAM_TYPE_FLOAT, 1, 1, 0.06, 1},
      {-1, "ep.ProvideSpeechProb", "ep", 0, 1, 0, PARAM_TYPE_BOOL, 0, 0, 0, 0},
      {-1, "dtmf.FrequencyDrift", "dtmf", 1, 1, 1, PARAM_TYPE_INT, 1, 1, 0, 3},
      {-1, "zerub.SerialPort", "audio", 0, 1, 0, PARAM_TYPE_STRING, 0, 0, 0, 0},
      {-1, "wavout.AutoFilenameExtension", "wavout", 1, 1, 1, PARAM_TYPE_BOOL, 0, 0, 0, 0},
      {-1, "pron.MinRatio", "pron", 0, 1, 0, PARAM_TYPE_FLOAT, 1, 1, 0, 1},
      {-1, "rec.pass1.gp.ppr_window_increment", "ppr", 1, 1, 1, PARAM_TYPE_INT, 1, 1, 1, 2},
      {-1, "rec.RescoreNBest", "rec", 1, 1, 0, PARAM_TYPE_BOOL, 0, 0, 0, 0},
      {-1, "rescore.Fuzzy", "rescore", 0, 1, 0, PARAM_TYPE_INT, 1, 1, 0, 99999},
      {-1, "fe.vtn.RecognizeEnergyThreshold", "fe", 0, 1, 0, PARAM_TYPE_FLOAT, 1, 1, -10, 100000},
      {-1, "server.DataChunkSize", "server", 0, 1, 0, PARAM_TYPE_INT, 1, 0, 128, 0},
      {-1, "obs.FramesToBuffer", "obs", 0, 1, 0, PARAM_TYPE_INT, 0, 0, 0, 0},
      {-1, "vrs.RecordCounter", "vrs", 1, 1, 1, PARAM_TYPE_INT, 1, 0, 0, 0},
      {-1, "rm.MaxClients", "rm", 0, 1, 0, PARAM_TYPE_INT, 1, 1, 1, 920},
      {371, "rm.RealTimeFactor", "rm", 0, 1, 0, PARAM_TYPE_FLOAT, 0, 0, 0, 0},
  };
  for (const Row &want : rows) {
    SCOPED_TRACE(want.name);
    int index = -1;
    for (int i = 0; i < ParameterInfoRowCount; ++i) {
      // Names are compared literally instead of through FindParameterIndex. The sample therefore
      // does not depend on the matching code, and "audio.*.*" finds only the row spelled that way,
      // not a row that it matches as a pattern.
      if (std::strcmp(ParameterInfoTable[i].name, want.name) == 0) {
        index = i;
        break;
      }
    }
    // Stops here when the name is absent, because an index of -1 would read in front of the table.
    ASSERT_GE(index, 0);
    if (want.index >= 0) {
      EXPECT_EQ(index, want.index);
    }
    const ParameterInfo &row = ParameterInfoTable[index];
    EXPECT_STREQ(row.owner_name, want.owner);
    EXPECT_EQ(row.gettable_at_run_time, want.g);
    EXPECT_EQ(row.settable_at_init, want.i);
    EXPECT_EQ(row.settable_at_run_time, want.r);
    EXPECT_EQ(row.type, want.type);
    EXPECT_EQ(row.has_min, want.has_min);
    EXPECT_EQ(row.has_max, want.has_max);
    // Bounds that do not apply are zero; those of the other numeric type too.
    bool is_int = want.type == PARAM_TYPE_INT, is_float = want.type == PARAM_TYPE_FLOAT;
    // For rec.RejectWeight the int bounds must be -500 and 60 while both float bounds stay 0. The
    // has_min and has_max flags, not the values, tell a real bound of 0 from an absent one.
    EXPECT_EQ(row.int_min, is_int && want.has_min ? static_cast<int>(want.min) : 0);
    EXPECT_EQ(row.int_max, is_int && want.has_max ? static_cast<int>(want.max) : 0);
    // The expected bound is narrowed to float first: 0.06 as a double is not equal to the
    // single-precision value that the row holds.
    EXPECT_EQ(row.float_min, is_float && want.has_min ? static_cast<float>(want.min) : 0.0f);
    EXPECT_EQ(row.float_max, is_float && want.has_max ? static_cast<float>(want.max) : 0.0f);
  }
}

TEST(ParameterTable, OwnerCodesFollowTheOwnerOrder) {
  // The position in this list is the expected code, so "obs" is 0, "gp" is 6 and "config" is 21.
  // Inserting an owner in the middle shifts every code after it.
  const char *owners[] = {"obs", "mixt", "pp",     "nbest", "bt", "ppr",  "gp", "pass1",   "ep",     "rec",  "audio",
                          "client", "dtmf", "zerub", "pron", "fe", "wavout", "server", "rm", "vrs", "rescore", "config"};
  for (int i = 0; i < 22; ++i) EXPECT_EQ(OwnerCodeFromName(owners[i]), i) << owners[i];
  // Owner names are matched whole and with case: a capital, a trailing space or a longer word that
  // starts with "rec" is not accepted.
  for (const char *bad : {"Config", "config ", "", "pass2", "record"}) {
    EXPECT_EQ(OwnerCodeFromName(bad), PARAM_OWNER_NOT_IN_TABLE) << bad;
  }
  EXPECT_EQ(OwnerCodeFromName(nullptr), PARAM_OWNER_NOT_IN_TABLE);
}

// ---- Dotted names ----

TEST(DottedNameTest, SplitsAtDots) {
  // A dot at the end adds no component, so "rec." equals "rec". A leading or doubled dot does
  // produce an empty one, as in "a..b", which has three components.
  struct Case {
    const char *name;
    std::vector<std::string> parts;
  } cases[] = {
      {"", {}},
      {"rec", {"rec"}},
      {"rec.", {"rec"}},
      {"rec.Pruning", {"rec", "Pruning"}},
      {"a..b", {"a", "", "b"}},
      {".a", {"", "a"}},
      {"audio.*.*", {"audio", "*", "*"}},
  };
  for (const Case &c : cases) {
    DottedName d(c.name);
    ASSERT_TRUE(d.IsValid()) << c.name;
    // The sizes must agree before the loop below, which uses the component count to index the
    // expected parts.
    ASSERT_EQ(d.NumComponents(), static_cast<int>(c.parts.size())) << c.name;
    for (int i = 0; i < d.NumComponents(); ++i) EXPECT_EQ(std::string(d.Component(i)), c.parts[i]) << c.name;
  }
  // The cast gives the null a character pointer type. A null name acts like an empty one: valid,
  // with no components.
  DottedName null_name(static_cast<const char *>(nullptr));
  EXPECT_TRUE(null_name.IsValid());
  EXPECT_EQ(null_name.NumComponents(), 0);
}

// Builds a name of n one-letter components, such as "a.a.a" for 3. The first letter is there from
// the start, so n should be at least 1.
std::string Components(int n) {
  std::string s = "a";
  for (int i = 1; i < n; ++i) s += ".a";
  return s;
}

TEST(DottedNameTest, RefusesNamesBeyondTheLimits) {
  EXPECT_TRUE(DottedName(Components(16).c_str()).IsValid());
  EXPECT_EQ(DottedName(Components(16).c_str()).NumComponents(), 16);
  // The trailing dot adds no seventeenth component, so a name already at the limit of 16 stays
  // valid.
  EXPECT_TRUE(DottedName((Components(16) + ".").c_str()).IsValid());
  EXPECT_FALSE(DottedName(Components(17).c_str()).IsValid());
  // The length limit is separate from the component limit: 1023 characters in a single component
  // are accepted and one more is refused.
  std::string longest(1023, 'x');
  EXPECT_TRUE(DottedName(longest.c_str()).IsValid());
  EXPECT_FALSE(DottedName((longest + "x").c_str()).IsValid());
  // An invalid name matches nothing, not even itself or a pattern of wildcards.
  DottedName invalid(Components(17).c_str());
  EXPECT_FALSE(ParameterNamesMatch(invalid, invalid));
  // Both prefix checks would succeed on the text alone: the long name begins with "a", and an
  // empty name is a prefix of anything. Only the invalid state makes them false.
  EXPECT_FALSE(ParameterNamePrefixMatches(invalid, DottedName("a")));
  EXPECT_FALSE(ParameterNamePrefixMatches(DottedName(""), invalid));
}

TEST(DottedNameTest, FullAndPrefixMatching) {
  // A "*" on either side matches exactly one component, even an empty one. A full match needs
  // equal counts, while a prefix match compares only as many components as the shorter name has.
  // So "audio.*.*" against "audio.Provider" fails in full, 3 against 2, but its first two
  // components agree and the prefix matches.
  struct Case {
    const char *a;
    const char *b;
    bool full;
    bool prefix;
  } cases[] = {
      {"rec.Pruning", "rec.Pruning", true, true},
      {"rec.Pruning", "rec.pruning", false, false},
      {"rec.*", "rec.Pruning", true, true},
      {"rec.Pruning", "*.Pruning", true, true},
      {"audio.*.*", "audio.native.InputChunkSeconds", true, true},
      {"audio.*.*", "audio.Provider", false, true},
      {"rec", "rec.Pruning", false, true},
      {"rec.Pruning.x", "rec.Pruning", false, true},
      {"rec.x", "rec.Pruning", false, false},
      {"", "", true, true},
      {"", "rec", false, true},
      {"rec.", "rec", true, true},
      {"a..b", "a.*.b", true, true},
      {"a..b", "a.b", false, false},
  };
  for (const Case &c : cases) {
    DottedName a(c.a), b(c.b);
    EXPECT_EQ(ParameterNamesMatch(a, b), c.full) << c.a << " / " << c.b;
    // Each pair is also tried in reverse, because neither comparison may depend on which side
    // holds the wildcard or the shorter name.
    EXPECT_EQ(ParameterNamesMatch(b, a), c.full) << c.b << " / " << c.a;
    EXPECT_EQ(ParameterNamePrefixMatches(a, b), c.prefix) << c.a << " / " << c.b;
    EXPECT_EQ(ParameterNamePrefixMatches(b, a), c.prefix) << c.b << " / " << c.a;
  }
}

// ---- Lookups and checks ----

TEST(ParameterLookup, FirstMatchingRowWins) {
  // Wildcards count in the name being looked up too. This one fits every two-component "rec" row,
  // and row 14 is the first of them.
  EXPECT_EQ(FindParameterIndex("rec.*"), 14);
  EXPECT_STREQ(ParameterInfoTable[FindParameterIndex("rec.*")].name, "rec.Pruning");
  EXPECT_EQ(FindParameterIndex("rec.Pruning"), 14);
  EXPECT_EQ(FindParameterIndex("config.ServerHostname"), 0);
  // A two-component audio row before "audio.*.*" and one after it are both found as themselves.
  EXPECT_STREQ(ParameterInfoTable[FindParameterIndex("audio.Provider")].name, "audio.Provider");
  EXPECT_STREQ(ParameterInfoTable[FindParameterIndex("audio.BargeInSNR")].name, "audio.BargeInSNR");
  // No row spells this name out, so the pattern row answers for it. The two-component names above
  // cannot reach that row because a lookup needs equal component counts.
  EXPECT_STREQ(ParameterInfoTable[FindParameterIndex("audio.native.Anything")].name, "audio.*.*");
  EXPECT_STREQ(ParameterInfoTable[FindParameterIndex("behavior.a.b")].name, "behavior.*.*");
  // Four components do not fit a three-component pattern, since the last "*" does not absorb the
  // remainder.
  EXPECT_EQ(FindParameterIndex("audio.native.a.b"), -1);
  EXPECT_EQ(FindParameterIndex("rec.Pruning."), 14);
  EXPECT_EQ(FindParameterIndex("rec.pruning"), -1);
  EXPECT_EQ(FindParameterIndex("package.ID"), -1);
  // An empty name is a prefix of every row, but lookup demands a full match and so finds nothing.
  EXPECT_EQ(FindParameterIndex(""), -1);
  EXPECT_EQ(FindParameterIndex(nullptr), -1);
  EXPECT_EQ(FindParameterInfo("nothing.here"), nullptr);
  EXPECT_EQ(FindParameterInfo("rec.Pruning"), &ParameterInfoTable[14]);
}

TEST(ParameterChecks, SettableAndGettable) {
  // Each status follows from the row's three flags. A name that cannot be set at initialisation
  // reports read-only there, even if it can be set later, as rec.svLearnDoStart shows. At run
  // time, a row that allows setting only at initialisation has its own status, so rec.MultiProcess
  // differs from rec.SamplingRate, which can never be set.
  struct Case {
    const char *name;
    int at_init;
    int at_run_time;
    int gettable;
  } cases[] = {
      {"rec.Pruning", VOXIRA_OK, VOXIRA_OK, VOXIRA_OK},
      {"rec.MultiProcess", VOXIRA_OK, VOXIRA_PARAM_SETABLE_ONLY_AT_INIT, VOXIRA_PARAM_WRITE_ONLY},
      {"rec.SamplingRate", VOXIRA_PARAM_READ_ONLY, VOXIRA_PARAM_READ_ONLY, VOXIRA_OK},
      {"rec.svLearnDoStart", VOXIRA_PARAM_READ_ONLY, VOXIRA_OK, VOXIRA_PARAM_WRITE_ONLY},
      {"rec.svRequiredPhrase", VOXIRA_PARAM_READ_ONLY, VOXIRA_OK, VOXIRA_OK},
      {"client.AllowBargeIn", VOXIRA_OK, VOXIRA_PARAM_SETABLE_ONLY_AT_INIT, VOXIRA_OK},
      {"audio.native.InputChunkSeconds", VOXIRA_OK, VOXIRA_OK, VOXIRA_OK},
      {"no.such.name", VOXIRA_UNKNOWN_PARAMETER, VOXIRA_UNKNOWN_PARAMETER, VOXIRA_UNKNOWN_PARAMETER},
      {"", VOXIRA_UNKNOWN_PARAMETER, VOXIRA_UNKNOWN_PARAMETER, VOXIRA_UNKNOWN_PARAMETER},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(IsSettableAtInit(c.name), c.at_init) << c.name;
    EXPECT_EQ(IsSettableAtRunTime(c.name), c.at_run_time) << c.name;
    EXPECT_EQ(IsGettableAtRunTime(c.name), c.gettable) << c.name;
  }
}

TEST(ParameterChecks, IntRanges) {
  // Both bounds are inclusive: for rec.Pruning 400 and 5000 pass, while 399 and 5001 fail. A
  // missing bound is not treated as 0, so client.RecordCounter accepts INT_MAX. The type is
  // decided before the range, so an int offered to a float or string row gets that row's type as
  // its status.
  struct Case {
    const char *name;
    int value;
    int status;
  } cases[] = {
      {"rec.Pruning", 399, VOXIRA_VALUE_TOO_SMALL},
      {"rec.Pruning", 400, VOXIRA_OK},
      {"rec.Pruning", 5000, VOXIRA_OK},
      {"rec.Pruning", 5001, VOXIRA_VALUE_TOO_LARGE},
      {"rec.pass1.gp.WTW", -1001, VOXIRA_VALUE_TOO_SMALL},
      {"rec.pass1.gp.WTW", -1000, VOXIRA_OK},
      {"rec.pass1.gp.WTW", 1000, VOXIRA_OK},
      {"rec.pass1.gp.WTW", 1001, VOXIRA_VALUE_TOO_LARGE},
      // only a minimum
      {"client.RecordCounter", -1, VOXIRA_VALUE_TOO_SMALL},
      {"client.RecordCounter", 0, VOXIRA_OK},
      {"client.RecordCounter", INT_MAX, VOXIRA_OK},
      // no bounds
      {"rec.SamplingRate", INT_MIN, VOXIRA_OK},
      {"rec.SamplingRate", INT_MAX, VOXIRA_OK},
      // bool rows take 0 and 1 only
      {"rec.GenConfidence", 0, VOXIRA_OK},
      {"rec.GenConfidence", 1, VOXIRA_OK},
      {"rec.GenConfidence", 2, VOXIRA_VALUE_MUST_BE_BOOL},
      {"rec.GenConfidence", -1, VOXIRA_VALUE_MUST_BE_BOOL},
      // other types name their own type
      {"rec.GrammarWeight", 5, VOXIRA_VALUE_MUST_BE_FLOAT},
      {"rec.ConfidenceMethod", 5, VOXIRA_VALUE_MUST_BE_STRING},
      {"rec.NoSuch", 5, VOXIRA_UNKNOWN_PARAMETER},
  };
  for (const Case &c : cases) EXPECT_EQ(CheckIntParameterValue(c.name, c.value), c.status) << c.name << " " << c.value;
}

TEST(ParameterChecks, FloatRanges) {
  // The nextafter cases take the closest float outside a bound, so the comparison has to be exact
  // in single precision. 0.06f is slightly below the double 0.06 and would be too small against a
  // double bound. NaN compares false with any limit and would slip through a range test, so it
  // needs a refusal of its own.
  struct Case {
    const char *name;
    float value;
    int status;
  } cases[] = {
      {"ep.StartSeconds", 0.06f, VOXIRA_OK},  // equal to the single-precision bound
      {"ep.StartSeconds", std::nextafter(0.06f, 0.0f), VOXIRA_VALUE_TOO_SMALL},
      {"ep.StartSeconds", 1.0f, VOXIRA_OK},
      {"ep.StartSeconds", std::nextafter(1.0f, 2.0f), VOXIRA_VALUE_TOO_LARGE},
      {"fe.vtn.RecognizeEnergyThreshold", -10.0f, VOXIRA_OK},
      {"fe.vtn.RecognizeEnergyThreshold", -10.001f, VOXIRA_VALUE_TOO_SMALL},
      {"fe.vtn.RecognizeEnergyThreshold", 100000.0f, VOXIRA_OK},
      {"fe.vtn.RecognizeEnergyThreshold", 100000.01f, VOXIRA_VALUE_TOO_LARGE},
      {"rec.PartialResultSeconds", 0.1f, VOXIRA_OK},
      {"rec.PartialResultSeconds", 0.09f, VOXIRA_VALUE_TOO_SMALL},
      {"rec.PartialResultSeconds", 1e30f, VOXIRA_OK},
      {"rec.svVerifyThreshold", -1e30f, VOXIRA_OK},
      {"rec.svVerifyThreshold", NAN, VOXIRA_VALUE_MUST_BE_FLOAT},
      {"rec.Pruning", 1000.0f, VOXIRA_VALUE_MUST_BE_INT},
      {"rec.GenConfidence", 1.0f, VOXIRA_VALUE_MUST_BE_BOOL},
      {"audio.Device", 1.0f, VOXIRA_VALUE_MUST_BE_STRING},
      {"", 1.0f, VOXIRA_UNKNOWN_PARAMETER},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(CheckFloatParameterValue(c.name, c.value), c.status) << c.name << " " << c.value;
  }
}

TEST(ParameterChecks, StringsAndTypeMasks) {
  EXPECT_EQ(CheckStringParameterValue("audio.Device", "x"), VOXIRA_OK);
  // The name reaches its row through "audio.*.*", and a string row puts no condition on the value,
  // so even null is accepted.
  EXPECT_EQ(CheckStringParameterValue("audio.weird.name", nullptr), VOXIRA_OK);
  EXPECT_EQ(CheckStringParameterValue("rec.Pruning", "1"), VOXIRA_VALUE_MUST_BE_INT);
  EXPECT_EQ(CheckStringParameterValue("rec.GrammarWeight", "1"), VOXIRA_VALUE_MUST_BE_FLOAT);
  // This check concerns values handed over as strings, so a bool row refuses even "TRUE";
  // ValidateParameterValue is the one that reads such text.
  EXPECT_EQ(CheckStringParameterValue("rec.GenConfidence", "TRUE"), VOXIRA_VALUE_MUST_BE_BOOL);
  EXPECT_EQ(CheckStringParameterValue("x", "1"), VOXIRA_UNKNOWN_PARAMETER);

  // A refusal names the type that the row has, not the one that was asked for, so the caller
  // learns what to supply. Int and bool share one check because both values are passed as an int.
  struct Case {
    const char *name;
    int int_or_bool;
    int is_float;
    int is_string;
  } cases[] = {
      {"rec.Pruning", VOXIRA_OK, VOXIRA_VALUE_MUST_BE_INT, VOXIRA_VALUE_MUST_BE_INT},
      {"rec.GenConfidence", VOXIRA_OK, VOXIRA_VALUE_MUST_BE_BOOL, VOXIRA_VALUE_MUST_BE_BOOL},
      {"rec.GrammarWeight", VOXIRA_VALUE_MUST_BE_FLOAT, VOXIRA_OK, VOXIRA_VALUE_MUST_BE_FLOAT},
      {"audio.Device", VOXIRA_VALUE_MUST_BE_STRING, VOXIRA_VALUE_MUST_BE_STRING, VOXIRA_OK},
      {"bogus", VOXIRA_UNKNOWN_PARAMETER, VOXIRA_UNKNOWN_PARAMETER, VOXIRA_UNKNOWN_PARAMETER},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(CheckParameterIsIntOrBool(c.name), c.int_or_bool) << c.name;
    EXPECT_EQ(CheckParameterIsFloat(c.name), c.is_float) << c.name;
    EXPECT_EQ(CheckParameterIsString(c.name), c.is_string) << c.name;
  }
  EXPECT_EQ(CheckParameterType("rec.GrammarWeight", PARAM_TYPE_INT | PARAM_TYPE_FLOAT), VOXIRA_OK);
  // An empty mask admits no type, so the result is again the row's own type.
  EXPECT_EQ(CheckParameterType("rec.GrammarWeight", 0), VOXIRA_VALUE_MUST_BE_FLOAT);
}

TEST(ParameterChecks, ValidateValueTexts) {
  // The row's type decides how the text is read. A bool must be exactly "TRUE" or "FALSE". Numbers
  // may have leading blanks, a sign and trailing characters, so "1200x" counts as 1200, but at
  // least one digit is required. The two numeric types differ on overflow: an int text beyond the
  // int range is not an int, whereas "1e50" for a float is too large.
  struct Case {
    const char *name;
    const char *value;
    int status;
  } cases[] = {
      {"rec.GenConfidence", "TRUE", VOXIRA_OK},
      {"rec.GenConfidence", "FALSE", VOXIRA_OK},
      {"rec.GenConfidence", "true", VOXIRA_VALUE_MUST_BE_BOOL},
      {"rec.GenConfidence", "True", VOXIRA_VALUE_MUST_BE_BOOL},
      {"rec.GenConfidence", "TRUE ", VOXIRA_VALUE_MUST_BE_BOOL},
      {"rec.GenConfidence", "1", VOXIRA_VALUE_MUST_BE_BOOL},
      {"rec.GenConfidence", "", VOXIRA_VALUE_MUST_BE_BOOL},
      {"rec.Pruning", "1200", VOXIRA_OK},
      {"rec.Pruning", "1200x", VOXIRA_OK},
      {"rec.Pruning", " 1200", VOXIRA_OK},
      {"rec.Pruning", "+1200", VOXIRA_OK},
      {"rec.Pruning", "x1200", VOXIRA_VALUE_MUST_BE_INT},
      {"rec.Pruning", "", VOXIRA_VALUE_MUST_BE_INT},
      {"rec.Pruning", "-", VOXIRA_VALUE_MUST_BE_INT},
      {"rec.Pruning", "+-5", VOXIRA_VALUE_MUST_BE_INT},
      {"rec.Pruning", "399", VOXIRA_VALUE_TOO_SMALL},
      {"rec.Pruning", "5001", VOXIRA_VALUE_TOO_LARGE},
      {"rec.Pruning", "99999999999", VOXIRA_VALUE_MUST_BE_INT},  // beyond the int range
      {"rec.pass1.gp.WTW", "-1000", VOXIRA_OK},
      {"rec.pass1.gp.WTW", "-1001", VOXIRA_VALUE_TOO_SMALL},
      {"ep.StartSeconds", "0.06", VOXIRA_OK},
      {"ep.StartSeconds", "0.059", VOXIRA_VALUE_TOO_SMALL},
      {"ep.StartSeconds", "1", VOXIRA_OK},
      {"ep.StartSeconds", "1.5", VOXIRA_VALUE_TOO_LARGE},
      {"ep.StartSeconds", " .5s", VOXIRA_OK},
      {"ep.StartSeconds", "6e-1", VOXIRA_OK},
      {"ep.StartSeconds", "1e50", VOXIRA_VALUE_TOO_LARGE},
      {"ep.StartSeconds", "abc", VOXIRA_VALUE_MUST_BE_FLOAT},
      {"ep.StartSeconds", "nan", VOXIRA_VALUE_MUST_BE_FLOAT},
      {"ep.StartSeconds", "", VOXIRA_VALUE_MUST_BE_FLOAT},
      {"audio.Device", "", VOXIRA_OK},
      {"audio.Device", "anything at all", VOXIRA_OK},
      {"mp.Version", "4", VOXIRA_UNKNOWN_PARAMETER},
      {"", "1", VOXIRA_UNKNOWN_PARAMETER},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(ValidateParameterValue(c.name, c.value), c.status) << c.name << " '" << c.value << "'";
  }
  // A null text is treated like an empty one for an int row.
  EXPECT_EQ(ValidateParameterValue("rec.Pruning", nullptr), VOXIRA_VALUE_MUST_BE_INT);
  EXPECT_EQ(ValidateParameterValue(nullptr, "1"), VOXIRA_UNKNOWN_PARAMETER);
}

TEST(ParameterChecks, OwnersThroughRowsAndPatterns) {
  // The owner comes from the row and need not be the first component of the name:
  // rec.GrammarWeight belongs to "gp", and client.AllowBargeIn to "audio". Names covered by a
  // pattern take the owner of the pattern row.
  struct Case {
    const char *name;
    int status;
    int owner;
  } cases[] = {
      {"audio.native.InputChunkSeconds", VOXIRA_OK, PARAM_OWNER_AUDIO},
      {"rec.GrammarWeight", VOXIRA_OK, PARAM_OWNER_GP},
      {"client.AllowBargeIn", VOXIRA_OK, PARAM_OWNER_AUDIO},
      {"prune.AdjustPruning", VOXIRA_OK, PARAM_OWNER_REC},
      {"behavior.x.y", VOXIRA_OK, PARAM_OWNER_CLIENT},
      {"zerub.Debug", VOXIRA_OK, PARAM_OWNER_AUDIO},
      {"config.DebugLevel", VOXIRA_OK, PARAM_OWNER_CONFIG},
      {"rm.Port", VOXIRA_OK, PARAM_OWNER_RM},
      {"package.ID", VOXIRA_UNKNOWN_PARAMETER, PARAM_OWNER_NOT_IN_TABLE},
      {"", VOXIRA_UNKNOWN_PARAMETER, PARAM_OWNER_NOT_IN_TABLE},
  };
  for (const Case &c : cases) {
    // No case expects -99, so a call that left the output untouched would be noticed, including
    // the calls that fail.
    int owner = -99;
    EXPECT_EQ(GetParameterOwner(c.name, &owner), c.status) << c.name;
    EXPECT_EQ(owner, c.owner) << c.name;
  }
  // The output pointer is optional; a null one still gives the status.
  EXPECT_EQ(GetParameterOwner("rec.Pruning", nullptr), VOXIRA_OK);
}

// Empty, null and over-long names are unknown to every check and never matched.
TEST(ParameterChecks, NamesBeyondTheNameLimitsAreUnknown) {
  // One component from the start and 16 added make 17, one over the limit.
  std::string many = "audio";
  for (int i = 1; i < 17; ++i) many += ".x";  // 17 components
  // At 13 + 1100 = 1113 characters the name is over the length limit, yet it has three components
  // and would fit "audio.*.*" if its length were ignored or it were cut short.
  std::string long_name = "audio.native." + std::string(1100, 'x');
  std::string long_dots = "rec.Pruning" + std::string(1100, '.');  // "rec.Pruning" if dots were dropped
  // These pointers refer into the strings above, which must stay alive and unchanged while the
  // loop runs.
  const char *names[] = {"", nullptr, many.c_str(), long_name.c_str(), long_dots.c_str()};
  for (const char *name : names) {
    SCOPED_TRACE(name ? std::string(name).substr(0, 40) : "(null)");
    EXPECT_EQ(FindParameterIndex(name), -1);
    EXPECT_EQ(ValidateParameterValue(name, "1"), VOXIRA_UNKNOWN_PARAMETER);
    EXPECT_EQ(CheckIntParameterValue(name, 1), VOXIRA_UNKNOWN_PARAMETER);
    EXPECT_EQ(CheckFloatParameterValue(name, 1.0f), VOXIRA_UNKNOWN_PARAMETER);
    EXPECT_EQ(CheckStringParameterValue(name, "1"), VOXIRA_UNKNOWN_PARAMETER);
    EXPECT_EQ(CheckParameterType(name, 15), VOXIRA_UNKNOWN_PARAMETER);
    EXPECT_EQ(IsSettableAtInit(name), VOXIRA_UNKNOWN_PARAMETER);
    EXPECT_EQ(IsSettableAtRunTime(name), VOXIRA_UNKNOWN_PARAMETER);
    EXPECT_EQ(IsGettableAtRunTime(name), VOXIRA_UNKNOWN_PARAMETER);
    // 0 is the code of a real owner, "obs", so the failing call has to overwrite it for the check
    // below to pass.
    int owner = 0;
    EXPECT_EQ(GetParameterOwner(name, &owner), VOXIRA_UNKNOWN_PARAMETER);
    EXPECT_EQ(owner, PARAM_OWNER_NOT_IN_TABLE);
  }
  // Exactly 16 components is still a name; it just is not in the table.
  std::string sixteen = "audio";
  for (int i = 1; i < 16; ++i) sixteen += ".x";
  EXPECT_EQ(FindParameterIndex(sixteen.c_str()), -1);
  // The concrete name and the pattern's own spelling lead to the same row, so no earlier
  // three-component "audio" row gets in between.
  EXPECT_EQ(FindParameterIndex("audio.x.x"), FindParameterIndex("audio.*.*"));
}

}  // namespace
