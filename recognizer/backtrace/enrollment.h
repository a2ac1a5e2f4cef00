#pragma once
// The enrollment clash and consistency tests. A host that enrols a word by voice passes the
// pronunciations of its earlier tokens (consistency prons) and of the words already known (clash
// prons), each a text of generic phone models "gpm<k>". During the next utterance the phone
// processor hands over the frame scores of every model those prons use; at its end each pron is
// aligned over the frames of the recognised model sequence and compared with the utterance's own
// score. The results are a consistency status (a bit per failing consistency pron) and a clash
// status (the best clashing pron, -1 for none).

#include <cstdint>
#include <vector>

struct BACKTRACE;
struct RESULT_LIST;

inline constexpr const char *ENROLLMENT_ACCOUNT = "ENROLLMENT";
inline constexpr int kEnrollMaxConsistencyProns = 32;
inline constexpr int kEnrollPronRoom = 100;  // models of a pron, its end mark included
inline constexpr int kEnrollMaxResultModels = 400;
inline constexpr int kEnrollNotScored = -99999;  // also the score of a failed alignment
inline constexpr int kEnrollRowZero = -99997;
inline constexpr int kEnrollEmptyPron = -999999;
inline constexpr int kEnrollRejectWeight = -200;
// Model numbers (after the offset) at or beyond this are refused and the enroll count is taken
// as at most this: the lookup table and every frame row have an entry per number.
inline constexpr int kEnrollMaxModels = 10000;

struct EnrollmentTestState {
  int state = 0;  // 0 idle, 2 prons just set, 1 testing the current utterance
  std::vector<std::vector<int>> consistency_prons;  // model numbers, after the offset
  std::vector<int> consistency_scores;
  std::uint32_t consistency_status = 0;  // bit i: consistency pron i failed
  std::vector<std::vector<int>> clash_prons;
  std::vector<int> clash_scores;
  int best_clash = -1;
  int clashed = 0;
  std::vector<int> lookup;  // model number -> column, -1 for models not tested
  int columns = 0;          // columns in use
  std::vector<std::vector<int>> prob;  // a row per frame, a score per column
  int last_frame = 0;
  int row_columns = 100;  // columns allocated per row
  int saved_reject_weight = 0;
};

int SetConsistencyProns(BACKTRACE *bt, const char *const *prons, int count);
int SetClashProns(BACKTRACE *bt, const char *const *prons, int count);
// 1 with the status: 0 (consistency) or -1 (clash) without a state.
int BacktraceGetConsistencyStatus(BACKTRACE *bt, int *status);
int BacktraceGetClashStatus(BACKTRACE *bt, int *index);

// The phone processor's frame scores of a model while a test is on.
void EnrollmentFrameScores(BACKTRACE *bt, const char *model, int score1, int frame1, int score2, int frame2);
// Called by backtrace_init_sentence and backtrace_end_sentence.
void EnrollmentInitSentence(BACKTRACE *bt);
void EnrollmentEndSentence(BACKTRACE *bt, RESULT_LIST *list);
void EnrollmentFree(BACKTRACE *bt);

// The models of the recognised sequence, up to `maximum`; 0 when there are none (or too many).
int BtProcessEnrollResult(BACKTRACE *bt, RESULT_LIST *list, int *first_frame, int *last_frame, int *utterance_score,
                          int *pause_score, int *word_weight_total, int *models, int maximum);
// The alignment score of a pron over frames first to last, with norm and reference length for
// the penalties.
int EnrollmentAlignmentScore(const EnrollmentTestState *state, const int *pron, int length, int first, int last,
                             int norm, int reference_length, bool penalties);
