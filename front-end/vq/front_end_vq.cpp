/*
 * Turns one frame of another feature into one integer, either the index of the nearest codeword or
 * the number of an energy bin. Each creator passes on the names of its input and settings; build
 * resolves those names once and refuses bad settings, and compute uses the stored results for each
 * frame. build must succeed before compute, which checks neither the input index nor the codebook
 * again.
 */
#include "front-end/vq/front_end_vq.h"

#include <cstring>

#include "front-end/features/front_end.h"
#include "utilities/messages.h"

namespace {

// Both classes report a missing input under this name.
constexpr const char *VQ = "FrontEndVQFeature";
constexpr const char *VQ_ENERGY = "FrontEndVQEnergyFeature";

// The input named when an optional switch is on (non-zero), else the other one.
const char *switched(FrontEnd *front_end, const char *option, const char *on, const char *off) {
  // Starts at 0 so that an option the lookup leaves untouched selects the second name.
  int value = 0;
  front_end->try_get_int(option, &value);
  return value != 0 ? on : off;
}

int get_input(FrontEnd *front_end, const char *name) {
  const int index = front_end->get_feature_index(name, 1, 0);
  if (index < 0) report_nonfatal_error(VQ, "can't get/create \"%s\"\n", name);
  return index;
}

// Copies the bytes instead of storing through an int pointer, so out needs no particular
// alignment; the returned out is the non-null result that compute passes on.
void *put_index(int index, void *out) {
  std::memcpy(out, &index, sizeof index);
  return out;
}

}  // namespace

bool FrontEndVQFeature::build(FrontEnd *front_end, int ring_capacity) {
  input = get_input(front_end, input_name);
  if (input < 0) return false;
  String weight_file;
  String codebook_file;
  // The tests run in order and stop at the first failure, so the codebook is opened only with both
  // file names filled in.
  if (!front_end->get_string(weights_parameter, VQ, &weight_file) ||
      !front_end->get_string(codebook_parameter, VQ, &codebook_file) ||
      !codebook.open(front_end, weight_file.c_str(), codebook_file.c_str(), VQ)) {
    return false;
  }
  // nearest gets a bare pointer and reads one value per weight, so this equality is what keeps
  // compute within the frame: 12 weights need an input of length 12.
  if (front_end->length(input) != codebook.get()->weights().Count()) {
    report_nonfatal_error(VQ, "feaure dimension mis-math with codebook\n");
    return false;
  }
  allocate(ring_capacity, 1);
  return true;
}

void *FrontEndVQFeature::compute(FrontEnd *front_end, int frame, void *out) {
  const float *v = front_end->get_frame(input, frame);
  // No frame gives no index: null is passed on, and out stays unwritten.
  if (v == nullptr) return nullptr;
  return put_index(codebook.get()->nearest(v), out);
}

// With bottom 0, size 2 and 10 bins, energy 7 gives 3.5 and so bin 3, while 25 gives 12.5 and so
// the last bin, 9.
int energy_bin(float energy, float bottom, float bin_size, int bin_count) {
  // Compared before the conversion, so that no quotient beyond the integers (or not a number)
  // is ever converted.
  const float b = (energy - bottom) / bin_size;
  // Written as a negation so that a quotient that is not a number also lands in bin 0, as do 0.5
  // and -3.
  if (!(b >= 1.0f)) return 0;
  if (b < static_cast<float>(bin_count)) return static_cast<int>(b);
  return bin_count - 1;
}

bool FrontEndVQEnergyFeature::build(FrontEnd *front_end, int ring_capacity) {
  input = get_input(front_end, input_name);
  if (input < 0) return false;
  if (!front_end->get_int(bins_parameter, VQ_ENERGY, &bin_count) ||
      !front_end->get_float(size_parameter, VQ_ENERGY, &bin_size)) {
    return false;
  }
  // The result is not tested, so this setting is optional; bottom was initialised to 0 beforehand.
  front_end->try_get_float(bottom_parameter, &bottom);
  // Bins index the scorer's tables and the size divides: neither may be empty.
  if (bin_count < 1 || bin_size == 0.0f) {
    report_nonfatal_error(VQ_ENERGY, "%s is %d and %s is %g: there must be bins of a size other than 0\n",
                          bins_parameter, bin_count, size_parameter, static_cast<double>(bin_size));
    return false;
  }
  allocate(ring_capacity, 1);
  return true;
}

void *FrontEndVQEnergyFeature::compute(FrontEnd *front_end, int frame, void *out) {
  const float *e = front_end->get_frame(input, frame);
  if (e == nullptr) return nullptr;
  // Only the first value of the frame counts; the checks in build keep the divisor from being 0
  // and the bin count at 1 or more, so the last bin is never negative.
  return put_index(energy_bin(e[0], bottom, bin_size, bin_count), out);
}

FrontEndFeature *create_vq_cepstrum(FrontEnd *front_end, int capacity) {
  const char *input = switched(front_end, "fe.la.Cep", "frame_lookahead_cepstrum", "frame_cepstrum");
  return create_front_end_feature<FrontEndVQFeature>(front_end, capacity, input, "fe.MelVqWeightVectorFilename",
                                                     "fe.MelCodebookFilename");
}

FrontEndFeature *create_vq_delta_cepstrum(FrontEnd *front_end, int capacity) {
  return create_front_end_feature<FrontEndVQFeature>(front_end, capacity, "frame_delta_cepstrum",
                                                     "fe.DeltaMelVqWeightVectorFilename",
                                                     "fe.DeltaMelCodebookFilename");
}

FrontEndFeature *create_vq_delta_delta_cepstrum(FrontEnd *front_end, int capacity) {
  return create_front_end_feature<FrontEndVQFeature>(front_end, capacity, "frame_delta_delta_cepstrum",
                                                     "fe.DeltaDeltaMelVqWeightVectorFilename",
                                                     "fe.DeltaDeltaMelCodebookFilename");
}

FrontEndFeature *create_vq_energy(FrontEnd *front_end, int capacity) {
  const char *input =
      switched(front_end, "fe.la.C0", "frame_lookahead_cepstral_energy", "frame_cepstral_energy");
  return create_front_end_feature<FrontEndVQEnergyFeature>(front_end, capacity, input, "fe.NumC0EnergyBins",
                                                           "fe.C0EnergyBinSize", "fe.C0EnergyBottomValue");
}

FrontEndFeature *create_vq_delta_energy(FrontEnd *front_end, int capacity) {
  return create_front_end_feature<FrontEndVQEnergyFeature>(front_end, capacity, "frame_delta_cepstral_energy",
                                                           "fe.NumDc0DEnergyBins", "fe.Dc0DEnergyBinSize",
                                                           "fe.Dc0DEnergyBottomValue");
}

FrontEndFeature *create_vq_delta_delta_energy(FrontEnd *front_end, int capacity) {
  return create_front_end_feature<FrontEndVQEnergyFeature>(front_end, capacity, "frame_delta_delta_cepstral_energy",
                                                           "fe.NumDdc0DEnergyBins", "fe.Ddc0DEnergyBinSize",
                                                           "fe.Ddc0DEnergyBottomValue");
}
