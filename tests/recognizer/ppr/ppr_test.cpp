// Phone-posterior pruning: the priors and enrollment-model readers, the threshold factors, the
// frame and window posteriors over a scripted scorer, and whole decodes with and without it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "front-end/models/phonetic_models.h"
#include "recognizer/confidence/rejection_records.h"
#include "recognizer/parameters/ppr_parameters.h"
#include "recognizer/ppr/ppr.h"
#include "recognizer/ppr/ppr_alter_thresh_table.h"
#include "recognizer/ppr/ppr_phone_table.h"
#include "recognizer/ppr/ppr_scratch.h"
#include "support/config_records.h"
#include "support/search_decoder.h"
#include "utilities/memory.h"
#include "utilities/voxira_status.h"

namespace {

using mivra_test::OutputCapture;
using mivra_test::TempDir;
using namespace search_test;

// Stops the capture before reading it, so the text holds what was printed up to this call,
// standard output first and standard error after it. Callers keep the returned string, since a
// capture is used once.
std::string Messages(OutputCapture &capture) {
  capture.Stop();
  return capture.out() + capture.err();
}

bool Has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// ---- Priors file.

struct PriorsCase {
  // Shown by SCOPED_TRACE, so that a failure names its row.
  const char *name;
  std::string text;
  int confidence;
  // Expected return value of the reader: 1 when it accepts the file, 0 when it gives up.
  int ok;
  // Phones left in the table afterwards. This is checked for refused files too, because the phones
  // read before the bad line stay in the table.
  int phones;
  // A part of the output to look for, not the whole of it; the reader prints other lines as well.
  const char *message;
};

// Runs the reader over one small file per row. With confidence on, a malformed line ends the read
// with 0. With confidence off, a name and a number are enough, and a bad line is reported and
// skipped: "ah", "bad", "b" leaves two phones and returns 1.
TEST(PriorsFile, Table) {
  std::string many;
  // The bound is inclusive, so the file has one line more than the table takes: with a maximum of
  // 200 the names run from p0 to p200, and p200 is the one refused.
  for (int i = 0; i <= kPprMaxPhones; ++i) many += "p" + std::to_string(i) + " 0.001 w 1 2 3 4 5 6 7\n";
  const PriorsCase cases[] = {
      {"eight fields", "ah 0.5 w 1 2 3 4 5 6\n", 1, 1, 1,
       "Not specifying whether the phone ah is used for generating confidence"},
      {"nine fields", "ah 0.5 w 1 2 3 4 5 6 3\n", 1, 1, 1, "Read phone 0: ah 0.500000 -6932 1 2 3 4 5 6 3"},
      {"flag out of range", "ah 0.5 w 1 2 3 4 5 6 9\n", 1, 0, 0, "for_confidence_flag 9 for Phone ah is out of range"},
      {"seven fields", "b 0.5 w 1 2 3 4 5 6 7\nah 0.5 w 1 2 3 4\n", 1, 0, 1,
       "Wrong number of elements on priors file line: 'ah 0.5 w 1 2 3 4'"},
      {"too many phones", many, 1, 0, kPprMaxPhones, "too many phones: maximum is 200"},
      {"confidence off", "ah 0.25\nbad\nb 0.75\n", 0, 1, 2, "Error scanning priors line bad"},
  };
  for (const PriorsCase &c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.Write("priors.txt", c.text);
    PprPriorPhoneTable table;
    OutputCapture capture;
    const int ok = PprReadPriorsFile(&table, path.c_str(), c.confidence);
    const std::string text = Messages(capture);
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(table.Count(), c.phones);
    // The output is cut to 2000 characters on failure because the row with too many phones prints
    // a great deal.
    EXPECT_TRUE(Has(text, c.message)) << text.substr(0, 2000);
  }
}

// A repeated name overwrites the entry in place, so three lines give two phones and "b" keeps
// index 1. Keeping the index matters because the gpm table and the nodes refer to phones by it.
TEST(PriorsFile, EightFieldsGiveFlagSevenAndRepeatsKeepTheirIndex) {
  TempDir dir;
  const std::string path = dir.Write("priors.txt", "ah 0.5 w 1 2 3 4 5 6\nb 0.25 w 0 0 0 0 0 0 0\nah 0.125 w 9 9 9 9 9 9 2\n");
  PprPriorPhoneTable table;
  OutputCapture capture;
  ASSERT_EQ(PprReadPriorsFile(&table, path.c_str(), 1), 1);
  const std::string text = Messages(capture);
  EXPECT_TRUE(Has(text, "Already had a definition for phone ah"));
  ASSERT_EQ(table.Count(), 2);
  EXPECT_EQ(table.Find("ah"), 0);
  EXPECT_EQ(table.phones[0].for_confidence, 2) << "the new values replace the old";
  EXPECT_EQ(table.phones[0].attributes[0], 9);
  EXPECT_EQ(table.phones[0].prior, LogOfProbability(0.125));
  EXPECT_EQ(table.phones[1].for_confidence, 0);
  // A first file of eight fields gives 7.
  PprPriorPhoneTable eight;
  const std::string p8 = dir.Write("p8.txt", "ah 0.5 w 1 2 3 4 5 6\n");
  // The repeat in the first file has replaced the flag of "ah" by 2, so the default of 7 can be
  // seen only in a file without the repeat.
  OutputCapture quiet;
  ASSERT_EQ(PprReadPriorsFile(&eight, p8.c_str(), 1), 1);
  EXPECT_EQ(eight.phones[0].for_confidence, 7);
}

TEST(PriorsFile, MissingFileAndOverlongNames) {
  PprPriorPhoneTable table;
  OutputCapture capture;
  EXPECT_EQ(PprReadPriorsFile(&table, "/nonexistent/priors.txt", 1), 0);
  EXPECT_TRUE(Has(Messages(capture), "can't open priors file /nonexistent/priors.txt"));
  TempDir dir;
  // A line is read to 1024 characters: one that fits is read, a longer one loses its number.
  const std::string path =
      dir.Write("priors.txt", std::string(1020, 'x') + " 0.5\n" + std::string(3000, 'y') + " 0.5\nz 0.5\n");
  OutputCapture scanned;
  PprPriorPhoneTable longer;
  // Confidence is off so that the cut line is reported without ending the read. The first name
  // fits exactly: 1020 letters and the four characters of " 0.5" make 1024. The rest of the long
  // line must not turn up as a phone of its own, hence a count of two.
  EXPECT_EQ(PprReadPriorsFile(&longer, path.c_str(), 0), 1);
  EXPECT_TRUE(Has(Messages(scanned), "Error scanning priors line yyyy"));
  ASSERT_EQ(longer.Count(), 2);
  EXPECT_EQ(longer.phones[0].name.size(), 1020u);
  EXPECT_EQ(longer.phones[1].name, "z");
}

// ---- Enrollment-model table.

TEST(GpmTable, BaseEntriesAndRefusals) {
  TempDir dir;
  const std::string priors = dir.Write("priors.txt", "ah 0.5\niy 0.5\n");
  const std::string gpm = dir.Write("gpm.txt",
                                    "gpm10 iy\ngpm12 ah\ngpmX ah\ngpm9 ah\ngpm20 zz\nonly\ngpm1000010 ah\n"
                                    "gpm1010 iy\n");
  PprPriorPhoneTable table;
  OutputCapture capture;
  ASSERT_EQ(PprReadPriorsFile(&table, priors.c_str(), 0), 1);
  ASSERT_EQ(PprReadGpmFile(&table, gpm.c_str()), 1);
  const std::string text = Messages(capture);
  EXPECT_EQ(table.gpm.base, 10);
  ASSERT_GE(table.gpm.phones.size(), 3u);
  EXPECT_EQ(table.gpm.phones[2], table.Find("ah"));
  EXPECT_EQ(table.gpm.phones[0], table.Find("iy"));
  // No line names gpm11, so its entry keeps -1, the mark for "no phone".
  EXPECT_EQ(table.gpm.phones[1], -1);
  EXPECT_EQ(table.gpm.phones.size(), 1500u) << "grown by 500 to hold entry 1000";
  EXPECT_EQ(table.gpm.phones[1000], table.Find("iy"));
  EXPECT_TRUE(Has(text, "No gpm in line 'gpmX ah'"));
  EXPECT_TRUE(Has(text, "Gpm number below the first one (10) in line 'gpm9 ah'"));
  EXPECT_TRUE(Has(text, "Phone doesn't exist 'gpm20 zz'"));
  EXPECT_TRUE(Has(text, "Wrong number of elements in gpm lookup: 'only'"));
  // The limit applies to the offset, not to the number itself: 1000010 - 10 is 1000000, one past
  // the largest offset allowed.
  EXPECT_TRUE(Has(text, "more than 999999 past the first one in line 'gpm1000010 ah'"));
  EXPECT_EQ(PprLookUpGpmPhone(&table.gpm, "gpm12"), table.Find("ah"));
  OutputCapture lookups;
  EXPECT_EQ(PprLookUpGpmPhone(&table.gpm, "gpmX"), -1);
  EXPECT_EQ(PprLookUpGpmPhone(&table.gpm, "gpm9"), -1);
  // The offset 99989 lies beyond the 1500 entries, so the lookup must check the upper end as well
  // as the lower one before it indexes.
  EXPECT_EQ(PprLookUpGpmPhone(&table.gpm, "gpm99999"), -1);
  const std::string looked = Messages(lookups);
  EXPECT_TRUE(Has(looked, "Couldn't scan name gpmX"));
  EXPECT_TRUE(Has(looked, "Gpm phone not mapped gpm9"));
}

// Follows a name from the two files to the nodes: PprGetModelPhone turns a gpm name into its
// phone, takes a plain phone name as it is, and gives an empty name and -1 for an unknown one.
// PprInitializeNodeArray then leaves the phone index in each node's engine_word.
TEST(GpmTable, NodesOfGpmModelsGetTheirPhone) {
  TempDir dir;
  ResourcePool pool;
  ResourcePoolClient client(&pool);
  const std::string priors = dir.Write("priors.txt", "ah 0.5\niy 0.5\n");
  const std::string gpm = dir.Write("gpm.txt", "gpm10 iy\ngpm12 ah\n");
  OutputCapture quiet;
  PPR ppr;
  ppr.table = PprGetPriorPhoneTable(&client, priors.c_str(), gpm.c_str(), 0);
  ASSERT_NE(ppr.table, nullptr);
  ppr.num_phones = ppr.table->Count();
  char name[16];
  // Starts at a value that is neither an index nor the -1 for an unknown phone, so a call that
  // wrote nothing would show.
  int phone = -2;
  ASSERT_EQ(PprGetModelPhone(&ppr, "gpm12", name, sizeof name, &phone), 1);
  EXPECT_STREQ(name, "ah");
  EXPECT_EQ(phone, 0);
  PprGetModelPhone(&ppr, "iy", name, sizeof name, &phone);
  EXPECT_STREQ(name, "iy");
  PprGetModelPhone(&ppr, "zz", name, sizeof name, &phone);
  EXPECT_STREQ(name, "");
  EXPECT_EQ(phone, -1);
  // A node array: a null node, a gpm12 node, an "iy" node and an unknown one.
  char gpm12[] = "gpm12", iy[] = "iy", zz[] = "zz";
  PHONETIC_MODEL models[3] = {};
  models[0].name = gpm12, models[1].name = iy, models[2].name = zz;
  NODE nodes[4] = {};
  nodes[0].flags = NODE_NULL;
  // A node holds its model's address as an integer. The models array is indexed one behind the
  // nodes because node 0 is the null node and has no model.
  for (int i = 0; i < 3; ++i) nodes[i + 1].model = reinterpret_cast<std::intptr_t>(&models[i]);
  // 77 is no phone index here, so a node that initialization passed over would be noticed. The
  // null node has to be written too, with -1.
  for (NODE &n : nodes) n.engine_word = 77;
  NODE_ARRAY array{};
  array.nodes = nodes;
  array.num_nodes = 4;
  OutputCapture capture;
  // An unknown model is counted as an error but doesn't make the call fail: the node gets -1, and
  // the later pruning calls keep a node without a phone on entry.
  EXPECT_EQ(PprInitializeNodeArray(&array, &ppr), 1);
  EXPECT_TRUE(Has(Messages(capture), "marked 3 real nodes, 1 errors"));
  EXPECT_EQ(nodes[0].engine_word, -1);
  EXPECT_EQ(nodes[1].engine_word, 0);
  EXPECT_EQ(nodes[2].engine_word, 1);
  EXPECT_EQ(nodes[3].engine_word, -1);
  // The table was obtained through the pool's client, so it is handed back through the same client
  // instead of being deleted here.
  ResourceType<PprPriorPhoneTable> holder(&ppr.table);
  client.Forget(holder);
}

// ---- Threshold factors.

TEST(AlterThreshTable, FactorsCapAndRange) {
  const PprAlterThreshTable table(kPprAlterThreshSize, 10.0f, 0.01f);
  ASSERT_EQ(table.factors.size(), 3001u);
  EXPECT_NEAR(table.factors[25], 1.22727, 1e-5);
  EXPECT_NEAR(table.factors[25], std::pow(1.0001, 2048), 1e-9);
  EXPECT_NEAR(table.Apply(1e-5f, 25), 1.2273e-5, 1e-9);
  // 300 steps would multiply the threshold by more than 10^13, so the result is the ceiling. One
  // index further is outside the table, and there the threshold comes back unchanged, not capped.
  EXPECT_FLOAT_EQ(table.Apply(1e-5f, 3000), 0.01f);
  EXPECT_FLOAT_EQ(table.Apply(1e-5f, 3001), 1e-5f);
  EXPECT_FLOAT_EQ(table.Apply(1e-5f, -1), 1e-5f);
  EXPECT_FLOAT_EQ(table.Apply(1e-5f, 9), 1e-5f) << "trunc(9 / 10) is no step";
  const PprAlterThreshTable text("3000:10:0.01");
  EXPECT_EQ(text.factors, table.factors);
  EXPECT_FLOAT_EQ(text.ceiling, table.ceiling);
  OutputCapture capture;
  const PprAlterThreshTable bad("x");
  EXPECT_TRUE(Has(Messages(capture), "Bad build string 'x'. Can't build."));
  // A string that can't be parsed leaves an empty table, for which each index is out of range, so
  // Apply hands back the threshold it was given.
  EXPECT_TRUE(bad.factors.empty());
  EXPECT_FLOAT_EQ(bad.Apply(1e-5f, 25), 1e-5f);
}

// ---- Configuration.

TEST(PprConfigure, WindowSettingsOutsideTheirRangesAreRefused) {
  const struct {
    const char *size;
    const char *increment;
    int ok;
  } cases[] = {{"1", "1", 1}, {"50", "2", 1}, {"0", "1", 0}, {"51", "1", 0}, {"3", "0", 0}, {"3", "3", 0}};
  for (const auto &c : cases) {
    auto config = mivra_test::MakeConfig({{"rec.GenConfidence", "TRUE"},
                                          {"rec.PPR", "TRUE"},
                                          {"rec.pass1.gp.ppr_window_size", c.size},
                                          {"rec.pass1.gp.ppr_window_increment", c.increment}});
    PPR ppr;
    OutputCapture quiet;
    EXPECT_EQ(PprConfigure(&ppr, config.get()), c.ok) << c.size << " " << c.increment;
    // PprConfigure leaves both file names to its caller, so they are freed here after refusals as
    // well as successes.
    FREE(ppr.priors_filename);
    FREE(ppr.enrollment_models_filename);
  }
}

TEST(PprConfigure, SummaryAndWarnings) {
  auto config = mivra_test::MakeConfig({{"rec.GenConfidence", "TRUE"},
                                        {"rec.PPR", "FALSE"},
                                        {"rec.pass1.gp.ppr_startup_pruning", "TRUE"},
                                        {"rec.pass1.gp.ppr_startup_pruning_threshold", "-1"},
                                        {"rec.pass1.gp.ppr_priors_file", "priors.txt"}});
  PPR ppr;
  OutputCapture capture;
  EXPECT_EQ(PprConfigure(&ppr, config.get()), 1);
  const std::string text = Messages(capture);
  EXPECT_EQ(ppr.gen_phone_probability, 1);
  EXPECT_EQ(ppr.ppr_flag, 0);
  // A negative threshold is not fatal: it is reported and replaced by 1e-5, and configuration
  // still returns 1.
  EXPECT_FLOAT_EQ(ppr.startup_prune_threshold, 1e-5f);
  EXPECT_TRUE(Has(text, "Illegal ppr startup threshold"));
  EXPECT_TRUE(Has(text, "++++++++++++++++ PPR CONFIGURATION SUMMARY ++++++++++++++++"));
  EXPECT_TRUE(Has(text, "====> ppr->priors_filename: priors.txt"));
  EXPECT_TRUE(Has(text, "====> ppr->startup_prune_threshold: 1.000000e-05"));
  // Standard pruning is not switched on here, and the summary leaves out its threshold.
  EXPECT_FALSE(Has(text, "standard_prune_threshold"));
  // The closing line is as wide as the heading: 16 + 27 + 16 = 59 characters.
  EXPECT_TRUE(Has(text, std::string(59, '+') + "\n"));
  FREE(ppr.priors_filename);
  FREE(ppr.enrollment_models_filename);
  // Without "rec.PPR" configuration stops there, PPR off.
  auto partial = mivra_test::MakeConfig({{"rec.GenConfidence", "TRUE"}});
  PPR off;
  OutputCapture warned;
  EXPECT_EQ(PprConfigure(&off, partial.get()), 1);
  EXPECT_TRUE(Has(Messages(warned), "Could not get value for rec.PPR.  Status = "));
  EXPECT_EQ(off.ppr_flag, 0);
}

// ---- Decodes over a scripted scorer: models "sil", "a", "b" whose distributions name their phone.

std::string CiModels(const std::vector<std::string> &names) {
  std::string text = "PhoneticModels " + std::to_string(names.size()) + "\n";
  int d = 0;
  for (const std::string &name : names) {
    text += name + " 3 5  " + std::to_string(d) + " " + std::to_string(d + 1) + " " + std::to_string(d + 2) +
            "  0 0 1 1 2  0 1 1 2 2  -1024 -1024 -1024 -1024 -1024  -1024\n";
    d += 3;
  }
  return text;
}

// Uses the word as its own model name, so the words of a result show directly which phones the
// search went through.
w::Node CiWord(const std::string &word, std::vector<w::Successor> succs) {
  w::Node n = Word(word, std::move(succs));
  n.model = word;
  return n;
}

// Two paths lead from the null start to the null end, "sil a sil" and "sil b sil". They differ in
// one node and all arcs have weight 0, so the scripted scores decide between them.
w::Array SilAbSil() {
  w::Array a;
  a.name = "top";
  a.initial = 0;
  a.final = 5;
  a.nodes = {Null({{1, 0}}), CiWord("sil", {{2, 0}, {3, 0}}), CiWord("a", {{4, 0}}), CiWord("b", {{4, 0}}),
             CiWord("sil", {{5, 0}}), Null({}, w::kNetworkEnd)};
  return a;
}

struct DecodeRun {
  std::string words;
  std::int32_t score = 0;
  std::vector<int> active;
  std::string trace;
};

class PprDecode : public ::testing::Test {
 protected:
  // Adds the priors file to each decoder, also to those without PPR, so that compared decoders
  // differ only in the settings the test passes. Returns false when the decoder can't be built;
  // its err then goes into the assertion message.
  bool Build(Decoder &d, mivra_test::ConfigRecords extra) {
    priors_ = dir_.Write("priors.txt", "sil 0.4 w -1024 -1024 -1024 -1024 -1024 -1024 0\n"
                                       "a 0.3 w -1024 -1024 -1024 -1024 -1024 -1024 7\n"
                                       "b 0.3 w -1024 -1024 -1024 -1024 -1024 -1024 7\n");
    extra.push_back({"rec.pass1.gp.ppr_priors_file", priors_.c_str()});
    extra.push_back({"rec.pass1.bt.Phones", "TRUE"});
    std::vector<std::string> names = {"sil", "a", "b"}, dists;
    for (const auto &n : names)
      for (int s = 0; s < 3; ++s) dists.push_back(n + "-" + std::to_string(s));
    if (!d.BuildWithModels(SilAbSil(), CiModels(names), names, dists, extra)) return false;
    d.script.fallback = -1000;
    for (int f = 0; f < 50; ++f)
      for (int s = 0; s < 3; ++s) {
        const std::string k = std::to_string(s);
        // Frames 10 to 29 are the word: "a" leads "b" by 40 and "sil" by 380. In the other frames
        // "sil" leads both by 300. The best path is therefore "sil a sil".
        const bool word = f >= 10 && f < 30;
        d.script.Set("sil-" + k, f, word ? -400 : 0);
        d.script.Set("a-" + k, f, word ? -20 : -300);
        d.script.Set("b-" + k, f, word ? -60 : -300);
      }
    return true;
  }
  // Steps through the odd frames 1, 3, ... 49 and notes the size of the active list after each, 25
  // counts in a full run. If a start or step fails, the run returned has no words and a score of
  // 0.
  DecodeRun Decode(Decoder &d, int frames = 50) {
    DecodeRun run;
    if (!d.Start()) return run;
    for (int t = 1; t < frames; t += 2) {
      if (!d.Step(t)) return run;
      run.active.push_back(d.gp->real_list->count);
    }
    run.words = d.Finish();
    run.score = d.final_score;
    run.trace = d.trace;
    return run;
  }
  TempDir dir_;
  std::string priors_;
};

// Pruning is asked for by its switches and with a threshold of 0.5, high enough to drop most
// phones. Equal active counts and traces therefore show that "rec.PPR" alone being FALSE keeps it
// from acting.
TEST_F(PprDecode, ConfidenceWithoutPruningDecodesAsWithoutPpr) {
  Decoder plain, confident;
  ASSERT_TRUE(Build(plain, {})) << plain.err;
  ASSERT_TRUE(Build(confident, {{"rec.GenConfidence", "TRUE"}, {"rec.PPR", "FALSE"},
                                {"rec.pass1.gp.ppr_startup_pruning", "TRUE"},
                                {"rec.pass1.gp.ppr_standard_pruning", "TRUE"},
                                {"rec.pass1.gp.ppr_startup_pruning_threshold", "0.5"},
                                {"rec.pass1.gp.ppr_standard_pruning_threshold", "0.5"}}))
      << confident.err;
  EXPECT_EQ(plain.gp->ppr, nullptr);
  ASSERT_NE(confident.gp->ppr, nullptr);
  const DecodeRun a = Decode(plain), b = Decode(confident);
  EXPECT_EQ(a.words, "sil a sil");
  EXPECT_EQ(b.words, a.words);
  EXPECT_EQ(b.score, a.score);
  EXPECT_EQ(b.active, a.active);
  EXPECT_EQ(b.trace, a.trace);
  // The posteriors were computed all the same: the frames' normalisers are in the records.
  int value = 0;
  // Frame 21 lies within the scripted word, where the best score is -20.
  ASSERT_EQ(GpGetFrameLogProb(confident.gp, 21, &value), 0);
  EXPECT_LT(value, 0);
  EXPECT_GT(value, -100);
}

// Inside the word "b" is 40 below "a", which leaves it a posterior near 0.016, still above 0.01.
// What goes there is "sil", and outside the word "a" and "b". The answer has to survive while
// fewer nodes stay active.
TEST_F(PprDecode, PruningDropsImprobablePhonesAndKeepsTheAnswer) {
  Decoder plain, pruned;
  ASSERT_TRUE(Build(plain, {})) << plain.err;
  // A look-ahead of three frames lets a phone be entered in the frame before it wins.
  ASSERT_TRUE(Build(pruned, {{"rec.GenConfidence", "FALSE"}, {"rec.PPR", "TRUE"},
                             {"rec.pass1.gp.ppr_window_size", "3"},
                             {"rec.pass1.gp.ppr_startup_pruning", "TRUE"},
                             {"rec.pass1.gp.ppr_standard_pruning", "TRUE"},
                             {"rec.pass1.gp.ppr_startup_pruning_threshold", "0.01"},
                             {"rec.pass1.gp.ppr_standard_pruning_threshold", "0.01"}}))
      << pruned.err;
  const DecodeRun a = Decode(plain), b = Decode(pruned);
  EXPECT_EQ(b.words, a.words);
  int sum_a = 0, sum_b = 0;
  for (int n : a.active) sum_a += n;
  for (int n : b.active) sum_b += n;
  // Also catches two decodes that both failed: their words would be equal and empty, but so would
  // their sums, 0 and 0.
  EXPECT_LT(sum_b, sum_a);
}

// With confidence and PPR both on, both tests apply although neither pruning switch is set, so the
// switches can't be read as the whole answer; callers have to ask the two Applies functions.
TEST_F(PprDecode, BothTestsApplyWithConfidenceAndPprAndNoSwitch) {
  Decoder d;
  ASSERT_TRUE(Build(d, {{"rec.GenConfidence", "TRUE"}, {"rec.PPR", "TRUE"}})) << d.err;
  auto *ppr = static_cast<PPR *>(d.gp->ppr);
  ASSERT_NE(ppr, nullptr);
  EXPECT_EQ(ppr->startup_pruning, 0);
  EXPECT_EQ(ppr->standard_pruning, 0);
  ASSERT_TRUE(d.Start());
  EXPECT_EQ(PprEntryPruningApplies(ppr, 0), 0) << "no test before frame 1";
  EXPECT_EQ(PprEntryPruningApplies(ppr, 3), 1);
  EXPECT_EQ(PprStandardPruningApplies(ppr, 3), 1);
  EXPECT_EQ(PprStandardPruningApplies(ppr, kPprFrames - 2), 0) << "no work beyond the tables";
  // With PPR switched off at run time nothing applies, and the adjustment counts the unused phone.
  OutputCapture capture;
  EXPECT_EQ(PprSetIntParameter(d.gp, "rec.PPR", 0), 0);
  EXPECT_TRUE(Has(Messages(capture), "Setting total_adjustment_for_confidence to -1000"));
  EXPECT_EQ(PprEntryPruningApplies(ppr, 5), 0);
  int value = -1;
  EXPECT_EQ(PprGetIntParameter(d.gp, "rec.PPR", &value), 0);
  EXPECT_EQ(value, 0);
  float threshold = 0;
  EXPECT_EQ(PprSetFloatParameter(d.gp, "rec.pass1.gp.ppr_standard_pruning_threshold", 0.25f), 0);
  EXPECT_EQ(PprGetFloatParameter(d.gp, "rec.pass1.gp.ppr_standard_pruning_threshold", &threshold), 0);
  EXPECT_FLOAT_EQ(threshold, 0.25f);
  EXPECT_NE(PprSetIntParameter(d.gp, "rec.pass1.gp.ppr_window_increment", 0), 0) << "refused by the table's range";
  // A refused value must leave the old setting in place.
  EXPECT_EQ(ppr->window_increment, 1);
}

TEST_F(PprDecode, WithoutPprObjectParametersAreIrrelevant) {
  Decoder d;
  ASSERT_TRUE(Build(d, {})) << d.err;
  int value = -1;
  EXPECT_EQ(PprGetIntParameter(d.gp, "rec.PPR", &value), VOXIRA_IRRELEVANT_PARAMETER);
  // The getter writes 0 even when it reports the parameter as irrelevant, so a caller that ignores
  // the status doesn't read its own old value.
  EXPECT_EQ(value, 0);
  EXPECT_EQ(PprSetIntParameter(d.gp, "rec.pass1.gp.ppr_window_size", 3), VOXIRA_IRRELEVANT_PARAMETER);
}

// ---- Frame and window posteriors.

class Posteriors : public PprDecode {
 protected:
  // Builds a decoder and obtains the scratch the posteriors are written to, without starting a
  // decode; the tests then call the posterior functions directly. The PPR returned belongs to the
  // decoder, so it is valid as long as `d` is.
  PPR *Make(Decoder &d, mivra_test::ConfigRecords extra) {
    extra.push_back({"rec.PPR", "TRUE"});
    extra.push_back({"rec.GenConfidence", "FALSE"});
    if (!Build(d, extra)) return nullptr;
    auto *ppr = static_cast<PPR *>(d.gp->ppr);
    if (ppr == nullptr || PprGetResource(ppr) != 0) return nullptr;
    return ppr;
  }
  // Overwrites the scores Build scripted for one frame. It has an effect only before the frame's
  // posteriors are computed, which the window test makes use of.
  void SetFrame(Decoder &d, int f, int sil, int a, int b) {
    for (int s = 0; s < 3; ++s) {
      const std::string k = std::to_string(s);
      d.script.Set("sil-" + k, f, sil - s);  // the best state is state 0
      d.script.Set("a-" + k, f, a - 2 * s);
      d.script.Set("b-" + k, f, b - 3 * s);
    }
  }
};

TEST_F(Posteriors, EqualPriorsTenApart) {
  Decoder d;
  PPR *ppr = Make(d, {});
  ASSERT_NE(ppr, nullptr) << d.err;
  // "sil" far below, "a" and "b" of equal priors at -100 and -110.
  SetFrame(d, 1, -100000, -100, -110);
  PprComputeFramePosteriors(ppr, ppr->scorer, 1);
  const float pa = ppr->scratch->Posterior(1, 1), pb = ppr->scratch->Posterior(1, 2);
  // A score unit counts as 1024 steps of base 1.0001, so a lead of 10 is a ratio of 1.0001^10240,
  // about 2.784. With equal priors "a" gets 2.784 / 3.784 = 0.7357 and "b" 1 / 3.784 = 0.2643.
  EXPECT_NEAR(pa, 0.7357, 1e-3);
  EXPECT_NEAR(pb, 0.2643, 1e-3);
  EXPECT_NEAR(pa + pb + ppr->scratch->Posterior(1, 0), 1.0, 1e-6);
}

TEST_F(Posteriors, WindowsAverageOrTakeTheMaximum) {
  for (int average : {0, 1}) {
    SCOPED_TRACE(average);
    Decoder d;
    PPR *ppr = Make(d, {{"rec.pass1.gp.ppr_window_size", "3"},
                        {"rec.pass1.gp.ppr_average_frames", average ? "TRUE" : "FALSE"}});
    ASSERT_NE(ppr, nullptr) << d.err;
    SetFrame(d, 1, -150, -100, -110);
    SetFrame(d, 2, -150, -120, -100);
    SetFrame(d, 3, -100, -130, -140);
    PprSetupFrames(ppr, ppr->scorer, 1);
    EXPECT_EQ(ppr->last_frame_computed, 3);
    for (int p = 0; p < 3; ++p) {
      float sum = 0, best = 0;
      for (int f = 1; f <= 3; ++f) sum += ppr->scratch->Posterior(f, p), best = std::max(best, ppr->scratch->Posterior(f, p));
      EXPECT_FLOAT_EQ(ppr->scratch->window_posteriors[p], average ? sum / 3 : best) << p;
    }
    // The next window reuses frames 2 and 3 and computes only frame 4.
    SetFrame(d, 2, 0, 0, 0);
    SetFrame(d, 4, -100, -100, -100);
    const float frame2 = ppr->scratch->Posterior(2, 0);
    PprSetupFrames(ppr, ppr->scorer, 2);
    EXPECT_EQ(ppr->last_frame_computed, 4);
    EXPECT_FLOAT_EQ(ppr->scratch->Posterior(2, 0), frame2);
  }
}

TEST_F(Posteriors, WindowOfOneIsTheFrameItself) {
  Decoder d;
  PPR *ppr = Make(d, {});
  ASSERT_NE(ppr, nullptr) << d.err;
  SetFrame(d, 5, -120, -100, -105);
  PprSetupFrames(ppr, ppr->scorer, 5);
  for (int p = 0; p < 3; ++p) EXPECT_FLOAT_EQ(ppr->scratch->window_posteriors[p], ppr->scratch->Posterior(5, p));
  // A candidate of a phone whose window posterior is below the threshold is pruned: "sil" has
  // about 0.1 here, "a" about 0.56.
  ppr->startup_prune_threshold = 0.2f;
  ppr->standard_prune_threshold = 0.2f;
  // Prior times likelihood, relative to "a": "sil" 0.4 * 0.129 = 0.052, "a" 0.3, "b" 0.3 * 0.599 =
  // 0.180. The sum is 0.531, which gives 0.097 for "sil" and 0.56 for "a", on either side of the
  // threshold of 0.2.
  EXPECT_NEAR(ppr->scratch->window_posteriors[0], 0.097, 0.01);
  NODE node{};
  node.engine_word = 0;
  EXPECT_EQ(PprEntryPrune(ppr, &node, 5, 0), 1);
  EXPECT_EQ(PprEntryPrune(ppr, &node, 7, 0), 0) << "not the frame set up";
  node.engine_word = -1;
  EXPECT_EQ(PprEntryPrune(ppr, &node, 5, 0), 0) << "a node without phone is kept";
  node.engine_word = 1;
  EXPECT_EQ(PprStandardPrune(ppr, &node, 5, 0), 0);
  node.engine_word = 0;
  // Set by hand: PprInitializeNodeArray would give a null node -1. It shows that the entry test
  // looks at the null flag while the standard test goes by the phone.
  node.flags = NODE_NULL;
  EXPECT_EQ(PprEntryPrune(ppr, &node, 5, 0), 0) << "null nodes are never pruned on entry";
  EXPECT_EQ(PprStandardPrune(ppr, &node, 5, 0), 1);
}

TEST_F(Posteriors, ScoresFarBelowDoNotOverflow) {
  Decoder d;
  PPR *ppr = Make(d, {});
  ASSERT_NE(ppr, nullptr) << d.err;
  // Multiplied by 1024, both low scores go below the 32-bit range: -3000000 already becomes about
  // -3.07e9. A wrapped product could turn the worst phone into the best.
  SetFrame(d, 1, -2100000000, -100, -3000000);
  PprComputeFramePosteriors(ppr, ppr->scorer, 1);
  EXPECT_NEAR(ppr->scratch->Posterior(1, 1), 1.0, 1e-6);
  EXPECT_EQ(ppr->scratch->Posterior(1, 0), 0.0f);
}

TEST_F(Posteriors, ScratchIsPooledAndReplacedWhenTooSmall) {
  Decoder d;
  PPR *ppr = Make(d, {});
  ASSERT_NE(ppr, nullptr) << d.err;
  PPRScratch *first = ppr->scratch;
  EXPECT_EQ(first->level, 1);
  EXPECT_EQ(PprFreeResource(ppr), 0);
  EXPECT_EQ(ppr->scratch, nullptr);
  ASSERT_EQ(PprGetResource(ppr), 0);
  EXPECT_EQ(ppr->scratch, first) << "the pooled object is reused";
  PprFreeResource(ppr);
  // Raises the level needed above that of the pooled scratch, so the next request can't be met by
  // it. `first` is not used from here on.
  ppr->gen_phone_probability = 1;  // the default method needs level 2
  ASSERT_EQ(PprGetResource(ppr), 0);
  EXPECT_EQ(ppr->scratch->level, 2);
  EXPECT_NE(ppr->scratch->best_state, nullptr);
  // Puts back the value configured by Make before the decoder is destroyed.
  ppr->gen_phone_probability = 0;
}

}  // namespace
