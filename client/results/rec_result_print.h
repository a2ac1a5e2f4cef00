#pragma once
// The printed block of a recognition result and the printed segmentation of one answer.

#include <cstdio>

#include "client/results/rec_result.h"

// The answer's segmentation in tree form: the answer's check, 32 when it has none, 1 for a
// missing stream, else the status of the segmentation's print.
int RecResultPrintSegmentInfo(const RecResult *result, int answer, std::FILE *stream);
int RecResultPrintSegmentInfoToStdout(const RecResult *result, int answer);
int RecResultPrintSegmentInfoToStderr(const RecResult *result, int answer);
// Every figure and answer of the result; a value that cannot be read prints its error line.
void RecResultPrint(const RecResult *result, std::FILE *stream);
void RecResultPrintToStdout(const RecResult *result);
void RecResultPrintToStderr(const RecResult *result);
