#pragma once
// The decoder behind the recognizer object: the recognizer-level settings, the one pass, the
// state of the current utterance, the 22 callback slots, the lists that receive the sentence
// result and the partial results, and the natural-language interpretation of answers.

#include <cstdint>

struct RecResult;
class ResourcePoolClient;
struct NLResult;
struct PASS;
struct PassEngines;
struct RESULT_LIST;
struct VerificationRequests;
struct VoxiraConfig;
struct WordGrammarInfoList;

inline constexpr int kRecognizerValid = 12131415;
inline constexpr int kRecognizerNumCallbacks = 22;

enum RecognizerState { kRecognizerIdle = 0, kRecognizerStarted = 1, kRecognizerRunning = 2 };

// Called as function(user data, event id, argument).
using RecognizerCallback = void (*)(void *user_data, int event, void *argument);

class NLStaticGrammar;
class NLInterpreter;

struct RECOGNIZER {
  void *owner;  // the recognizer object; not owned
  int state;
  PASS *pass;
  int skip_obs_frames;
  int multi_process;  // kept, not consulted
  int sentence_counter;
  RecognizerCallback callbacks[kRecognizerNumCallbacks];
  void *callback_data[kRecognizerNumCallbacks];
  RESULT_LIST *sentence_result_list;
  RESULT_LIST *partial_result_list;  // null while partial results are off
  RecResult *partial_result;         // passed with event 3; null while partial results are off
  float partial_result_seconds;
  int interpret;
  int confidence_rejection_threshold;
  // Both null unless the package defines NL and interpretation is on; the grammar is the pool's.
  NLStaticGrammar *nl_grammar;
  NLInterpreter *nl_interpreter;
  char *top_grammar;  // the last grammar the grammar processor accepted; null before one
  int valid;
  const PassEngines *engines;  // the table the pass and the result lists were made through
  const VerificationRequests *verification;  // the object's verifier; not owned, null without one
};

RECOGNIZER *RecognizerInitialize(ResourcePoolClient *pool, VoxiraConfig *config, int *status);
void RecognizerFree(RECOGNIZER *recognizer);
int RecognizerIsValid(const RECOGNIZER *recognizer);
void RecognizerSetOwner(RECOGNIZER *recognizer, void *owner);

// State steps: 1 when allowed and taken, else 0.
int RecognizerStateStart(RECOGNIZER *recognizer);
int RecognizerStateProcess(RECOGNIZER *recognizer);
int RecognizerStateEnd(RECOGNIZER *recognizer);
int RecognizerStateAbort(RECOGNIZER *recognizer);

PASS *RecognizerGetPass(const RECOGNIZER *recognizer);
int RecognizerGetSkipObsFrames(const RECOGNIZER *recognizer);
int RecognizerGetSentenceCounter(const RECOGNIZER *recognizer);
int RecognizerIncrementSentenceCounter(RECOGNIZER *recognizer);
RESULT_LIST *RecognizerGetSentenceResultList(const RECOGNIZER *recognizer);
RESULT_LIST *RecognizerGetPartialResultList(const RECOGNIZER *recognizer);
void RecognizerSetPartialResultList(RECOGNIZER *recognizer, RESULT_LIST *list);
RecResult *RecognizerGetPartialRecResult(const RECOGNIZER *recognizer);
// Creates the partial RecResult when there is none; null when it cannot be made.
RecResult *RecognizerNewPartialRecResult(RECOGNIZER *recognizer);
void RecognizerSetInterpret(RECOGNIZER *recognizer, int flag);
int RecognizerPartialResultsOn(const RECOGNIZER *recognizer);
// Switches partial results on (list, result and period (int)(seconds * 100) in the backtrace) or
// off (both freed, no list); 1, or 0 when the list or the result cannot be made.
int RecognizerSetPartialResults(RECOGNIZER *recognizer, int on);
// -1 when the pass does not generate confidence, else "rec.ConfidenceRejectionThreshold".
int RecognizerGetConfidenceRejectionThreshold(const RECOGNIZER *recognizer);

// 1, or 0 for an event of 22 or more.
int RecognizerRegisterCallback(RECOGNIZER *recognizer, int event, RecognizerCallback function, void *user_data);
int RecognizerInvokeCallback(RECOGNIZER *recognizer, int event, void *argument);

// 1 when the grammar processor knows the top-level grammar.
int RecognizerSetGrammar(RECOGNIZER *recognizer, const char *name);
int RecognizerRawSampleQueueReset(RECOGNIZER *recognizer);
int RecognizerRawSampleQueueAddShorts(RECOGNIZER *recognizer, const short *samples, int count);

void RecognizerStartUtterance(RECOGNIZER *recognizer);
int RecognizerProcessAvailableData(RECOGNIZER *recognizer, int budget, int *more);
int RecognizerEndUtterance(RECOGNIZER *recognizer, RecResult *result);

int RecognizerSetWordGrammarOverAllPasses(ResourcePoolClient *pool, RECOGNIZER *recognizer,
                                          WordGrammarInfoList *list, const char *label);
int RecognizerSetClashPronsGrammar(RECOGNIZER *recognizer, WordGrammarInfoList *list);
int RecognizerSetConsistencyPronsGrammar(RECOGNIZER *recognizer, WordGrammarInfoList *list);
// Sets *result to null; without interpretation 0 and no result. "!NULL_PTR!" interprets with
// every grammar independent, a null grammar with the current top-level grammar.
int RecognizerInterpret(RECOGNIZER *recognizer, const char *sentence, const char *grammar, NLResult **result);

// The final answers. Each getter gives 1 with its value, or 0.
int RecognizerGetNumAnswers(RECOGNIZER *recognizer);
char *RecognizerGetAnswerText(RECOGNIZER *recognizer, int i);
int RecognizerGetAnswerProb(RECOGNIZER *recognizer, int i, int *value);
int RecognizerGetAnswerConfidence(RECOGNIZER *recognizer, int i, int *value);
int RecognizerGetAnswerNumWords(RECOGNIZER *recognizer, int i, int *count);
int RecognizerGetAnswerWordConfidences(RECOGNIZER *recognizer, int i, int count, int *values);
int RecognizerGetConsistencyScore(RECOGNIZER *recognizer, int *value);
int RecognizerGetClashScore(RECOGNIZER *recognizer, int *value);
