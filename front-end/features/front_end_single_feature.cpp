/*
 * Joins six per-frame components into one vector and maps that vector to a leaf of a binary tree.
 * build() resolves the inputs to feature indices and sizes the output; compute() then pulls the
 * frames through those indices and returns null when an input frame is unavailable. The second
 * feature reads the first one's output, and its build() checks that the tree expects that length
 * before a frame is coded.
 */
#include "front-end/features/front_end_single_feature.h"

#include <algorithm>
#include <cstring>

#include "front-end/features/front_end.h"
#include "utilities/messages.h"

namespace {

constexpr const char *SINGLE = "FrontEndSingleFeature";
constexpr const char *BTVQ = "FrontEndBTVQSingleFeature";
// The components by position, and the order in which they are laid out in the vector.
constexpr int LAYOUT[FrontEndSingleFeature::COMPONENTS] = {1, 3, 5, 0, 2, 4};

// The result of try_get_int() is ignored and value starts at 0, so a setting it does not write
// counts as switched off, or as a distance of zero.
int option(FrontEnd *front_end, const char *name) {
  int value = 0;
  front_end->try_get_int(name, &value);
  return value;
}

}  // namespace

bool FrontEndSingleFeature::build(FrontEnd *front_end, int ring_capacity) {
  const char *names[COMPONENTS] = {
      option(front_end, "fe.la.C0") ? "frame_lookahead_cepstral_energy" : "frame_cepstral_energy",
      option(front_end, "fe.la.Cep") ? "frame_lookahead_cepstrum" : "frame_cepstrum",
      "frame_delta_cepstral_energy",
      "frame_delta_cepstrum",
      "frame_delta_delta_cepstral_energy",
      "frame_delta_delta_cepstrum",
  };
  // The deltas pull the cepstrum and the energy up to h + 1 + hh + 1 frames ahead of the frame
  // read here (h, hh: half the delta and delta-delta distances), so each component keeps that
  // many frames besides the one read; a ring of 1 was overrun when hh > h + 1.
  const int d = std::clamp(option(front_end, "fe.DeltaCepstrumFrameDifference"), 0, 10000);
  const int dd = std::clamp(option(front_end, "fe.DeltaDeltaCepstrumFrameDifference"), 0, 10000);
  // With d = 4 and dd = 2, h is 2 and hh is 1: the look-ahead is 5 frames and kept is 2 + 1 + 3 =
  // 6. The clamps above hold this between 3 and 10003 whatever the settings say.
  const int kept = d / 2 + dd / 2 + 3;
  for (int i = 0; i < COMPONENTS; ++i) {
    components[i] = front_end->get_feature_index(names[i], kept, 0);
    if (components[i] < 0) {
      report_nonfatal_error(SINGLE, "can't get/create \"%s\"\n", names[i]);
      return false;
    }
  }
  int total = 0;
  for (int position : LAYOUT) {
    // offsets is indexed by component, not by place in the vector. If each cepstrum part has 13
    // values and each energy 1, components 1, 3, 5 start at 0, 13, 26 and components 0, 2, 4 at
    // 39, 40, 41, with a total of 42.
    offsets[position] = total;
    total += front_end->length(components[position]);
  }
  allocate(ring_capacity, total);
  return true;
}

void *FrontEndSingleFeature::compute(FrontEnd *front_end, int frame, void *out) {
  float *v = static_cast<float *>(out);
  for (int i = 0; i < COMPONENTS; ++i) {
    const float *component = front_end->get_frame(components[i], frame);
    // Earlier components may already have been copied by now, so out holds a complete vector only
    // when compute() returns it.
    if (component == nullptr) return nullptr;
    std::memcpy(v + offsets[i], component, sizeof(float) * static_cast<std::size_t>(front_end->length(components[i])));
  }
  return out;
}

bool FrontEndBTVQSingleFeature::build(FrontEnd *front_end, int ring_capacity) {
  input = front_end->get_feature_index("frame_single_feature", 1, 0);
  if (input < 0) {
    report_nonfatal_error(BTVQ, "can't get/create \"%s\"\n", "frame_single_feature");
    return false;
  }
  String path;
  if (!front_end->get_string("fe.SingleFeatureBinaryTreeFilename", BTVQ, &path)) return false;
  tree.open(front_end, path.c_str(), BTVQ);
  if (tree.get() == nullptr) return false;
  if (tree.get()->element_count() != front_end->length(input)) {
    report_nonfatal_error(BTVQ, "the binary tree \"%s\" is made for vectors of %d values, the single feature has %d\n",
                          path.c_str(), tree.get()->element_count(), front_end->length(input));
    return false;
  }
  allocate(ring_capacity, 1);
  return true;
}

void *FrontEndBTVQSingleFeature::compute(FrontEnd *front_end, int frame, void *out) {
  const float *v = front_end->get_frame(input, frame);
  if (v == nullptr) return nullptr;
  const int code = tree.get()->leaf(front_end->length(input), v);
  // The slot receives the bits of an int, so a reader must take them back as an integer and not
  // convert them from a float.
  std::memcpy(out, &code, sizeof code);
  return out;
}

// This and count_leaves() need the tree opened by build(); without it they report and give 0.
int FrontEndBTVQSingleFeature::get_checksum() {
  if (tree.get() == nullptr) {
    report_nonfatal_error("FrontEndBTVQSingleFeature::get_checksum", "no binary tree available\n");
    return 0;
  }
  return tree.get()->checksum();
}

int FrontEndBTVQSingleFeature::count_leaves() {
  if (tree.get() == nullptr) {
    report_nonfatal_error("FrontEndBTVQSingleFeature::count_leaves", "no binary tree available\n");
    return 0;
  }
  return tree.get()->count_leaves();
}
