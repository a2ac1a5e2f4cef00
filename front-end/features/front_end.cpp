/*
 * Queues raw samples and serves feature frames through a list of feature objects. FrontEnd
 * forwards its calls to the FrontEndRep it owns, which in turn owns the sample queue and the
 * features. A caller first obtains an index from get_feature_index, then uses it for get_frame,
 * length and the other accessors; a feature can ask for its own inputs in the same way. Samples
 * enter through add_samples and leave through get_next_frame, which may keep part of a frame
 * queued for the next one.
 */
#include "front-end/features/front_end.h"

#include <cstring>

#include "front-end/features/front_end_feature.h"
#include "front-end/features/named_object.h"
#include "utilities/config.h"
#include "utilities/lbuf.h"
#include "utilities/messages.h"

namespace {

constexpr const char *REPORTER = "FrontEnd";
// Values of settings are read into buffers of this many characters (and a terminator).
constexpr int VALUE_TEXT_SIZE = 1024;

// The settings that make two front ends different, in the order of the identifier.
constexpr const char *IDENTIFIER_KEYS[] = {
    "fe.UseAsdfFrontEnd",
    "fe.la.C0",
    "fe.la.Cep",
    "fe.la.HighEgy",
    "fe.la.MaxLa",
    "fe.la.RecommendedLa",
    "fe.la.HighStart",
    "fe.la.Sufficient",
    "fe.la.Bias",
    "fe.la.Fail",
    "fe.la.AsMuch",
    "rec.SamplingRate",
    "fe.RastaFilt",
    "fe.RastaTimeConstant",
    "fe.RastaAcrossSentences",
    "fe.WindowSize",
    "fe.FftSize",
    "fe.Preemphasis",
    "fe.SpectralEnergyOffset",
    "fe.FilterbankEnergyOffset",
    "fe.FrameAdvanceNumSamples",
    "fe.DeltaCepstrumFrameDifference",
    "fe.DeltaDeltaCepstrumFrameDifference",
    "fe.FilterbankEnergyIntegrationFilename",
    "fe.MelCepstraCosineTransformFilename",
    "fe.WindowFilename",
    "fe.SingleFeatureBinaryTreeFilename",
};
// Adding or removing a key changes which front ends share an identifier, so the count here has to
// be changed along with the list.
static_assert(sizeof IDENTIFIER_KEYS / sizeof IDENTIFIER_KEYS[0] == 27);

}  // namespace

// ---- Raw sample queue ----------------------------------------------------------------------

RawSampleQueue::RawSampleQueue(int block_size) : queue(new_lbuf("Raw Sample Queue")) {
  if (block_size > 0) set_lbuf_block_size(queue, block_size);
}

RawSampleQueue::~RawSampleQueue() { free_lbuf(queue); }

void RawSampleQueue::reset_for_reuse() { reset_lbuf(queue); }

// ---- Default representation ----------------------------------------------------------------

FrontEndRep::FrontEndRep(VoxiraConfig *config, ResourcePool *pool, int block_size, NamedObjectTable *feature_types)
    : queue_holder_(new RawSampleQueue(block_size)),
      feature_types_(feature_types),
      config_(config),
      features_(0, REPORTER),
      pool_(pool) {
  int rate = 0;
  // When the setting cannot be read, rate_ stays 0 without a report, and get_sampling_rate then
  // gives 0.
  if (VoxiraConfigGetIntParameter(config_, "rec.SamplingRate", &rate) == 0) rate_ = rate;
}

FrontEndRep::~FrontEndRep() {
  // Only the features and the queue are owned; the configuration, the pool and the factory table
  // are borrowed and must be released elsewhere.
  for (int i = 0; i < features_.Count(); ++i) delete feature(i);
  delete queue_holder_;
}

FrontEndFeature *FrontEndRep::feature(int index) const {
  if (index < 0 || index >= features_.Count()) return nullptr;
  return static_cast<FrontEndFeature *>(features_[index]);
}

// Passes the call to the features only. Queued samples and the end-of-data mark stay; reset is
// what clears those.
void FrontEndRep::reset_for_reuse() {
  for (int i = 0; i < features_.Count(); ++i) feature(i)->reset_for_reuse();
}

String FrontEndRep::get_state() {
  String state("");
  for (int i = 0; i < features_.Count(); ++i) state += feature(i)->get_state();
  return state;
}

int FrontEndRep::set_state(const String &state) {
  // Each feature receives the whole text and has to find its own part in it. The loop stops at the
  // first refusal, and features before that one keep the state they have just taken.
  for (int i = 0; i < features_.Count(); ++i) {
    FrontEndFeature *f = feature(i);
    if (!f->set_state(state)) {
      report_nonfatal_error("FrontEnd::set_state", "failed for: %s\n", f->name != nullptr ? f->name : "");
      return 0;
    }
  }
  return 1;
}

int FrontEndRep::reset() {
  queue_holder_->reset_for_reuse();
  for (int i = 0; i < features_.Count(); ++i) feature(i)->reset();
  end_of_data_ = 0;
  return 1;
}

int FrontEndRep::add_samples(int n, const short *samples) {
  const long bytes = 2L * n;
  // The queue counts bytes in an int, so 1073741823 samples (2147483646 bytes) are the most one
  // call can add. A null pointer is accepted when n is 0.
  if (n < 0 || bytes > 0x7fffffffL || (n > 0 && samples == nullptr) ||
      add_to_lbuf(queue_holder_->queue, samples, static_cast<int>(bytes)) != bytes) {
    report_nonfatal_error("FrontEnd::add_samples", "Couldn't add %d shorts to queue.\n", n);
    return 0;
  }
  return 1;
}

int FrontEndRep::get_next_frame(float *out, int n, int advance) {
  // The bound keeps the byte counts 2 * n and 2 * advance within an int.
  if (n < 0 || advance < 0 || n > 0x3fffffff || advance > 0x3fffffff) return 0;
  // Too few samples is a quiet 0 that consumes nothing, so the caller can add samples and ask
  // again.
  if (queued_samples() < n) return 0;
  if (scratch_.Count() < n) scratch_.Resize(n);
  read_from_lbuf_no_free(queue_holder_->queue, scratch_.Data(), 2 * n);
  // Only the advance is dropped, which makes frames overlap: with n = 400 and advance = 160, the
  // next frame starts at sample 160 and shares 240 samples with this one.
  free_from_lbuf(queue_holder_->queue, 2 * advance);
  for (int i = 0; i < n; ++i) out[i] = static_cast<float>(scratch_[i]);
  return 1;
}

int FrontEndRep::queued_samples() const { return lbuf_num_bytes(queue_holder_->queue) / 2; }

int FrontEndRep::get_feature_index(FrontEnd *front_end, const char *name, int capacity, int arg) {
  if (name == nullptr || feature_types_ == nullptr) return -1;
  auto *type = static_cast<FrontEndFeatureType *>(feature_types_->lookup(name));
  if (type == nullptr) return -1;
  int found = -1;
  for (int i = 0; i < features_.Count(); ++i) {
    FrontEndFeature *f = feature(i);
    // The same name with another arg is a separate feature with its own index.
    if (f->name != nullptr && std::strcmp(f->name, name) == 0 && f->arg == arg) {
      found = i;
      break;
    }
  }
  // A feature that already holds enough frames is shared; one with a smaller capacity is rebuilt
  // below.
  if (found >= 0 && feature(found)->capacity >= capacity) return found;
  // Creating the feature creates (or finds) its inputs first, which may append to the list.
  FrontEndFeature *created = type->create(front_end, capacity);
  // The old feature is still in the list at this point, so a failed rebuild leaves it usable.
  if (created == nullptr) return -1;
  int index = found;
  if (found >= 0) {
    // The larger feature takes over the same position, so indices already handed out stay valid.
    // Frame pointers obtained from the old object do not survive the delete.
    delete feature(found);
    features_[found] = created;
  } else {
    // The count is read only after create, since inputs may have been appended: in a list of 3, a
    // feature that adds one new input finds it at 3 and goes to 4 itself.
    index = features_.Count();
    features_.Resize(index + 1, REPORTER);
    features_[index] = created;
  }
  // create is not given arg, so a feature cannot depend on it while it is being built. The name is
  // taken from the factory, not from the caller's string, which may not live as long.
  created->arg = arg;
  created->name = type->name;
  return index;
}

int FrontEndRep::end_of_data() { return end_of_data_; }

// Only sets a mark: the queue is untouched, and the mark stays until reset.
void FrontEndRep::set_end_of_data() { end_of_data_ = 1; }

float *FrontEndRep::get_frame(FrontEnd *front_end, int index, int frame) {
  FrontEndFeature *f = feature(index);
  return f != nullptr ? static_cast<float *>(f->get_frame(front_end, frame)) : nullptr;
}

int FrontEndRep::length(int index) {
  FrontEndFeature *f = feature(index);
  return f != nullptr ? f->dimension : 0;
}

int FrontEndRep::get_sampling_rate() { return rate_; }

int FrontEndRep::get_checksum(int index) {
  FrontEndFeature *f = feature(index);
  return f != nullptr ? f->get_checksum() : 0;
}

int FrontEndRep::count_leaves(int index) {
  FrontEndFeature *f = feature(index);
  return f != nullptr ? f->count_leaves() : 0;
}

ASDF *FrontEndRep::get_asdf() { return nullptr; }

// ---- Handle ----------------------------------------------------------------------------------

FrontEnd::FrontEnd(FrontEndRep *rep) : rep_(rep) {}

FrontEnd::~FrontEnd() { delete rep_; }

void FrontEnd::reset_for_reuse() { rep_->reset_for_reuse(); }

String FrontEnd::identifier(VoxiraConfig *config, const char *control_file) {
  String id("FrontEnd:");
  id += control_file != nullptr ? control_file : "";
  char value[VALUE_TEXT_SIZE + 1];
  for (const char *key : IDENTIFIER_KEYS) {
    // A key that cannot be read adds nothing, not even its colon. With control file "a.ctl" and
    // only a sampling rate of 8000 and an FFT size of 256 set, the result is
    // "FrontEnd:a.ctl:8000:256".
    if (VoxiraConfigGetParameterAsString(config, key, value, sizeof value) != 0) continue;
    id += ":";
    id += value;
  }
  return id;
}

bool FrontEnd::get_int(const char *name, const char *reporter, int *value) {
  // The configuration getters give 0 for success, which becomes true here.
  if (VoxiraConfigGetIntParameter(rep_->config(), name, value) == 0) return true;
  report_nonfatal_error(reporter, "Couldn't get Voxira parameter: %s\n", name);
  return false;
}

bool FrontEnd::get_float(const char *name, const char *reporter, float *value) {
  if (VoxiraConfigGetFloatParameter(rep_->config(), name, value) == 0) return true;
  report_nonfatal_error(reporter, "Couldn't get Voxira parameter: %s\n", name);
  return false;
}

bool FrontEnd::get_string(const char *name, const char *reporter, String *value) {
  char buffer[VALUE_TEXT_SIZE];
  if (VoxiraConfigGetStringParameter(rep_->config(), name, buffer, sizeof buffer) == 0) {
    *value = buffer;
    return true;
  }
  report_nonfatal_error(reporter, "Couldn't get Voxira parameter: %s\n", name);
  return false;
}

int FrontEnd::try_get_int(const char *name, int *value) {
  // The getter writes to a local, so a failed read cannot disturb the default held in the caller's
  // variable.
  int found = 0;
  const int status = VoxiraConfigGetIntParameter(rep_->config(), name, &found);
  if (status == 0) *value = found;
  return status;
}

int FrontEnd::try_get_float(const char *name, float *value) {
  float found = 0.0f;
  const int status = VoxiraConfigGetFloatParameter(rep_->config(), name, &found);
  if (status == 0) *value = found;
  return status;
}
