/*
 * Cuts the queued samples into frames as long as the window file, whose weights are not applied
 * here. build() fixes the length and the advance, and compute() draws the next frame from the
 * front end. The frame number does not select the samples, it only checks the order, so frames
 * must be requested one after another.
 */
#include "front-end/features/front_end_waveform.h"

#include "front-end/dsp/float_vectors.h"
#include "front-end/features/front_end.h"
#include "front-end/features/front_end_shared_files.h"
#include "utilities/messages.h"

namespace {
constexpr const char *REPORTER = "FrontEndWaveform";
}

bool FrontEndWaveform::build(FrontEnd *front_end, int ring_capacity) {
  String path;
  if (!front_end->get_string("fe.WindowFilename", REPORTER, &path) ||
      !front_end->get_int("fe.FrameAdvanceNumSamples", REPORTER, &advance)) {
    return false;
  }
  if (advance < 1) {
    report_nonfatal_error(REPORTER, "fe.FrameAdvanceNumSamples is %d; it must be at least 1\n", advance);
    return false;
  }
  // The handle is local because only the number of values is needed; it is released when build()
  // returns.
  SharedWindow window(front_end, path.c_str(), REPORTER);
  if (window.get() == nullptr) return false;
  const int length = window.get()->Count();
  if (length < 1) {
    report_nonfatal_error(REPORTER, "the window file \"%s\" holds no values\n", path.c_str());
    return false;
  }
  allocate(ring_capacity, length);
  return true;
}

void *FrontEndWaveform::compute(FrontEnd *front_end, int frame, void *out) {
  // After frame 4 only frame 5 or frame 0 is accepted. last_frame moves only on success, so a
  // frame that was not available can be requested again.
  if (frame != 0 && frame != last_frame + 1) {
    report_fatal_error("FrontEndWaveform::compute", "Called for frame %d then %d\n", last_frame, frame);
  }
  if (!front_end->get_next_frame(static_cast<float *>(out), dimension, advance)) return nullptr;
  last_frame = frame;
  return out;
}

void FrontEndWaveform::reset() {
  FrontEndFeature::reset();
  last_frame = -1;
}
