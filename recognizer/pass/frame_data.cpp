/*
 * Decides whether frame t can be decoded, and brings the vocal tract state up to date when it can.
 */
#include "recognizer/pass/frame_data.h"

#include "front-end/features/front_end.h"
#include "front-end/record/mpvtn.h"
#include "front-end/record/vtn.h"
#include "front-end/scoring/obs_base.h"

namespace {

ASDF *front_end_record(ObsBase *obs) {
  FrontEnd *front_end = obs->front_end;
  return front_end != nullptr ? front_end->get_asdf() : nullptr;
}

int vtn_frame_available(ObsBase *obs, ASDF *record, int t) {
  int scales = VTNGetNumScales(record);
  // Without scales nothing could be scored or installed: counting that as data would decode
  // frames that do not exist.
  if (scales < 1) return 0;
  for (int s = 0; s < scales; ++s) {
    // The scale is set before the reset and the tests, so that they apply to scale s. One scale
    // without the frame rejects it for all.
    VTNSetScale(record, s);
    obs->ResetFeatureCs();
    if (!obs->ObsDataAvailable(t)) return 0;
    if (!obs->ObsDataAvailableForShortlistProcessing(t)) return 0;
    if (!FeDataAvailableForVTN(record, t, s)) return 0;
  }
  // Reached only when every scale has the frame. The loop leaves the last scale set, and the
  // estimate has to replace it before the final reset.
  FeEstimateAndSetVocalTract(record, t);
  obs->ResetFeatureCs();
  return 1;
}

}  // namespace

int PassObsFrameDataAvailable(ObsBase *obs, int t) {
  if (obs == nullptr) return 0;
  ASDF *record = front_end_record(obs);
  if (record != nullptr && VTNIsActive(record)) return vtn_frame_available(obs, record, t);
  if (!obs->ObsDataAvailable(t)) return 0;
  if (record != nullptr && MPVTNIsActive(record)) MPVTNAccumulateScores(record, t);
  return 1;
}
