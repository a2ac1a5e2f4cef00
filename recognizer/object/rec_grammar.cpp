// Word grammars, enrollment pronunciations and interpretation through the recognizer object.
#include "recognizer/core/recognizer.h"
#include "recognizer/object/rec_object.h"
#include "recognizer/object/rec_object_check.h"
#include "utilities/voxira_status.h"

// The check comes first, so neither the pool nor the recognizer is read from an invalid object.
int RecSetWordGrammar(RecObject *object, WordGrammarInfoList *list, const char *label) {
  int status = RecObjectCheck(object, "RecSetWordGrammar");
  if (status != VOXIRA_OK) return status;
  // Of the four calls here, only this one also passes on the object's pool client.
  return RecognizerSetWordGrammarOverAllPasses(object->pool, object->recognizer, list, label);
}

// When the check fails, the result pointer is left as it was, so test the status before reading
// it.
int RecInterpret(RecObject *object, const char *sentence, const char *grammar, NLResult **result) {
  int status = RecObjectCheck(object, "RecInterpret");
  if (status != VOXIRA_OK) return status;
  return RecognizerInterpret(object->recognizer, sentence, grammar, result);
}

// Same shape as RecSetConsistencyPronsGrammar; only the recognizer call at the end differs.
int RecSetClashPronsGrammar(RecObject *object, WordGrammarInfoList *list) {
  int status = RecObjectCheck(object, "RecSetClashPronsGrammar");
  if (status != VOXIRA_OK) return status;
  return RecognizerSetClashPronsGrammar(object->recognizer, list);
}

int RecSetConsistencyPronsGrammar(RecObject *object, WordGrammarInfoList *list) {
  int status = RecObjectCheck(object, "RecSetConsistencyPronsGrammar");
  if (status != VOXIRA_OK) return status;
  return RecognizerSetConsistencyPronsGrammar(object->recognizer, list);
}
