/*
 * Turns energies and cepstral vectors of a frame into integer indices. Energies are divided into
 * bins. Vectors go either straight to the nearest codeword of a codebook or through a binary tree,
 * whose leaf is the index itself or selects a short list of codewords to compare. The public
 * functions pick the input slot and control-file objects and leave the work to shared helpers; a
 * null result means the frame has no value.
 */
#include "front-end/record/asdf_vq.h"

#include <cmath>

#include "front-end/record/asdf.h"
#include "front-end/vq/binary_tree.h"
#include "front-end/dsp/f_vector.h"
#include "front-end/vq/weighted_vq.h"
#include "utilities/messages.h"

namespace {

// Reads through the record's prepared slot instead of looking the structure up by name. The result
// may be null, which callers pass on as no value.
const F_VECTOR *fast(ASDF *record, FeFastSlot slot, int frame) {
  return static_cast<const F_VECTOR *>(gsf_fast_read(record, record->fast.slot[slot], frame));
}

void *missing(const char *function, const char *what) {
  report_nonfatal_error(function, "the front-end control file gives no %s\n", what);
  return nullptr;
}

void *put(void *out, int value, const char *function) {
  auto *v = static_cast<I32_VECTOR *>(out);
  if (v->length < 1) {
    report_nonfatal_error(function, "no room for the index\n");
    return nullptr;
  }
  v->values[0] = value;
  return v;
}

// q within 0 .. bins - 1 as the bins rules give it; a NaN (a bin size of 0 over 0) is bin 0.
int clamp_bin(double q, int bins) {
  // Written as a negated comparison because a NaN fails every comparison and so ends up here too.
  if (!(q > 0.0)) return 0;
  // Tested before the cast, since converting a double outside the int range, infinity included, is
  // undefined in C++.
  if (q >= bins) return bins - 1;
  return static_cast<int>(q);
}

void *energy_bin(ASDF *record, int frame, void *out, FeFastSlot slot, float bottom, float size, int bins,
                 const char *function) {
  const F_VECTOR *e = fast(record, slot, frame);
  if (e == nullptr || e->length < 1) return nullptr;
  // Bins are counted from the bottom value: with bottom -4 and size 0.5, an energy of -1.3 gives
  // 2.7 / 0.5 = 5.4, hence bin 5. Energies below the bottom end in bin 0.
  const double q = std::floor((static_cast<double>(e->values[0]) - bottom) / size);
  return put(out, clamp_bin(q, bins), function);
}

// One quantised vector feature: its input and its control-file objects.
struct Quantiser {
  const char *function;
  const char *codebook_name;
  FeFastSlot input;
  // A pointer to member, applied to the attributes of whichever record is being computed, so one
  // constant description serves all records.
  FE_CODEBOOK_OBJECTS FE_FAST_ATTRIB::*objects;
};

// The codebook and weights exist and fit x.
bool usable(const FE_CODEBOOK_OBJECTS &o, const F_VECTOR *x, const Quantiser &q) {
  if (o.codebook == nullptr || o.weights == nullptr) {
    missing(q.function, q.codebook_name);
    return false;
  }
  for (int i = 0; i < o.codebook->length; ++i) {
    const int d = o.codebook->codewords[i]->length;
    if (d > x->length || d > o.weights->length) {
      report_nonfatal_error(q.function, "codeword %d of %d values for a vector of %d and %d weights\n", i, d,
                            x->length, o.weights->length);
      return false;
    }
  }
  return true;
}

void *flat_vq(ASDF *record, int frame, void *out, const Quantiser &q) {
  const F_VECTOR *x = fast(record, q.input, frame);
  if (x == nullptr) return nullptr;
  const FE_CODEBOOK_OBJECTS &o = record->attributes.*q.objects;
  if (!usable(o, x, q)) return nullptr;
  return put(out, nearest_codeword(x, o.codebook, o.weights, o.distances), q.function);
}

// Walks the tree to a leaf, then returns that leaf or the best of the codewords the leaf maps to.
// It takes the vector as an argument so that vectors from outside the record's slots can be
// quantised too.
void *tree_vq_of(ASDF *record, const F_VECTOR *x, void *out, const Quantiser &q, const BINARY_TREE *tree) {
  if (x == nullptr) return nullptr;
  if (tree == nullptr) return missing(q.function, "binary tree");
  const int leaf = binary_tree_leaf(tree, x);
  // A negative leaf means the vector doesn't suit the tree, so it must not be used to index the
  // mapping.
  if (leaf < 0) {
    report_nonfatal_error(q.function, "vector of %d values for a tree of %d\n", x->length, tree->element_count);
    return nullptr;
  }
  const FE_CODEBOOK_OBJECTS &o = record->attributes.*q.objects;
  // Without a mapping the leaf number is the result and no codebook is needed. Once a mapping has
  // been announced, a missing one is an error and never falls back to the leaf.
  if (!o.mapping_given) return put(out, leaf, q.function);
  if (o.mapping == nullptr || leaf >= o.mapping->length || o.mapping->vectors[leaf] == nullptr) {
    report_nonfatal_error(q.function, "the leaf mapping has no entry for leaf %d\n", leaf);
    return nullptr;
  }
  if (!usable(o, x, q)) return nullptr;
  // The mapping's candidates are codeword numbers written as floats: each must name a codeword.
  const F_VECTOR *candidates = o.mapping->vectors[leaf];
  for (int i = 0; i < candidates->length; ++i) {
    const float c = candidates->values[i];
    // For a codebook of 256, only whole numbers from 0 to 255 pass. A value of 3.5 fails the floor
    // test, and a NaN fails the range test because of the negation.
    if (!(c >= 0.0f && c < static_cast<float>(o.codebook->length)) || c != std::floor(c)) {
      report_nonfatal_error(q.function, "leaf %d maps to %g, not a codeword of the %d of its codebook\n", leaf,
                            static_cast<double>(c), o.codebook->length);
      return nullptr;
    }
  }
  if (candidates->length < 1) {
    report_nonfatal_error(q.function, "leaf %d maps to no codeword\n", leaf);
    return nullptr;
  }
  // Only the leaf's candidates are compared, so the result is the nearest of those and not
  // necessarily of the whole codebook.
  return put(out,
             nearest_candidate(x, o.codebook, o.weights, o.distances, candidates->length, candidates->values),
             q.function);
}

void *tree_vq(ASDF *record, int frame, void *out, const Quantiser &q, const BINARY_TREE *tree) {
  return tree_vq_of(record, fast(record, q.input, frame), out, q, tree);
}

constexpr Quantiser MEL{"frame_compute_vq_cep", "mel codebook", FAST_CEPSTRUM, &FE_FAST_ATTRIB::mel};
constexpr Quantiser DELTA{"frame_compute_vq_dcep", "delta codebook", FAST_DELTA_CEPSTRUM, &FE_FAST_ATTRIB::delta};
constexpr Quantiser DELTA_DELTA{"frame_compute_vq_ddcep", "delta-delta codebook", FAST_DELTA_DELTA_CEPSTRUM,
                                &FE_FAST_ATTRIB::delta_delta};
constexpr Quantiser SINGLE{"frame_compute_vq_single_feature", "single-feature codebook", FAST_SINGLE_FEATURE,
                           &FE_FAST_ATTRIB::single_feature};

// Works on a copy, so the shared description keeps the flat form's name and only the error
// messages of the tree form change.
Quantiser tree_form(Quantiser q, const char *function) {
  q.function = function;
  return q;
}

}  // namespace

void *frame_compute_vq_egy(ASDF *record, int frame, void *out) {
  const F_VECTOR *e = fast(record, FAST_NORMALIZED_CEPSTRAL_ENERGY, frame);
  if (e == nullptr || e->length < 1) return nullptr;
  const FE_FAST_ATTRIB &a = record->attributes;
  // Truncates the plain quotient with no bottom value: 3.7 gives bin 3, and a negative quotient
  // becomes bin 0.
  const double q = std::trunc(static_cast<double>(e->values[0]) / a.c0_energy_bin_size);
  return put(out, clamp_bin(q, a.num_c0_energy_bins), "frame_compute_vq_egy");
}

void *frame_compute_vq_degy(ASDF *record, int frame, void *out) {
  const FE_FAST_ATTRIB &a = record->attributes;
  return energy_bin(record, frame, out, FAST_DELTA_CEPSTRAL_ENERGY, a.dc0_denergy_bottom_value,
                    a.dc0_denergy_bin_size, a.num_dc0_denergy_bins, "frame_compute_vq_degy");
}

void *frame_compute_vq_ddegy(ASDF *record, int frame, void *out) {
  const FE_FAST_ATTRIB &a = record->attributes;
  return energy_bin(record, frame, out, FAST_DELTA_DELTA_CEPSTRAL_ENERGY, a.ddc0_denergy_bottom_value,
                    a.ddc0_denergy_bin_size, a.num_ddc0_denergy_bins, "frame_compute_vq_ddegy");
}

void *frame_compute_vq_cep(ASDF *record, int frame, void *out) { return flat_vq(record, frame, out, MEL); }
void *frame_compute_vq_dcep(ASDF *record, int frame, void *out) { return flat_vq(record, frame, out, DELTA); }
void *frame_compute_vq_ddcep(ASDF *record, int frame, void *out) { return flat_vq(record, frame, out, DELTA_DELTA); }
void *frame_compute_vq_single_feature(ASDF *record, int frame, void *out) {
  return flat_vq(record, frame, out, SINGLE);
}

void *frame_compute_btvq_cep(ASDF *record, int frame, void *out) {
  // Built on the first call and kept, as its contents don't depend on the record. The tree is
  // passed separately because it does.
  static const Quantiser q = tree_form(MEL, "frame_compute_btvq_cep");
  return tree_vq(record, frame, out, q, record->attributes.mel.tree);
}
void *frame_compute_btvq_dcep(ASDF *record, int frame, void *out) {
  static const Quantiser q = tree_form(DELTA, "frame_compute_btvq_dcep");
  return tree_vq(record, frame, out, q, record->attributes.delta.tree);
}
void *frame_compute_btvq_ddcep(ASDF *record, int frame, void *out) {
  static const Quantiser q = tree_form(DELTA_DELTA, "frame_compute_btvq_ddcep");
  return tree_vq(record, frame, out, q, record->attributes.delta_delta.tree);
}
void *frame_compute_btvq_single_feature(ASDF *record, int frame, void *out) {
  static const Quantiser q = tree_form(SINGLE, "frame_compute_btvq_single_feature");
  // This tree comes from the attributes directly, not from the single_feature objects that supply
  // the mapping and codebook.
  return tree_vq(record, frame, out, q, record->attributes.single_feature_tree);
}

// Quantises a vector supplied by the caller with the mel tree, mapping and codebook. The
// description is built anew for each call because the function name in its errors varies; a null
// vector gives null without a message.
void *quantise_with_mel_tree(ASDF *record, const F_VECTOR *x, void *out, const char *function) {
  const Quantiser q = tree_form(MEL, function);
  return tree_vq_of(record, x, out, q, record->attributes.mel.tree);
}
