/*
 * Writes a readable block for a recognition result, using the public readers for most figures so
 * that an unreadable value yields an error line and printing goes on. RecResultPrint writes the
 * figures of the handle and the statistics, then calls print_answer for each answer, which ends
 * with the segmentation. The stdout and stderr variants just choose the stream.
 */
#include "client/results/rec_result_print.h"

#include "nl/nl_result.h"
#include "client/results/rec_result_read.h"
#include "client/results/segment_info.h"
#include "nl/nl_result.h"
#include "utilities/status.h"
#include "utilities/voxira_status.h"

namespace {

// Prints "<label><value>" with the value's format, or "<error text> = "<status name>"".
void print_figure(std::FILE *stream, const char *label, const char *error, int status, int value) {
  // The label doubles as the printf format, so it must hold exactly one conversion for an int. The
  // error text is printed through "%s" and may contain anything.
  if (status == VOXIRA_OK) {
    std::fprintf(stream, label, value);
  } else {
    std::fprintf(stream, "%s = \"%s\"", error, VoxiraStatusMessage(status));
  }
}

void print_answer(const RecResult *result, int i, std::FILE *stream) {
  std::fprintf(stream, "\n    result #%d:", i);
  // As large as a stored text can be with its terminator, so the reader does not refuse it for
  // lack of room.
  char text[kRRTextSize];
  int status = RecResultString(result, i, text, sizeof text);
  std::fputs("\n        result string          = ", stream);
  if (status == VOXIRA_OK) {
    std::fprintf(stream, "\"%s\"", text);
  } else {
    std::fprintf(stream, "Error getting result string = \"%s\"", VoxiraStatusMessage(status));
  }
  std::fputs("\n        NL result (0th interp) = ", stream);
  // The reader hands out a copy, so a temporary NL result is needed to receive it; it is freed
  // once the interpretation has been printed.
  NLResult *nl = NLInitializeResult(nullptr);
  if (nl == nullptr) {
    std::fputs("Error creating temporary NL result", stream);
  } else if ((status = RecResultNLResult(result, i, nl)) != VOXIRA_OK) {
    std::fprintf(stream, "Error getting NL result = \"%s\"", VoxiraStatusMessage(status));
  } else {
    char interpretation[1024];
    status = NLGetInterpretationString(nl, interpretation, sizeof interpretation);
    if (status == VOXIRA_OK)
      std::fprintf(stream, "\"%s\"", interpretation);
    else
      std::fprintf(stream, "Error getting NL interp. string = \"%s\"", VoxiraStatusMessage(status));
  }
  NLFreeResult(nl);
  int value = 0;
  // A failed read leaves the value of the previous figure in place, but print_figure then prints
  // the error and ignores it.
  status = RecResultTotalProbability(result, i, &value);
  std::fputs("\n        result probability     = ", stream);
  print_figure(stream, "%6d", "Error getting result probability", status, value);
  status = RecResultOverallConfidence(result, i, &value);
  std::fputs("\n        result confidence      = ", stream);
  print_figure(stream, "%6d", "Error getting result confidence", status, value);
  // Starts at 0 because the status of the next call is not looked at: if the read fails, the word
  // loop does not run.
  int words = 0;
  RecResultNumWords(result, i, &words);
  std::fprintf(stream, "\n        number of words        = %6d", words);
  for (int w = 0; w < words; ++w) {
    status = RecResultWordConfidence(result, i, w, &value);
    if (status == VOXIRA_OK) {
      std::fprintf(stream, "\n         Word %d Confidence %d", w, value);
    } else {
      std::fprintf(stream, "Error getting word %d's confidence\"%s\"", w, VoxiraStatusMessage(status));
    }
  }
  // An answer without a segmentation gives 32 here, so its block ends with the error line below.
  status = RecResultPrintSegmentInfo(result, i, stream);
  if (status != VOXIRA_OK) {
    std::fprintf(stream, "\nError getting segmentation because '%s'\n", VoxiraStatusMessage(status));
  }
}

}  // namespace

int RecResultPrintSegmentInfo(const RecResult *result, int answer, std::FILE *stream) {
  int status = RRCheckAnswerIndex(result, answer);
  if (status != VOXIRA_OK) return status;
  const SegmentInfo *info = result->results[answer].segment_info;
  // The missing segmentation is reported before the missing stream, so with both absent the result
  // is 32, not 1.
  if (info == nullptr) return VOXIRA_RECRESULT_EMPTY;
  if (stream == nullptr) return VOXIRA_ERROR;
  return SegmentInfoPrint(info, stream);
}

int RecResultPrintSegmentInfoToStdout(const RecResult *result, int answer) {
  return RecResultPrintSegmentInfo(result, answer, stdout);
}

int RecResultPrintSegmentInfoToStderr(const RecResult *result, int answer) {
  return RecResultPrintSegmentInfo(result, answer, stderr);
}

void RecResultPrint(const RecResult *result, std::FILE *stream) {
  if (stream == nullptr) return;
  std::fputs("\nRecResult:", stream);
  int count = 0, value = 0;
  // Kept in its own variable because status is reused by the figures that follow, and the answer
  // loop depends on this one.
  int count_status = RecResultNumAnswers(result, &count);
  print_figure(stream, "\n    num_results = %d", "Error getting num results", count_status, count);
  int status = RecResultNumFrames(result, &value);
  print_figure(stream, "\n    num_frames = %d", "Error getting num frames", status, value);
  // This reader and the clash status reader need an answer. An empty but valid result therefore
  // prints its counts normally and error lines for these two.
  status = RecResultConsistencyStatus(result, &value);
  print_figure(stream, "\n    consistency status = %d", "Error getting consistency status", status, value);
  status = RecResultClashStatus(result, &value);
  print_figure(stream, "\n    clash status = %d", "Error getting clash status", status, value);
  std::fputs("\n    Recognition Statistics (if any):\n", stream);
  RRPrintGaussStats(result, stream);
  // With an invalid handle the count cannot be read, so the block consists of error lines and the
  // statistics heading, without answers.
  if (count_status == VOXIRA_OK) {
    for (int i = 0; i < count; ++i) print_answer(result, i, stream);
  }
  std::fputs("\n", stream);
  // Flushed so that the block is handed on from the stream's buffer before the call returns.
  std::fflush(stream);
}

void RecResultPrintToStdout(const RecResult *result) { RecResultPrint(result, stdout); }

void RecResultPrintToStderr(const RecResult *result) { RecResultPrint(result, stderr); }
