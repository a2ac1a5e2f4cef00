/*
 * Prepares a clash or consistency test and collects the frame scores it needs. Setting prons
 * parses them into model numbers, gives the tested models columns in a score table, changes the
 * host's reject weight and leaves the state at 2. The next EnrollmentInitSentence turns 2 into 1
 * for the tested utterance, and the one after it restores the weight and goes to 0. In between,
 * EnrollmentFrameScores writes scores into the table through the lookup from model to column. All
 * of this lives in one EnrollmentTestState per backtrace, made on the first set call and kept
 * until EnrollmentFree.
 */
#include "recognizer/backtrace/enrollment.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "recognizer/backtrace/backtrace_host.h"
#include "recognizer/backtrace/backtrace_record.h"
#include "utilities/memory.h"
#include "utilities/messages.h"

namespace {

constexpr const char *kPrefix = "CCTest";
constexpr int kInitialRows = 500;
constexpr int kRowStep = 500;

// The texts that differ between the two kinds of pron, so that SetProns and ParsePron can serve
// both.
struct PronKind {
  const char *function;
  const char *what;      // "consistency" or "clash"
  const char *too_long;  // the message of a pron that reaches its room
};
constexpr PronKind kConsistency = {"SetConsistencyProns", "consistency",
                                   "Pronunciation string too long for C+C tests\n"};
constexpr PronKind kClash = {"SetClashProns", "clash", "Pronunciation string too long for clash tests\n"};

int EnrollCount(const BACKTRACE *bt) {
  if (bt->enroll_count < 0) return 0;
  return bt->enroll_count < kEnrollMaxModels ? bt->enroll_count : kEnrollMaxModels;
}

EnrollmentTestState *MakeState(BACKTRACE *bt) {
  if (bt->enroll_state != nullptr) return bt->enroll_state;
  // The state holds vectors, so the raw block needs placement new, and EnrollmentFree has to run
  // the destructor by hand before giving back the same size under the same account.
  void *block = CALLOC(1, sizeof(EnrollmentTestState), ENROLLMENT_ACCOUNT);
  if (block == nullptr) return nullptr;
  auto *state = new (block) EnrollmentTestState();
  state->lookup.assign(static_cast<std::size_t>(EnrollCount(bt)), -1);
  state->prob.assign(kInitialRows, std::vector<int>(static_cast<std::size_t>(state->row_columns), kEnrollNotScored));
  // Read here, before StartTest puts the tests' own weight in place; EnrollmentInitSentence hands
  // this value back after the tested utterance.
  state->saved_reject_weight = bt->host != nullptr ? bt->host->RejectWeight() : 0;
  bt->enroll_state = state;
  return state;
}

// "gpm%d" at text: the number after "gpm", white space and a sign allowed before the digits as
// the pattern allows. False when no number follows or it leaves the int range.
bool ScanGpm(const char *text, long long *number) {
  const char *p = text + 3;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  const char *digits = p;
  if (*digits == '+' || *digits == '-') ++digits;
  if (!std::isdigit(static_cast<unsigned char>(*digits))) return false;
  // strtoll reports an overflow only through errno and leaves it alone otherwise, so an old ERANGE
  // would make a good number look out of range.
  errno = 0;
  char *end = nullptr;
  const long long value = std::strtoll(p, &end, 10);
  if (errno == ERANGE || value < INT_MIN || value > INT_MAX) return false;
  *number = value;
  return true;
}

// Reads every "gpm" in the text and keeps its number less the enroll offset: with an offset of
// 100, "gpm103 gpm105" gives {3, 5}. A bad model is reported and skipped while the rest of the
// pron is still read. Null text gives an empty pron, which the end of the sentence scores as
// kEnrollEmptyPron.
std::vector<int> ParsePron(const BACKTRACE *bt, const char *text, const PronKind &kind) {
  std::vector<int> pron;
  if (text == nullptr) return pron;
  for (const char *p = std::strstr(text, "gpm"); p != nullptr; p = std::strstr(p + 3, "gpm")) {
    long long number = 0;
    if (!ScanGpm(p, &number)) {
      report_nonfatal_error(kind.function, "ERROR: Non-gpm model found in %s pron\n", kind.what);
      continue;
    }
    // Subtracted as long long, since an int number less an int offset can leave the int range.
    const long long model = number - bt->enroll_offset;
    // A number below the offset would index before the lookup table.
    if (model < 0) {
      report_nonfatal_error(kind.function, "ERROR: gpm%lld is below the enroll offset %d in %s pron\n", number,
                            bt->enroll_offset, kind.what);
      continue;
    }
    if (model >= kEnrollMaxModels) {
      report_nonfatal_error(kind.function, "ERROR: gpm%lld is beyond the %d models of the tests in %s pron\n", number,
                            kEnrollMaxModels, kind.what);
      continue;
    }
    // One place of the room is kept for an end mark, so 99 models fit. A 100th empties the whole
    // pron instead of cutting it short, as a shortened pron would be aligned as if it were a
    // different word.
    if (static_cast<int>(pron.size()) + 1 >= kEnrollPronRoom) {
      report_nonfatal_error(kind.function, "%s", kind.too_long);
      pron.clear();
      return pron;
    }
    pron.push_back(static_cast<int>(model));
  }
  return pron;
}

// Gives a model the next free column on its first use and leaves it alone on later ones. The
// models 7, 3, 7 therefore take column 0 for 7 and column 1 for 3.
void UseModel(EnrollmentTestState *s, int model) {
  if (model >= static_cast<int>(s->lookup.size())) {
    s->lookup.resize(static_cast<std::size_t>(model) + 1, -1);
    report_info(kPrefix, "Resized lookup table to %d models\n", model + 1);
  }
  // The reference is taken after the resize, which may move the vector's storage.
  int &column = s->lookup[static_cast<std::size_t>(model)];
  if (column < 0) column = s->columns++;
}

// Rebuilds the column numbering from both pron lists and resets the results. It runs after each
// set call, so when both kinds are set for one utterance the second call numbers the models of
// both.
void StartTest(BACKTRACE *bt, EnrollmentTestState *s) {
  // With bit 0 set, EnrollmentEndSentence also aligns the recognised sequence itself. Its models
  // are not known yet, so each model up to the enroll count gets the column of its own number.
  if ((bt->cc_test_version & 1) != 0) {
    const int count = EnrollCount(bt);
    s->lookup.assign(static_cast<std::size_t>(count), -1);
    for (int m = 0; m < count; ++m) s->lookup[static_cast<std::size_t>(m)] = m;
    s->columns = count;
  } else {
    std::fill(s->lookup.begin(), s->lookup.end(), -1);
    s->columns = 0;
    for (const auto &pron : s->consistency_prons)
      for (int m : pron) UseModel(s, m);
    for (const auto &pron : s->clash_prons)
      for (int m : pron) UseModel(s, m);
  }
  // Existing rows are widened together and row_columns is the width of rows added later, so a
  // column that is in use exists in every row. 150 columns, for example, make rows of 151.
  if (s->columns > s->row_columns) {
    s->row_columns = s->columns + 1;
    for (auto &row : s->prob) row.resize(static_cast<std::size_t>(s->row_columns), kEnrollNotScored);
    report_info(kPrefix, "Resized prob table to %d models\n", s->row_columns);
  }
  // Only row 0 is reset here. Later rows may still hold an earlier utterance's scores; with
  // last_frame at 0 they count as not scored until EnrollmentFrameScores clears them on the way to
  // a new frame.
  for (int c = 0; c < s->columns; ++c) s->prob[0][static_cast<std::size_t>(c)] = kEnrollRowZero;
  s->last_frame = 0;
  s->best_clash = -1;
  s->clashed = 0;
  s->consistency_status = 0;
  if (bt->host != nullptr) {
    bt->host->SetRejectWeight(kEnrollRejectWeight);
    bt->host->RecordFrameScores(true);
  }
  s->state = 2;
}

int SetProns(BACKTRACE *bt, const char *const *prons, int count, bool consistency) {
  const PronKind &kind = consistency ? kConsistency : kClash;
  if (bt == nullptr) {
    report_nonfatal_error(kind.function, "NULL backtrace supplied!\n");
    return 0;
  }
  if (count < 0 || (count > 0 && prons == nullptr)) {
    report_nonfatal_error(kind.function, "bad pron list (%d prons)\n", count);
    return 0;
  }
  // The state is made before the prons are parsed and outlives the test, so later calls reuse its
  // tables.
  EnrollmentTestState *s = MakeState(bt);
  if (s == nullptr) {
    report_nonfatal_error(kind.function, "Failed to allocate the enrollment state.\n");
    return 0;
  }
  // consistency_status has 32 bits, one per pron, so a pron beyond the 32nd would have no bit to
  // report in.
  if (consistency && count > kEnrollMaxConsistencyProns) {
    report_info(kPrefix, "Too many consistency prons passed Only using first %d\n", kEnrollMaxConsistencyProns);
    count = kEnrollMaxConsistencyProns;
  }
  report_info(kPrefix, consistency ? "Setting %d prons to consistency test against\n"
                                   : "Setting %d prons to clash against\n",
              count);
  // Prons of the other kind belong to an earlier test unless both are set for this one.
  if (s->state != 2) {
    if (consistency) {
      s->clash_prons.clear();
      s->clash_scores.clear();
    } else {
      s->consistency_prons.clear();
      s->consistency_scores.clear();
    }
  }
  auto &list = consistency ? s->consistency_prons : s->clash_prons;
  list.clear();
  // A pron that parses to nothing still takes its place in the list, which keeps the status bits
  // and the clash index in step with the caller's array.
  for (int i = 0; i < count; ++i) list.push_back(ParsePron(bt, prons[i], kind));
  (consistency ? s->consistency_scores : s->clash_scores).assign(list.size(), kEnrollNotScored);
  StartTest(bt, s);
  return 1;
}

}  // namespace

int SetConsistencyProns(BACKTRACE *bt, const char *const *prons, int count) { return SetProns(bt, prons, count, true); }

int SetClashProns(BACKTRACE *bt, const char *const *prons, int count) { return SetProns(bt, prons, count, false); }

int BacktraceGetConsistencyStatus(BACKTRACE *bt, int *status) {
  *status = bt != nullptr && bt->enroll_state != nullptr ? static_cast<int>(bt->enroll_state->consistency_status) : 0;
  return 1;
}

int BacktraceGetClashStatus(BACKTRACE *bt, int *index) {
  *index = bt != nullptr && bt->enroll_state != nullptr ? bt->enroll_state->best_clash : -1;
  return 1;
}

// Stores two scores of one model, each at its own frame, under the model's column. Models without
// a column, negative frames and calls in state 0 are ignored.
void EnrollmentFrameScores(BACKTRACE *bt, const char *model, int score1, int frame1, int score2, int frame2) {
  EnrollmentTestState *s = bt != nullptr ? bt->enroll_state : nullptr;
  if (s == nullptr || s->state == 0 || s->columns == 0 || model == nullptr || std::strncmp(model, "gp", 2) != 0)
    return;
  // Makes sure that model + 3 is at most the terminating null. The third character itself is not
  // compared, and a name without digits there parses as 0.
  if (std::strlen(model) < 3) return;
  // Compared before subtracting: strtoll clamps a huge number to its extremes, which the offset
  // would overflow.
  const long long parsed = std::strtoll(model + 3, nullptr, 10);
  const long long offset = bt->enroll_offset;
  if (parsed < offset || parsed >= offset + static_cast<long long>(s->lookup.size())) return;
  const long long number = parsed - offset;
  const int column = s->lookup[static_cast<std::size_t>(number)];
  if (column < 0 || frame1 < 0 || frame2 < 0) return;
  // The later frame decides how far the table must reach: frame 1200 takes a table of 500 rows to
  // 1500.
  const int f = frame1 > frame2 ? frame1 : frame2;
  if (f >= static_cast<int>(s->prob.size())) {
    // Grown until the frame fits, not by one step only.
    std::size_t rows = s->prob.size();
    while (static_cast<std::size_t>(f) >= rows) rows += kRowStep;
    s->prob.resize(rows, std::vector<int>(static_cast<std::size_t>(s->row_columns), kEnrollNotScored));
    report_info(kPrefix, "Resized prob table to %d frames\n", static_cast<int>(rows));
  }
  // Each row is cleared once, when the utterance first reaches it. With last_frame at 4, a call
  // for frames 6 and 7 clears rows 5 to 7, then writes 6 and 7, and row 5 stays not scored. A call
  // at or before last_frame clears nothing, which keeps the other models' scores of that frame.
  if (f > s->last_frame) {
    for (int t = s->last_frame + 1; t <= f; ++t)
      std::fill(s->prob[static_cast<std::size_t>(t)].begin(), s->prob[static_cast<std::size_t>(t)].end(),
                kEnrollNotScored);
    s->last_frame = f;
  }
  s->prob[static_cast<std::size_t>(frame1)][static_cast<std::size_t>(column)] = score1;
  s->prob[static_cast<std::size_t>(frame2)][static_cast<std::size_t>(column)] = score2;
}

void EnrollmentInitSentence(BACKTRACE *bt) {
  EnrollmentTestState *s = bt != nullptr ? bt->enroll_state : nullptr;
  if (s == nullptr) return;
  // The utterance starting now is the tested one, so the reject weight and the frame recording set
  // by StartTest stay on.
  if (s->state == 2) {
    s->state = 1;
    return;
  }
  // The test utterance is over: the pass gets its own reject weight back. An idle state leaves
  // the weight alone, so that a weight the host set since is kept.
  if (s->state == 1 && bt->host != nullptr) {
    bt->host->SetRejectWeight(s->saved_reject_weight);
    bt->host->RecordFrameScores(false);
  }
  s->state = 0;
}

void EnrollmentFree(BACKTRACE *bt) {
  if (bt == nullptr || bt->enroll_state == nullptr) return;
  EnrollmentTestState *s = bt->enroll_state;
  s->~EnrollmentTestState();
  FREEAndCheck(s, sizeof(EnrollmentTestState), ENROLLMENT_ACCOUNT);
  bt->enroll_state = nullptr;
}
