#pragma once
// Encoders of every model-file layout of a package: each turns plain values into the bytes (or the
// text) of one file or record. Numbers are big-endian 32-bit unless a layout says otherwise.

#include <cstdint>
#include <string>
#include <vector>

#include "byte_sink.h"

namespace model_writer {

inline constexpr std::int32_t kDiagonalType = 20;
inline constexpr std::int32_t kMixturesMagic = 131767;
inline constexpr std::int32_t kWeightsMagic = 25135;
inline constexpr std::int32_t kLabeledArrayType = 13300499;
inline constexpr std::int32_t kVqMagic = 221963;
inline constexpr std::int32_t kCodebookType = 123888;

// A diagonal Gaussian by its parameters; the compact record stores accumulator sums instead, which
// the writer forms from occupancy, mean and variance.
struct Gaussian {
  float occupancy = 1.0f;
  float constant = 0.0f;  // stored in the full record; the compact record's copy is ignored on load
  std::vector<float> mean;
  std::vector<float> variance;
  // Full record only: accumulators (zero when empty) and inverse deviations (1/sqrt(variance)
  // when empty).
  std::vector<float> inverse_deviation;
  std::vector<float> first_order;
  std::vector<float> second_order;
};

// First- and second-order sums of a Gaussian: occupancy * mean, occupancy * (variance + mean^2).
std::vector<float> FirstOrderSums(const Gaussian &g);
std::vector<float> SecondOrderSums(const Gaussian &g);

// Mixture header: count, unused word, weights, log weights, extra1, extras, extra2. Empty weight
// lists are written as zeros.
struct MixtureHeader {
  std::vector<float> weights;
  std::vector<float> log_weights;
  float extra1 = 0.0f;
  std::vector<float> extras;
  float extra2 = 0.0f;
};

void AppendMixtureHeader(ByteSink &out, int count, const MixtureHeader &header);
void AppendCompactGaussian(ByteSink &out, const Gaussian &g);
void AppendFullGaussian(ByteSink &out, const Gaussian &g);
void AppendCompactMixture(ByteSink &out, const std::vector<Gaussian> &gaussians);
// Full and extended mixtures share one layout: the header (with its kept fields) and full Gaussians.
void AppendFullMixture(ByteSink &out, const MixtureHeader &header, const std::vector<Gaussian> &gaussians);

struct LabeledMixture {
  std::string label;
  MixtureHeader header;
  std::vector<Gaussian> gaussians;
};
std::vector<std::uint8_t> LabeledMixtureArrayFile(const std::vector<LabeledMixture> &entries);
// A cohorts database: identifier 0x02020202 and version 1, then the labelled array.
inline constexpr std::int32_t kCohortsDatabaseMagic = 0x02020202;
std::vector<std::uint8_t> CohortsDatabaseFile(const std::vector<LabeledMixture> &entries, std::int32_t version = 1);

struct NamedMixture {
  std::string name;  // "<number>-<feature>"
  std::vector<Gaussian> gaussians;
};
std::vector<std::uint8_t> MixturesFile(const std::vector<NamedMixture> &mixtures);

struct WeightedDistribution {
  std::string name;
  std::int32_t mixture = 0;
  std::vector<std::vector<std::uint8_t>> weights;  // per feature, G_f bytes
};
struct WeightFeature {
  std::string name;
  std::int32_t size = 0;  // G_f
};
std::vector<std::uint8_t> WeightsFile(const std::vector<WeightFeature> &features,
                                      const std::vector<WeightedDistribution> &distributions);

// Text inventories: the model names (one a line), "D P" and the needed distribution numbers, "M"
// and one line per mixture (-1 when not needed).
std::string ModelInventoryText(const std::vector<std::string> &names);
std::string DistributionInventoryText(int total, const std::vector<int> &needed);
std::string MixtureInventoryText(const std::vector<bool> &needed);

struct PhoneticModel {
  std::string name;
  std::vector<int> distributions;  // one per state
  std::vector<int> from;
  std::vector<int> to;
  std::vector<std::int32_t> log_probs;
  std::int32_t exit_log_prob = 0;
};
std::string PhoneticModelsText(const std::vector<PhoneticModel> &models);

// Shortlists of versions 1.1, 2 and 3: header, then per leaf "Leaf p" and one bit list per codebook.
struct ShortlistHeader {
  std::string version;  // "1.1", "2", "3" or "4"
  std::string feature;
  std::string method = "binary-tree";
  std::string compute_structure;
  std::string attribute;
  std::string partitioning_file;
  std::int32_t partitioning_hash = 0;
  int partitions = 0;
  int codebooks = 0;
  int gaussians_per_codebook = 48;
  bool write_gaussians_per_codebook = false;  // version 3: the optional line
};
std::string ShortlistHeaderText(const ShortlistHeader &header);
// candidates[p][k] lists the Gaussians of leaf p, codebook k.
std::vector<std::uint8_t> BitListShortlistFile(const ShortlistHeader &header,
                                               const std::vector<std::vector<std::vector<int>>> &candidates);

struct DecisionNode {
  float threshold = 0.0f;
  std::uint16_t feature = 0;
  std::uint16_t greater = 0;
  std::uint16_t not_greater = 0;
};
struct DecisionTree {
  std::vector<std::uint32_t> table;
  std::vector<DecisionNode> nodes;
};
std::vector<std::uint8_t> DecisionTreeShortlistFile(const ShortlistHeader &header,
                                                    const std::vector<DecisionTree> &trees);

struct QuantizationBins {
  std::string comment = "written by the model-package writer";
  std::vector<float> means;
  std::vector<float> inverse_deviations;
};
std::string GaussianQuantizationText(const QuantizationBins &bins);

struct ClusterEntry {
  std::string mixture;
  int component = 0;
  int unique = 0;
};
std::string ClusterText(int unique_count, const std::vector<ClusterEntry> &entries);

struct VqFeature {
  std::string name;
  std::vector<std::vector<std::uint8_t>> rows;  // K rows of D bytes
};
std::vector<std::uint8_t> VqDistributionsFile(const std::vector<VqFeature> &features,
                                              const std::vector<std::string> &distributions);

// A binary-tree codebook node: a leaf with its number, or a hyperplane with two children.
struct CodebookNode {
  bool leaf = true;
  std::int32_t leaf_number = 0;
  std::vector<float> normal;
  float offset = 0.0f;
  int first = -1;  // child indices into the node list
  int second = -1;
};
// Nodes written depth first from root 0; n is the element count of every node.
std::vector<std::uint8_t> CodebookFile(const std::vector<CodebookNode> &nodes, int n);

// The checksum that shortlists carry of their partitioning file: h = (h + b)^2 over the bytes,
// trailing zero bits dropped, 0 turned into 1.
std::uint32_t FileChecksum(const std::vector<std::uint8_t> &bytes);

// Shortest decimal text that reads back to the same float.
std::string FloatText(float value);

}  // namespace model_writer
