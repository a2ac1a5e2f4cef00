// The after-the-fact method over hand-built node arrays and a hand-written bigram model: the
// predecessor choice at word ends, its cache, the endings a frame keeps, and whole decodes.

#include <gtest/gtest.h>

#include <string>

#include "lexicon/networks/symbol_table.h"
#include "recognizer/ngram/lllm.h"
#include "recognizer/search/after_the_fact.h"
#include "support/search_decoder.h"
#include "utilities/qss2_hash.h"

namespace {

using namespace search_test;

// Grammar weight 5; bigram (<s>, w) log10 -0.5 (-11), unigram w -1.0 (-22). Every other pair backs
// off with weight 0 onto the unigram.
const char kModel[] =
    "first line\nnwtoken=5 unk.cnt=1\n\\data\\\n\\data\\\nngram 1=6\nngram 2=3\n\\1-grams:\n"
    "-99 <s> 0\n-1.0 w 0\n-1.0 a 0\n-1.0 b 0\n-1.0 -pau- 0\n-2.0 c 0\n"
    "\\2-grams:\n-0.5 <s> w 0\n-0.2 a b 0\n-0.2 c b 0\n";

// Null, one word, a null final node.
w::Array OneWord(const std::string &name, const std::string &word) {
  w::Array a;
  a.name = name;
  a.initial = 0;
  a.final = 2;
  a.nodes = {Null({{1, 0}}), Word(word, {{2, 0}}), Null({}, w::kNetworkEnd)};
  return a;
}

// One of w, a, b and c.
w::Array AnyWord() {
  w::Array a;
  a.name = "top";
  a.initial = 0;
  a.final = 5;
  a.nodes = {Null({{1, 0}, {2, 0}, {3, 0}, {4, 0}}), Word("w", {{5, 0}}), Word("a", {{5, 0}}), Word("b", {{5, 0}}),
             Word("c", {{5, 0}}), Null({}, w::kNetworkEnd)};
  return a;
}

// "a", a pause, then "b".
w::Array APauseB() {
  w::Array a;
  a.name = "top";
  a.initial = 0;
  a.final = 4;
  a.nodes = {Null({{1, 0}}), Word("a", {{2, 0}}), Word("-pau-", {{3, 0}}), Word("b", {{4, 0}}),
             Null({}, w::kNetworkEnd)};
  return a;
}

class AfterTheFact : public ::testing::Test {
 protected:
  void SetUp() override {
    set_message_level(3);
    GpSetMethodInstaller("after-the-fact", GpInitializeMethodAtf);
  }

  bool Build(Decoder &d, const w::Array &array, const std::vector<std::string> &words, const char *method,
             const std::string &model = kModel, const char *trigrams = "0") {
    lm_ = d.dir.Write("model.lm", model);
    return d.Build(array, words,
                   {{"rec.pass1.gp.Method", method},
                    {"rec.pass1.gp.LM", lm_.c_str()},
                    {"rec.pass1.gp.LMUseTrigrams", trigrams},
                    {"rec.GrammarWeight", "5"}});
  }
  static ATF_CONTROL *Control(Decoder &d) { return static_cast<ATF_CONTROL *>(d.gp->atf_control); }
  static int Symbol(Decoder &d, const char *word) { return get_symbol(d.gp->word_symbols, word); }
  static BacktraceTag *FakeTag(int i) {
    static char tags[16];
    return reinterpret_cast<BacktraceTag *>(&tags[i]);
  }

  std::string lm_;
};

TEST_F(AfterTheFact, AWordBegunAtFrameZeroFollowsTheSentenceStart) {
  Decoder d;
  ASSERT_TRUE(Build(d, OneWord("top", "w"), {"w"}, "after-the-fact")) << d.err;
  EXPECT_STREQ(d.gp->method->name, "after-the-fact");
  ASSERT_TRUE(d.Start());
  BacktraceTag *tag = nullptr;
  int lm = 0;
  ASSERT_EQ(get_best_pred(d.gp, d.bt, d.gp->word_symbols, 5.0f, Symbol(d, "w"), 0, &tag, &lm), 1);
  EXPECT_EQ(tag, get_backtrace_initial_tag(d.bt));
  // trunc(-11 x 5) + 0 - (-22 x 5) - 0.
  EXPECT_EQ(lm, 55);
  EXPECT_EQ(atf_word_before_tag(Control(d), d.bt, tag), Symbol(d, "<s>"));
}

// The same utterance through the fast method and through this one: the only word began at frame
// 0, so its path gains the language-model score 55 once.
TEST_F(AfterTheFact, DecodeAddsTheLanguageModelScoreAtTheWordEnd) {
  std::int32_t scores[2] = {0, 0};
  const char *methods[2] = {"fast", "after-the-fact"};
  for (int m = 0; m < 2; ++m) {
    Decoder d;
    ASSERT_TRUE(Build(d, OneWord("top", "w"), {"w"}, methods[m])) << d.err;
    d.script.fallback = -1000;
    d.Score("w", 0, 30, -10);
    EXPECT_EQ(d.Decode(30), "w");
    scores[m] = d.final_score;
  }
  EXPECT_EQ(scores[1] - scores[0], 55);
}

TEST_F(AfterTheFact, EqualTotalsTakeTheEndingRecordedFirst) {
  Decoder d;
  ASSERT_TRUE(Build(d, AnyWord(), {"w", "a", "b", "c"}, "after-the-fact")) << d.err;
  ASSERT_TRUE(d.Start());
  ATF_CONTROL *c = Control(d);
  SYMBOL_TABLE *words = d.gp->word_symbols;
  // a and b back off onto the unigram of w alike; c's bigram to b is (c, b) -0.2 (-4), a's too.
  ASSERT_EQ(record_ending(c, words, Symbol(d, "a"), FakeTag(1), -100, 10), 1);
  ASSERT_EQ(record_ending(c, words, Symbol(d, "c"), FakeTag(2), -100, 10), 1);
  ASSERT_EQ(record_ending(c, words, Symbol(d, "b"), FakeTag(3), -101, 10), 1);
  BacktraceTag *tag = nullptr;
  int lm = 0;
  ASSERT_EQ(get_best_pred(d.gp, d.bt, words, 5.0f, Symbol(d, "w"), 10, &tag, &lm), 1);
  EXPECT_EQ(tag, FakeTag(1));
  // -110 - 100 - (-110) - (-100).
  EXPECT_EQ(lm, 0);
  ASSERT_EQ(get_best_pred(d.gp, d.bt, words, 5.0f, Symbol(d, "b"), 10, &tag, &lm), 1);
  EXPECT_EQ(tag, FakeTag(1));
  // trunc(-4 x 5) - 100 - (-22 x 5) + 100.
  EXPECT_EQ(lm, 90);
}

TEST_F(AfterTheFact, ASecondLookupIsAnsweredFromTheCache) {
  Decoder d;
  ASSERT_TRUE(Build(d, AnyWord(), {"w", "a", "b", "c"}, "after-the-fact")) << d.err;
  ASSERT_TRUE(d.Start());
  ATF_CONTROL *c = Control(d);
  SYMBOL_TABLE *words = d.gp->word_symbols;
  const int w = Symbol(d, "w");
  ASSERT_EQ(record_ending(c, words, Symbol(d, "a"), FakeTag(1), -100, 12), 1);
  BacktraceTag *tag = nullptr;
  int lm = 0;
  ASSERT_EQ(get_best_pred(d.gp, d.bt, words, 5.0f, w, 12, &tag, &lm), 1);
  EXPECT_EQ(tag, FakeTag(1));
  // A better ending of the same frame, added since.
  ASSERT_EQ(record_ending(c, words, Symbol(d, "b"), FakeTag(2), -50, 12), 1);
  int again = 0;
  ASSERT_EQ(get_best_pred(d.gp, d.bt, words, 5.0f, w, 12, &tag, &again), 1);
  EXPECT_EQ(tag, FakeTag(1));
  EXPECT_EQ(again, lm);
  // Without the cache it would have won.
  clear_qss2_hash(c->cache);
  ASSERT_EQ(get_best_pred(d.gp, d.bt, words, 5.0f, w, 12, &tag, &again), 1);
  EXPECT_EQ(tag, FakeTag(2));
}

TEST_F(AfterTheFact, PausesAndSentenceMarksAddNoEnding) {
  Decoder d;
  ASSERT_TRUE(Build(d, OneWord("top", "w"), {"w"}, "after-the-fact")) << d.err;
  ASSERT_TRUE(d.Start());
  ATF_CONTROL *c = Control(d);
  SYMBOL_TABLE *words = d.gp->word_symbols;
  EXPECT_EQ(c->count[0], 1);  // "<s>" at frame 0
  for (const char *name : {"-pau-", "x-pau", "<s>", "</s>"}) {
    ASSERT_EQ(record_ending(c, words, add_symbol(words, name), FakeTag(1), 0, 7), 1) << name;
    EXPECT_EQ(c->count[7], 0) << name;
  }
  // Names that only look like pauses are words.
  for (const char *name : {"pau", "-pa"}) {
    ASSERT_EQ(record_ending(c, words, add_symbol(words, name), FakeTag(1), 0, 7), 1) << name;
  }
  EXPECT_EQ(c->count[7], 2);
  BacktraceTag *tag = nullptr;
  int lm = 0;
  mivra_test::OutputCapture capture;
  EXPECT_EQ(get_best_pred(d.gp, d.bt, words, 5.0f, Symbol(d, "w"), 9, &tag, &lm), 0);
  EXPECT_EQ(record_ending(c, words, Symbol(d, "w"), FakeTag(1), 0, 5000), 0);
  EXPECT_EQ(get_best_pred(d.gp, d.bt, words, 5.0f, 50001, 3, &tag, &lm), 0);
  capture.Stop();
  EXPECT_EQ(capture.ErrLines(), (std::vector<std::string>{
                                    "NON-FATAL ERROR: get_best_pred: No endings for frame 9",
                                    "NON-FATAL ERROR: record_ending: can't handle 5000 frames",
                                    "NON-FATAL ERROR: get_best_pred: word2_sym=50001, frame=3; out of hashtable range"}));
}

// With trigrams the history is the word before the ending's own tag: (a, b, w) is stored, so an
// ending of b whose path came through a scores the trigram, one that came from the start backs off.
TEST_F(AfterTheFact, TrigramsTakeTheWordBeforeTheEnding) {
  const std::string model =
      "first line\nnwtoken=5 unk.cnt=1\n\\data\\\n\\data\\\nngram 1=6\nngram 2=2\nngram 3=1\n\\1-grams:\n"
      "-99 <s> 0\n-1.0 w 0\n-1.0 a 0\n-1.0 b 0\n-1.0 -pau- 0\n-2.0 c 0\n"
      "\\2-grams:\n-0.5 a b -0.3\n-0.5 <s> b 0\n\\3-grams:\n-0.1 a b w\n";
  Decoder d;
  ASSERT_TRUE(Build(d, AnyWord(), {"w", "a", "b", "c"}, "after-the-fact", model, "1")) << d.err;
  ASSERT_TRUE(d.Start());
  ATF_CONTROL *c = Control(d);
  SYMBOL_TABLE *words = d.gp->word_symbols;
  NODE *nodes = d.gp->grammar->nodes;
  BacktraceTag *initial = get_backtrace_initial_tag(d.bt);
  BacktraceTag *a = add_backtrace(d.bt, initial, 5, &nodes[2], 'w', -10, 0, -1);
  BacktraceTag *after_a = add_backtrace(d.bt, a, 10, &nodes[3], 'w', -20, 0, -1);
  BacktraceTag *after_start = add_backtrace(d.bt, initial, 10, &nodes[3], 'w', -20, 0, -1);
  ASSERT_EQ(atf_word_before_tag(c, d.bt, after_a), Symbol(d, "a"));
  ASSERT_EQ(atf_word_before_tag(c, d.bt, after_start), Symbol(d, "<s>"));
  ASSERT_EQ(record_ending(c, words, Symbol(d, "b"), after_start, -20, 10), 1);
  ASSERT_EQ(record_ending(c, words, Symbol(d, "b"), after_a, -20, 10), 1);
  BacktraceTag *tag = nullptr;
  int lm = 0;
  ASSERT_EQ(get_best_pred(d.gp, d.bt, words, 5.0f, Symbol(d, "w"), 10, &tag, &lm), 1);
  // (<s>, b, w): no bigram (b, w) stored, no trigram: bo(b) 0 + uni(w) -22, times 5. (a, b, w):
  // the trigram -0.1 (-2), times 5: -10 - 20 - (-110) - (-20).
  EXPECT_EQ(tag, after_a);
  EXPECT_EQ(lm, 100);
}

// A word after a pause takes its predecessor among the endings at the frame of the last event on
// its path, the word before the pause: b follows a, with the bigram (a, b).
TEST_F(AfterTheFact, AWordAfterAPauseFollowsTheWordBeforeIt) {
  Decoder d;
  ASSERT_TRUE(Build(d, APauseB(), {"a", "-pau-", "b"}, "after-the-fact")) << d.err;
  d.script.fallback = -1000;
  d.Score("a", 0, 20, 0);
  d.Score("-pau-", 20, 40, 0);
  d.Score("b", 40, 60, 0);
  EXPECT_EQ(d.Decode(60), "a b");
  // Endings: "<s>" at 0, then a's and b's; no pause among them.
  ATF_CONTROL *c = Control(d);
  const int pause = Symbol(d, "-pau-");
  int a_endings = 0;
  for (const auto &list : c->endings) {
    for (const AtfEnding &e : list) {
      EXPECT_NE(e.word, pause);
      if (e.word == Symbol(d, "a")) ++a_endings;
    }
  }
  EXPECT_GT(a_endings, 0);
  EXPECT_NE(d.trace.find("w:a:"), std::string::npos) << d.trace;
}

// The symbol map follows the current node array: a word that only a grammar selected after the
// first utterance has is mapped at the start of the utterance that uses it.
TEST_F(AfterTheFact, AWordOfAGrammarSelectedLaterIsMapped) {
  Decoder d;
  d.more_arrays.push_back(OneWord("other", "c"));
  ASSERT_TRUE(Build(d, OneWord("top", "w"), {"w", "c"}, "after-the-fact")) << d.err;
  d.script.fallback = -1000;
  d.Score("w", 0, 30, 0);
  d.Score("c", 0, 30, 0);
  EXPECT_EQ(d.Decode(30), "w");
  ATF_CONTROL *c = Control(d);
  EXPECT_EQ(c->sym_to_lllm[Symbol(d, "c")], 0);
  ASSERT_TRUE(gp_set_grammar(d.gp, "other"));
  EXPECT_EQ(d.Decode(30), "c");
  EXPECT_EQ(c->sym_to_lllm[Symbol(d, "c")], lllm_get_word_index(c->lllm, "c"));
}

// Utterances are limited to 5000 frames: the step that would record an ending at frame 5000
// fails with the message, and nothing breaks.
TEST_F(AfterTheFact, AnUtteranceEndsAtFrame5000) {
  Decoder d;
  ASSERT_TRUE(Build(d, OneWord("top", "w"), {"w"}, "after-the-fact")) << d.err;
  d.script.fallback = -10;
  ASSERT_TRUE(d.Start());
  int t = 1;
  mivra_test::OutputCapture capture;
  while (t < 5100 && d.Step(t)) t += 2;
  capture.Stop();
  EXPECT_EQ(t, 4999);
  EXPECT_NE(capture.err().find("NON-FATAL ERROR: record_ending: can't handle 5000 frames"), std::string::npos)
      << capture.err();
  EXPECT_NE(d.Finish(), "<end failed>");
}

TEST_F(AfterTheFact, ModelFaultsRefuseTheMethodOrTheStart) {
  {
    Decoder d;
    EXPECT_FALSE(Build(d, OneWord("top", "w"), {"w"}, "after-the-fact", "not a model\n"));
    EXPECT_NE(d.err.find("Failed to read LLLM file into LLLM control structure!"), std::string::npos) << d.err;
  }
  {
    // The model lacks the grammar's word.
    Decoder d;
    ASSERT_TRUE(Build(d, OneWord("top", "zz"), {"zz"}, "after-the-fact")) << d.err;
    mivra_test::OutputCapture capture;
    EXPECT_FALSE(GpInitSentence(d.gp, &d.client));
    capture.Stop();
    EXPECT_NE(capture.err().find("lllm has no symbol for word \"zz\""), std::string::npos) << capture.err();
  }
}

}  // namespace
