/*
 * Delivers feature vectors by frame number, either read by name from a front end built from a
 * control file or taken from a list in memory. Open must succeed before the front-end variant is
 * read, marked or reset, since those calls pass its handle straight on. Each variant frees what it
 * holds in its destructor.
 */
#include "verifier/sv_frame_source.h"

#include "front-end/dsp/f_vector.h"
#include "front-end/record/asdf.h"
#include "front-end/record/asdf_create.h"
#include "front-end/record/asdf_lookahead.h"
#include "utilities/messages.h"

SvFrontEndFrames::~SvFrontEndFrames() { free_asdf(front_end_); }

int SvFrontEndFrames::Open(const char *control_file, VoxiraConfig *config, ResourcePoolClient *pool_client,
                           const char *function) {
  front_end_ = create_asdf_from_control_file(control_file, config, pool_client);
  if (front_end_ == nullptr) {
    report_info(function, "Unable to create a new front-end.\n");
    return 0;
  }
  int valid = 0;
  rate_ = AsdfGetSamplingRate(front_end_, &valid);
  // From here on a failure leaves front_end_ set, and the destructor releases it.
  if (!valid || rate_ <= 0) {
    report_nonfatal_error(function, "Unable to get sampling rate from asdf.\n");
    return 0;
  }
  if (find_compute_structure(front_end_, kSvFeatureName) == nullptr) {
    report_nonfatal_error(function, "Unable to get compute structure for frame_single_feature.\n");
    return 0;
  }
  return 1;
}

const F_VECTOR *SvFrontEndFrames::Frame(int frame) {
  return static_cast<const F_VECTOR *>(gsf_read(front_end_, kSvFeatureName, frame));
}

void SvFrontEndFrames::MarkEndOfData() { SetLookAheadEndOfData(front_end_); }

void SvFrontEndFrames::Reset() {
  AsdfResetRawSampleQueue(front_end_);
  reset_asdf(front_end_);
}

SvGivenFrames::~SvGivenFrames() {
  for (F_VECTOR *f : frames_) free_f_vector(f);
}

void SvGivenFrames::Add(const std::vector<float> &values) {
  F_VECTOR *f = alloc_f_vector(static_cast<int>(values.size()));
  for (std::size_t d = 0; d < values.size(); ++d) f->values[d] = values[d];
  frames_.push_back(f);
}

const F_VECTOR *SvGivenFrames::Frame(int frame) {
  // Null past the end is what stops a reading loop: with 3 vectors, Frame(2) is the last and
  // Frame(3) is null.
  if (frame < 0 || frame >= size()) return nullptr;
  return frames_[static_cast<std::size_t>(frame)];
}
