// Exported forwarders of the recognition result.
#define MIVRA_BUILDING_LIBRARY
#include "client/mivra.h"
#include "client/results/rec_result.h"
#include "client/results/rec_result_copy.h"
#include "client/results/rec_result_exception.h"
#include "client/results/rec_result_print.h"
#include "client/results/rec_result_read.h"
#include "client/results/segment_info.h"

extern "C" {
// Each forwarder in this block is noexcept, so an exception escaping the inner call ends in
// std::terminate instead of unwinding into a C caller. The returned pointer is this function's
// only output.
MIVRA_EXPORT RecResult *RecResultNewPublicWrapper(void) noexcept { return RecResultNew(); }
// The int from RecResultDelete is handed back rather than dropped, so callers can test it.
MIVRA_EXPORT int RecResultDeletePublicWrapper(RecResult *result) noexcept { return RecResultDelete(result); }
// Source comes first here, the reverse of SegmentInfoCopyPublicWrapper. The const on source makes
// a swapped forward fail to compile, but a caller holding two non-const pointers gets no such
// help.
MIVRA_EXPORT int RecResultCopyPublicWrapper(const RecResult *source, RecResult *destination) noexcept {
  return RecResultCopy(source, destination);
}
MIVRA_EXPORT int RecResultSizePublicWrapper(void) noexcept { return RecResultSize(); }
MIVRA_EXPORT int RecResultNumAnswersPublicWrapper(const RecResult *result, int *count) noexcept {
  return RecResultNumAnswers(result, count);
}
MIVRA_EXPORT int RecResultNumFramesPublicWrapper(const RecResult *result, int *frames) noexcept {
  return RecResultNumFrames(result, frames);
}
// The buffer and its size go on untouched; nothing is cut or terminated at this level.
MIVRA_EXPORT int RecResultStringPublicWrapper(const RecResult *result, int answer, char *buffer, int size) noexcept {
  return RecResultString(result, answer, buffer, size);
}
MIVRA_EXPORT int RecResultTotalProbabilityPublicWrapper(const RecResult *result, int answer, int *value) noexcept {
  return RecResultTotalProbability(result, answer, value);
}
MIVRA_EXPORT int RecResultOverallConfidencePublicWrapper(const RecResult *result, int answer, int *value) noexcept {
  return RecResultOverallConfidence(result, answer, value);
}
MIVRA_EXPORT int RecResultNumWordsPublicWrapper(const RecResult *result, int answer, int *count) noexcept {
  return RecResultNumWords(result, answer, count);
}
// The answer precedes the word, and as both are int a swap would compile silently: (result, 0, 2,
// &value) asks for word 2 of answer 0.
MIVRA_EXPORT int RecResultWordConfidencePublicWrapper(const RecResult *result, int answer, int word, int *value) noexcept {
  return RecResultWordConfidence(result, answer, word, value);
}
MIVRA_EXPORT int RecResultConsistencyStatusPublicWrapper(const RecResult *result, int *value) noexcept {
  return RecResultConsistencyStatus(result, value);
}
MIVRA_EXPORT int RecResultClashStatusPublicWrapper(const RecResult *result, int *value) noexcept {
  return RecResultClashStatus(result, value);
}
// The caller supplies the destination object, which leaves the return value free for the inner
// call's int.
MIVRA_EXPORT int RecResultSegmentInfoPublicWrapper(const RecResult *result, int answer, SegmentInfo *destination) noexcept {
  return RecResultSegmentInfo(result, answer, destination);
}
MIVRA_EXPORT int RecResultNLResultPublicWrapper(const RecResult *result, int answer, NLResult *destination) noexcept {
  return RecResultNLResult(result, answer, destination);
}
// There are two outputs, and size goes with explanation only.
MIVRA_EXPORT int RecResultExceptionPublicWrapper(const RecResult *result, int *status_code, char *explanation,
                                                 int size) noexcept {
  return RecResultException(result, status_code, explanation, size);
}
// A FILE pointer has meaning only to the C library that created it, so host and library must share
// one. The stream is neither flushed nor closed here.
MIVRA_EXPORT int RecResultPrintSegmentInfoPublicWrapper(const RecResult *result, int answer, FILE *stream) noexcept {
  return RecResultPrintSegmentInfo(result, answer, stream);
}
MIVRA_EXPORT int RecResultPrintSegmentInfoToStdoutPublicWrapper(const RecResult *result, int answer) noexcept {
  return RecResultPrintSegmentInfoToStdout(result, answer);
}
MIVRA_EXPORT int RecResultPrintSegmentInfoToStderrPublicWrapper(const RecResult *result, int answer) noexcept {
  return RecResultPrintSegmentInfoToStderr(result, answer);
}
// Unlike the segment printing forwarders above, this one returns void, so nothing about the
// outcome reaches the caller.
MIVRA_EXPORT void RecResultPrintToStdoutPublicWrapper(const RecResult *result) noexcept { RecResultPrintToStdout(result); }
MIVRA_EXPORT void RecResultPrintToStderrPublicWrapper(const RecResult *result) noexcept { RecResultPrintToStderr(result); }
}
