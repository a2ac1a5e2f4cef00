// Mixture evaluation of the Gaussian-mixture scorer: a distribution's score is the sum over its
// features of its weighted mixture score; each (mixture, frame) is evaluated once into a cached
// record of the Gaussians that lie within the feature's beam of the best.

#include <cstring>
#include <limits>

#include "front-end/models/distribution_resource.h"
#include "front-end/features/front_end.h"
#include "front-end/models/gaussian.h"
#include "front-end/models/gaussian_cluster.h"
#include "front-end/models/gaussian_quantization.h"
#include "front-end/scoring/obs_mixt.h"
#include "front-end/models/shortlist.h"
#include "utilities/logprob.h"
#include "utilities/messages.h"

namespace {

constexpr float kScoreFloor = -10000.0f;
// A record without a kept Gaussian has no weight to add: it pays the largest a byte can give.
constexpr int kEmptyRecordWeight = 255 << 10;

// (10000.5 x score - c) x weight, truncated toward zero, in float as written; values beyond the
// int range (only reachable with an extreme Gaussian weight setting) are held at its ends.
int adjusted(float score, int constant, float weight) {
  const float v = (kNaturalLogToLogProb * score - static_cast<float>(constant)) * weight;
  if (!(v > -2147483520.0f)) return std::numeric_limits<int>::min() / 2;
  if (v > 2147483520.0f) return std::numeric_limits<int>::max() / 2;
  return static_cast<int>(v);
}

}  // namespace

ScaledLogProb ObsMixt::Eval(const ObsDistribution *distribution, int t, int) {
  if (t < 0) report_fatal_error("ObsMixt :: Eval", "Frame = %d\n", t);
  const auto *d = static_cast<const Distribution *>(distribution);
  LogProb total = 0;
  for (int f = features.n - 1; f >= 0; --f) {
    const unsigned char *w = d->weights[f];
    const MixtureRecord *r = MixtEvalMixture(d->mixtures[f], f, t);
    const MixturePair *p = r->pairs;
    LogProb s;
    if (r->count == 0) {
      s = r->best - kEmptyRecordWeight;
    } else {
      s = p[0].score - (w[p[0].component] << 10);
      if (sum_probs != 0) {
        for (int k = r->count - 1; k >= 1; --k) s = LogAdd(s, p[k].score - (w[p[k].component] << 10));
      } else {
        for (int k = r->count - 1; k >= 1; --k) {
          const LogProb v = p[k].score - (w[p[k].component] << 10);
          if (v > s) s = v;
        }
      }
    }
    total += s;
  }
  return ToScaledLogProb(total);
}

int ObsMixt::MixtGetGaussianShortlist(int t, const Mixture *m, int f, unsigned char *list) {
  const int size = m->mixture->m;
  const SHORTLIST *s = shortlists[f];
  if (s == nullptr) {
    for (int k = 0; k < size; ++k) list[k] = static_cast<unsigned char>(k);
    return size;
  }
  unsigned char found[kMaxGaussiansPerCodebook];
  int count = 0;
  if (s->method != SHORTLIST_DECISION_TREES) {
    const float *leaf_frame = front_end->get_frame(shortlist_indices[f], t);
    if (leaf_frame == nullptr)
      report_fatal_error("ObsMixt :: MixtGetGaussianShortlist", "FrontEnd failure on feature %s, frame %d\n",
                         s->compute_structure_name, t);
    int leaf;
    std::memcpy(&leaf, leaf_frame, sizeof leaf);  // the leaf feature holds 32-bit integers
    shortlist_get_charlist(s, leaf, m->number, found, &count);
  } else {
    const int index = feature_indices[static_cast<std::size_t>(f)];
    const float *x = front_end->get_frame(index, t);
    if (x == nullptr)
      report_fatal_error("ObsMixt :: MixtGetGaussianShortlist", "FrontEnd failure on feature %s, frame %d\n",
                         features.names[f].c_str(), t);
    if (!ShortlistApplyVersion4(s, x, front_end->length(index), m->number, found, &count)) {
      report_nonfatal_error("ObsMixt :: MixtGetGaussianShortlist", "Failed ShortlistApplyVersion4\n");
      count = 0;
    }
  }
  // A shortlist may be made for more Gaussians than this mixture has.
  int n = 0;
  for (int k = 0; k < count; ++k)
    if (found[k] < size) list[n++] = found[k];
  return n;
}

int ObsMixt::EvaluateClustered(const Mixture *m, int f, int t, const float *x, float beam,
                               const unsigned char *list, int n, float *scores, float *best, int *best_position) {
  UniqueGaussianEntry *row = unique_caches_[static_cast<std::size_t>(f)]->Row(t);
  const int unique = unique_caches_[static_cast<std::size_t>(f)]->unique_count();
  const std::vector<std::uint16_t> &map = clusters->maps[static_cast<std::size_t>(m->number)];
  CONT_DIST *const *gaussians = m->mixture->gaussians;
  float threshold = -kNeverScore;
  float top = -kNeverScore;
  int top_position = 0;
  int evaluated = n;
  for (int k = 0; k < n; ++k) {
    const int g = list[k];
    const int u = static_cast<std::size_t>(g) < map.size() ? map[static_cast<std::size_t>(g)] : kNoUniqueGaussian;
    float score;
    if (u >= unique) {
      // A component that the file does not tie is its own Gaussian and is not shared.
      score = continuous_distribution_log_prob(gaussians[g], x, threshold);
    } else if (row[u].stamp == t) {
      score = row[u].value;
      --evaluated;
    } else if (t > 0 && row[u].stamp == -t && threshold > row[u].value) {
      score = -kNeverScore;
      --evaluated;
    } else {
      float bound;
      score = continuous_distribution_log_prob_with_bound(gaussians[g], x, threshold, &bound);
      if (score > -kNeverScore) {
        row[u] = {t, score};
      } else if (t > 0) {
        // Given up below the threshold: the score is below it, so a later mixture whose threshold
        // is higher would give it up too.
        row[u] = {-t, threshold};
      }
    }
    scores[k] = score;
    if (score > top) {
      top = score;
      top_position = k;
      threshold = score - beam;
    }
  }
  *best = top;
  *best_position = top_position;
  return evaluated;
}

const MixtureRecord *ObsMixt::MixtEvalMixture(const Mixture *m, int f, int t) {
  MixtureRecord *r = caches_[static_cast<std::size_t>(f)]->Record(m->number, t);
  if (r == nullptr) report_fatal_error("ObsMixt :: MixtEvalMixture", "mixture %d has no cache\n", m->number);
  if (r->frame == t) return r;
  const float beam = static_cast<float>(thresholds[f]) / kNaturalLogToLogProb;
  const int c = constants[f];
  unsigned char *list = candidates_.data();
  float *scores = scores_.data();
  const int n = MixtGetGaussianShortlist(t, m, f, list);
  const float *x = front_end->get_frame(feature_indices[static_cast<std::size_t>(f)], t);
  if (x == nullptr)
    report_fatal_error("ObsMixt :: MixtEvalMixture", "FrontEnd failure on feature %s, frame %d\n",
                       features.names[f].c_str(), t);
  CONT_DIST *const *gaussians = m->mixture->gaussians;
  float best = kScoreFloor;
  int position = 0;
  int evaluated = n;
  if (n > 0) {
    if (clusters != nullptr)
      evaluated = EvaluateClustered(m, f, t, x, beam, list, n, scores, &best, &position);
    else if (quantization_on != 0)
      evaluate_quantized_gaussian_list(gaussians, x, beam, list, n, scores, &best, &position, bins->means,
                                       bins->inverse_deviations);
    else if (static_cast<std::size_t>(f) < layouts_.size() && layouts_[static_cast<std::size_t>(f)]->Has(m->number))
      layouts_[static_cast<std::size_t>(f)]->Evaluate(m->number, x, beam, list, n, scores, &best, &position);
    else
      evaluate_gaussian_list(gaussians, x, beam, list, n, scores, &best, &position);
    if (best < kScoreFloor) {
      best = kScoreFloor;
      scores[position] = kScoreFloor;
    }
  }
  int count = 0;
  for (int k = 0; k < n; ++k) {
    // The best is always kept, so that a beam of 0 still leaves the record a Gaussian to weight.
    if (best - scores[k] < beam || k == position)
      r->pairs[count++] = {list[k], adjusted(scores[k], c, gaussian_weight)};
  }
  r->best = adjusted(best, c, gaussian_weight);
  r->count = count;
  r->frame = t;
  gaussians_kept[f] += count;
  gaussians_evaluated[f] += evaluated;
  ++mixtures_evaluated[f];
  if (best > frame_best[f]) frame_best[f] = best;
  return r;
}
