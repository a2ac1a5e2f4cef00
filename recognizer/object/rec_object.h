#pragma once
// The recognizer as the client layer sees it: one object per client handle, driven through plain
// functions (create, start an utterance on a grammar, feed blocks of samples, end or abort,
// callbacks, run-time parameters, dynamic word grammars, enrollment pronunciations,
// interpretation). It owns an endpointer of its own: when an utterance is endpointed, only the
// speech that it finds reaches the front end.

#include <cstdint>

struct RecResult;
class ResourcePool;
class SV_Claimant;
class SV_Result;
class SV_Verifier;
class ResourcePoolClient;
struct EpStruct;
struct LBUF;
struct NLResult;
struct RECOGNIZER;
struct VoxiraConfig;
struct WordGrammarInfoList;

inline constexpr int kRecObjectValid = 4628200;
// The package version this library reads.
inline constexpr int kRecPackageVersion = 1100;

struct RecObject {
  ResourcePoolClient *pool;  // owned
  RECOGNIZER *recognizer;    // owned
  SV_Verifier *verifier;     // shared through the pool; null when verification is disabled
  SV_Claimant *claimant;     // owned
  SV_Result *verification_result;  // owned; present exactly when a verifier is
  int verification_mode;  // 0 none, 1 verifying, 2 training
  int valid_utterance;
  char *required_phrase;
  int valid_utterance_count;
  LBUF *kept_utterance;  // present exactly when a verifier is
  int endpointing;       // the current utterance is endpointed by `endpointer`
  EpStruct *endpointer;  // owned
  int sampling_rate;
  int clip_confidence;
  int suppress_null;
  int valid;
};

// Called as function(user data, event id, argument).
using RecCallback = void (*)(void *user_data, int event, void *argument);

RecObject *RecNewObject(ResourcePool *pool, VoxiraConfig *config, int *status);
int RecDeleteObject(RecObject *object);
int RecStartUtterance(RecObject *object, const char *grammar, int endpoint);
// budget: milliseconds of decoding, -1 for no limit, 0 to queue only. 28 when frames are left.
int RecProcessLinearSamples(RecObject *object, const short *samples, int count, int sampling_rate, int budget);
int RecProcessAllLinearSamples(RecObject *object, const short *samples, int count, int sampling_rate);
int RecEndUtterance(RecObject *object, RecResult *result);
int RecAbortUtterance(RecObject *object);
int RecRegisterCallback(RecObject *object, int event, RecCallback function, void *user_data);
int RecNewAudioChannel(RecObject *object);
int RecSetDebugLevel(int level);
int RecSetWordGrammar(RecObject *object, WordGrammarInfoList *list, const char *label);
int RecInterpret(RecObject *object, const char *sentence, const char *grammar, NLResult **result);
int RecSetClashPronsGrammar(RecObject *object, WordGrammarInfoList *list);
int RecSetConsistencyPronsGrammar(RecObject *object, WordGrammarInfoList *list);

int RecSetIntParameter(RecObject *object, const char *name, int value);
int RecSetFloatParameter(RecObject *object, const char *name, float value);
int RecSetStringParameter(RecObject *object, const char *name, const char *value);
int RecGetIntParameter(RecObject *object, const char *name, int *value);
int RecGetFloatParameter(RecObject *object, const char *name, float *value);
int RecGetStringParameter(RecObject *object, const char *name, char *buffer, int size);

// Applies "rec.RejectWeight", "rec.Pruning", "rec.NumNBest" and "rec.Interpret" when present; 1,
// or 0 for a missing recognizer or configuration.
int SetPostInitRecognizerConfigParams(RECOGNIZER *recognizer, VoxiraConfig *config);
