/*
 * Turns the status codes of the confidence functions into the booleans a posterior source gives: 0
 * becomes true, any other status false.
 */
#include "recognizer/confidence/gp_posterior_source.h"

#include "recognizer/confidence/confidence.h"
#include "recognizer/confidence/rejection_records.h"

bool GpPosteriorSource::FrameLogProb(int frame, int *value) const { return GpGetFrameLogProb(gp_, frame, value) == 0; }

bool GpPosteriorSource::SegmentConfidence(int first, int last, int *confidence) const {
  return ComputeConfidenceSegment(gp_, first, last, confidence) == 0;
}
