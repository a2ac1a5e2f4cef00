/*
 * Allocates and frees the matrices of one segment's record, which owns them; a copy would free
 * them twice.
 */
#include "client/scoring/segment_data.h"

SegmentData::SegmentData(int num_frames, int num_classes) : frames(num_frames), classes(num_classes) {
  if (frames > 0) frame_log_probs.assign(static_cast<std::size_t>(frames), 0);
  // A (0, 0) record skips this and keeps null matrices.
  if (classes > 0 && frames >= 0) {
    frame_posteriors = FloatMatrixNew(frames, classes);
    for (IntMatrix *&m : state_scores) m = IntMatrixNew(frames, classes);
  }
}

SegmentData::~SegmentData() {
  FloatMatrixFree(frame_posteriors);
  for (IntMatrix *m : state_scores) IntMatrixFree(m);
}
