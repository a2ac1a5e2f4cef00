/*
 * Ties the Gaussian shortlist to the mel tree and the mixtures it serves. The code count taken
 * from the tree is the number of leaves that the set-up check expects, and that check goes through
 * every leaf of every codebook. Frame scoring then gets its candidates by the code of the frame,
 * or the whole mixture when there is no shortlist.
 */
#include "front-end/record/vtn_shortlist.h"

#include "front-end/dsp/f_vector.h"
#include "front-end/models/gaussian_mixture.h"
#include "front-end/models/shortlist.h"
#include "front-end/record/asdf.h"
#include "front-end/vq/binary_tree.h"
#include "front-end/vq/weighted_vq.h"
#include "utilities/messages.h"

int VTNMelCodeCount(const ASDF *record, int dimension) {
  const FE_CODEBOOK_OBJECTS &mel = record->attributes.mel;
  if (mel.tree == nullptr || mel.tree->element_count != dimension) return 0;
  if (!mel.mapping_given) return binary_tree_count_leaves(mel.tree);
  return mel.codebook != nullptr ? mel.codebook->length : 0;
}

int VTNCheckShortlist(const SHORTLIST *shortlist, CONT_DIST_VECTOR *const *mixtures, int num_mixtures, int codes,
                      const char *reporter) {
  if (shortlist->bitlists == nullptr) {
    report_nonfatal_error(reporter, "The Gaussian shortlist holds decision trees, not lists per leaf\n");
    return 0;
  }
  if (shortlist->num_codebooks != num_mixtures) {
    report_nonfatal_error(reporter, "The Gaussian shortlist has %d codebooks for %d mixtures\n",
                          shortlist->num_codebooks, num_mixtures);
    return 0;
  }
  if (shortlist->num_partitions != codes) {
    report_nonfatal_error(reporter, "The Gaussian shortlist has %d leaves where the mel tree gives %d\n",
                          shortlist->num_partitions, codes);
    return 0;
  }
  unsigned char list[kMaxGaussiansPerCodebook];
  for (int s = 0; s < num_mixtures; ++s) {
    for (int leaf = 0; leaf < codes; ++leaf) {
      // Expanding each list once at set-up spares the frames this test. A list of 3, 7, 12 for a
      // mixture of 12 Gaussians is refused, since positions end at 11.
      int count = 0;
      shortlist_get_charlist(shortlist, leaf, s, list, &count);
      // Candidates come in ascending order: the last is the largest.
      if (count > 0 && list[count - 1] >= mixtures[s]->m) {
        report_nonfatal_error(reporter, "The Gaussian shortlist names Gaussian %d of mixture %d, which has %d\n",
                              list[count - 1], s, mixtures[s]->m);
        return 0;
      }
    }
  }
  return 1;
}

int VTNGaussianList(ASDF *record, const SHORTLIST *shortlist, const char *code_feature, int frame, int s, int n,
                    unsigned char *list, int *count) {
  if (shortlist == nullptr) {
    // The cast to a byte is exact only while n is at most 256.
    for (int g = 0; g < n; ++g) list[g] = static_cast<unsigned char>(g);
    *count = n;
    return 1;
  }
  *count = 0;
  // The count is already 0 here, so a failure leaves the caller an empty list. The code comes from
  // a computed feature and indexes the partitions, so its range is tested at each frame.
  const auto *code = static_cast<const I32_VECTOR *>(gsf_read(record, code_feature, frame));
  if (code == nullptr || code->length < 1 || code->values[0] < 0 || code->values[0] >= shortlist->num_partitions) {
    report_nonfatal_error("VTNGaussianList", "no shortlist leaf from %s at frame %d\n", code_feature, frame);
    return 0;
  }
  shortlist_get_charlist(shortlist, code->values[0], s, list, count);
  return 1;
}
