/*
 * Writes control-file text to a temporary file, reads it back into settings, and checks three
 * results: the stored values, the warnings, and the print-out of effective values that goes to the
 * same error stream. Bad lines are reported and skipped without failing the read; only a file that
 * can't be opened gives a failing status here. Lines of the form name=value go to the
 * configuration object instead of the settings.
 */
#include "verifier/sv_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <functional>
#include <string>
#include <vector>

#include "support/capture.h"
#include "support/config_ptr.h"
#include "support/temp_dir.h"
#include "utilities/config.h"

namespace {

using mivra_test::OutputCapture;

// Does the whole read in its constructor and keeps the results, so a test only has to state the
// text and look at the members.
struct Read {
  SV_Settings settings;
  int status = -1;
  std::string err;
  std::vector<std::string> lines;
  mivra_test::ConfigPtr config{AllocConfigInternal()};

  explicit Read(const std::string &text) {
    // The directory lives only as long as the constructor, so what the tests need is copied into
    // members before it ends.
    mivra_test::TempDir dir;
    const std::string path = dir.Write("sv.ctl", text);
    OutputCapture capture;
    status = read_sv_control_file(path.c_str(), &settings, config.get(), "SV_Verifier::ReadControlFile");
    capture.Stop();
    err = capture.err();
    lines = capture.ErrLines();
  }
  bool Has(const std::string &text) const { return err.find(text) != std::string::npos; }
  // Compares whole lines, unlike Has. That matters for the print-out: "x = 16" must not pass for
  // "x = 16 (default)".
  bool HasLine(const std::string &line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
  int LinesStartingWith(const std::string &prefix) const {
    // rfind with position 0 can match only at the start of the string, which makes it a prefix
    // test.
    return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                          [&](const std::string &l) { return l.rfind(prefix, 0) == 0; }));
  }
};

struct Case {
  const char *line;
  const char *message;  // expected in the warnings, or empty
  const char *print;    // a whole line of the print-out
  // May be null when the printed line already proves the value; the loop then skips the call.
  std::function<bool(const SV_Settings &)> check;
};

TEST(SvSettings, FieldLinesTable) {
  // A refused value must leave the default in place, which shows as "(default)" in the print-out,
  // while an accepted one prints without that mark. The rows also fix the reading rules: field
  // names ignore case, a value ends at the first blank, an index belongs only to array fields, and
  // lines starting with ; or # are skipped.
  const Case cases[] = {
      {"train_num_gaussians 0", "Value (\"0\") out of range ([1, 10240]) for field \"train_num_gaussians\".",
       "train_num_gaussians = 32 (default)", [](const SV_Settings &s) { return s.train_num_gaussians == 32; }},
      {"TRAIN_NUM_GAUSSIANS 16", "", "train_num_gaussians = 16",
       [](const SV_Settings &s) { return s.train_num_gaussians == 16; }},
      {"score_threshold[2] 1", "Field \"score_threshold\" is NOT an array.", "score_threshold = 0.00e+00 (default)",
       [](const SV_Settings &s) { return s.score_threshold == 0.0f; }},
      {"train_use_vq[1] 1", "Field \"train_use_vq\" is not an array.", "train_use_vq = 0 (default)",
       [](const SV_Settings &s) { return s.train_use_vq == 0; }},
      {"cohorts_db[0] x", "Field \"cohorts_db\" is NOT an array.", "cohorts_db = <NULL> (default)",
       [](const SV_Settings &s) { return !s.cohorts_db.has_value(); }},
      {"ch_score_delta_threshold 1", "Field \"ch_score_delta_threshold\" should be an array.",
       "ch_score_delta_threshold[*] = 0.00e+00 (default)",
       [](const SV_Settings &s) { return s.ch_score_delta_threshold[0] == 0.0f; }},
      {"ch_score_delta_threshold[99] 0.5", "Index (99) out of range ([0, 98]) for field \"ch_score_delta_threshold\".",
       "ch_score_delta_threshold[*] = 0.00e+00 (default)", [](const SV_Settings &s) {
         // Index 99 is one past the last valid one, 98, so the whole array is searched for a stray
         // write.
         return std::all_of(std::begin(s.ch_score_delta_threshold), std::end(s.ch_score_delta_threshold),
                            [](float v) { return v == 0.0f; });
       }},
      {"ch_score_delta_threshold[-1] 0.5", "Index (-1) out of range ([0, 98])",
       "ch_score_delta_threshold[*] = 0.00e+00 (default)", nullptr},
      {"ch_score_delta_threshold[2] x", "Invalid value (\"x\") for field \"ch_score_delta_threshold[2]\".",
       "ch_score_delta_threshold[*] = 0.00e+00 (default)", nullptr},
      {"ch_score_delta_threshold[4] 3e10",
       "Value (\"3e10\") out of range ([-10000000000, 10000000000]) for field \"ch_score_delta_threshold[4]\".",
       "ch_score_delta_threshold[*] = 0.00e+00 (default)", nullptr},
      {"bogus 1", "Invalid field in verifier control file: \"bogus\".", "train_incr_frame = 1 (default)", nullptr},
      {"score_threshold 2e10",
       "Value (\"2e10\") out of range ([-10000000000, 10000000000]) for field \"score_threshold\".",
       "score_threshold = 0.00e+00 (default)", nullptr},
      {"score_threshold -1.5e3", "", "score_threshold = -1.50e+03",
       [](const SV_Settings &s) { return s.score_threshold == -1500.0f; }},
      {"score_threshold nan", "out of range", "score_threshold = 0.00e+00 (default)", nullptr},
      {"train_num_gaussians abc", "Invalid value (\"abc\") for field \"train_num_gaussians\".",
       "train_num_gaussians = 32 (default)", nullptr},
      {"train_adapt_alfa 0.5", "Value (\"0.5\") out of range ([1, 1000]) for field \"train_adapt_alfa\".",
       "train_adapt_alfa = 1.60e+01 (default)", [](const SV_Settings &s) { return s.train_adapt_alfa == 16.0f; }},
      {"front_end_ctrl_file   /data/fe.ctl trailing words", "", "front_end_ctrl_file = \"/data/fe.ctl\"",
       [](const SV_Settings &s) { return s.front_end_ctrl_file == "/data/fe.ctl"; }},
      {"cohorts_db", "Invalid value (\"\") for field \"cohorts_db\".", "cohorts_db = <NULL> (default)",
       [](const SV_Settings &s) { return !s.cohorts_db.has_value(); }},
      {"; train_num_gaussians 7", "", "train_num_gaussians = 32 (default)", nullptr},
      {"# train_num_gaussians 7", "", "train_num_gaussians = 32 (default)", nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    Read r(std::string(c.line) + "\n");
    // A warning doesn't change the status: reading goes on and still returns 0.
    EXPECT_EQ(r.status, 0);
    if (*c.message != '\0') {
      EXPECT_TRUE(r.Has(c.message)) << r.err;
    } else {
      // An empty message means that no warning at all may appear, not just that none is expected
      // by name.
      EXPECT_FALSE(r.Has("WARNING")) << r.err;
    }
    EXPECT_TRUE(r.HasLine(c.print)) << r.err;
    if (c.check) {
      EXPECT_TRUE(c.check(r.settings));
    }
  }
}

TEST(SvSettings, OneArrayElementPrintsTheDefaultLineAndItself) {
  Read r("ch_score_delta_threshold[3] 0.5\n");
  EXPECT_EQ(r.settings.ch_score_delta_threshold[3], 0.5f);
  EXPECT_EQ(r.settings.ch_score_delta_threshold[2], 0.0f);
  EXPECT_TRUE(r.HasLine("ch_score_delta_threshold[*] = 0.00e+00 (default)"));
  EXPECT_TRUE(r.HasLine("ch_score_delta_threshold[3] = 5.00e-01"));
  // Exactly two lines: the [*] line stands for the elements still at the default, and one more
  // line follows for the single changed element.
  EXPECT_EQ(r.LinesStartingWith("ch_score_delta_threshold["), 2);
}

TEST(SvSettings, EmptyFilePrintsEveryDefaultInTableOrder) {
  Read r("");
  // 37 printed fields plus an empty last line. The fixed positions checked below catch a field
  // that is added, dropped or moved in the table.
  ASSERT_EQ(r.lines.size(), 38u);
  EXPECT_EQ(r.lines.front(), "front_end_ctrl_file = <NULL> (default)");
  EXPECT_EQ(r.lines[3], "ch_score_delta_threshold[*] = 0.00e+00 (default)");
  EXPECT_EQ(r.lines[25], "var_tfo_delta_thres = 1.00e-03 (default)");
  EXPECT_EQ(r.lines[36], "train_incr_frame = 1 (default)");
  EXPECT_EQ(r.lines[37], "");
  const SV_Settings &s = r.settings;
  EXPECT_EQ(s.train_max_num_gaussians, 64);
  EXPECT_EQ(s.train_min_num_gaussians, 8);
  EXPECT_EQ(s.train_frames_per_gaussian, 100);
  EXPECT_EQ(s.verify_ss_detection, 1);
  EXPECT_EQ(s.verify_decode_n, 5);
  EXPECT_FLOAT_EQ(s.train_threshold_fraction, 0.3f);
  EXPECT_FLOAT_EQ(s.mean_tfo_delta_thres, 0.01f);
  EXPECT_EQ(s.vtfo_cohorts_vscaling, 1.0f);
}

TEST(SvSettings, CrlfLinesReadAsLf) {
  // If the carriage return were kept, the path would end in it, "12\r" would not be a clean
  // number, and the last line would not count as blank.
  Read r("front_end_ctrl_file /x/fe.ctl\r\ntrain_num_gaussians 12\r\n\r\n");
  EXPECT_EQ(r.settings.front_end_ctrl_file, "/x/fe.ctl");
  EXPECT_EQ(r.settings.train_num_gaussians, 12);
  EXPECT_FALSE(r.Has("WARNING")) << r.err;
}

TEST(SvSettings, LaterValidValueWinsAndBadOneKeepsTheEarlier) {
  // The second value, 0, lies below the minimum of 1, so it must leave 20 standing rather than
  // bring back the default 32. For verify_decode_n both values are valid and the later one, 7,
  // wins.
  Read r("train_num_gaussians 20\ntrain_num_gaussians 0\nverify_decode_n 3\nverify_decode_n 7\n");
  EXPECT_EQ(r.settings.train_num_gaussians, 20);
  EXPECT_EQ(r.settings.verify_decode_n, 7);
  // No "(default)" here, because the earlier accepted value still counts as set.
  EXPECT_TRUE(r.HasLine("train_num_gaussians = 20"));
}

TEST(SvSettings, AssignmentsGoIntoTheConfiguration) {
  // The first name is a known parameter and the second is not. The unknown one is reported and
  // left out, and the read carries on.
  Read r("fe.WindowSize=300\nno.such.parameter=1\n");
  EXPECT_TRUE(r.HasLine("Adding \"fe.WindowSize=300\" to config."));
  int window = 0;
  EXPECT_EQ(VoxiraConfigGetIntParameter(r.config.get(), "fe.WindowSize", &window), 0);
  EXPECT_EQ(window, 300);
  EXPECT_EQ(VoxiraConfigParameterExists(r.config.get(), "no.such.parameter"), 0);
  EXPECT_TRUE(r.Has("INFO: SV_Verifier::ReadControlFile: Unable to add \"no.such.parameter=1\" to Voxira-configbecause"))
      << r.err;
}

TEST(SvSettings, NumbersIgnoreTheProcessLocale) {
  const char *comma = nullptr;
  // Locale names are spelled differently between systems, so several are tried. setlocale returns
  // null for one that isn't installed and leaves the current locale unchanged.
  for (const char *name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"})
    if (std::setlocale(LC_NUMERIC, name) != nullptr) {
      comma = name;
      break;
    }
  if (comma == nullptr) GTEST_SKIP() << "no comma-decimal locale installed";
  // Under a comma-decimal locale, strtod would stop at the point and read 1, and printf would
  // write "1,25e+00". Both the parsing and the print-out therefore have to be independent of the
  // locale.
  Read r("score_threshold 1.25\n");
  // The locale belongs to the whole process, so it is put back before the checks, and later tests
  // don't inherit it.
  std::setlocale(LC_NUMERIC, "C");
  EXPECT_EQ(r.settings.score_threshold, 1.25f);
  EXPECT_TRUE(r.HasLine("score_threshold = 1.25e+00"));
}

TEST(SvSettings, MissingFileIsStatusThree) {
  SV_Settings s;
  OutputCapture capture;
  EXPECT_EQ(read_sv_control_file("/nonexistent/sv.ctl", &s, nullptr, "F"), 3);
  // A null path gets the same status as a missing file and is printed as <NULL>. The configuration
  // may be null here because the read ends before any assignment.
  EXPECT_EQ(read_sv_control_file(nullptr, &s, nullptr, "F"), 3);
  capture.Stop();
  EXPECT_NE(capture.err().find("Unable to open ctrl-file \"/nonexistent/sv.ctl\"."), std::string::npos);
  EXPECT_NE(capture.err().find("Unable to open ctrl-file \"<NULL>\"."), std::string::npos);
}

}  // namespace
