/*
 * Builds each model file front to back in a ByteSink or a string: an identifying number, version
 * line or count first, then the records in list order. The mixture encoders nest, so that a file
 * encoder writes a name or label, a mixture encoder the header, and a Gaussian encoder the values.
 * Counts are mostly taken from one list and parallel lists are written without a count of their
 * own, so callers must pass lists of matching length. The functions share no state, and the range
 * checks on a whole package are left to Check in package.cpp.
 */
#include "model_records.h"

#include <charconv>
#include <cmath>

namespace model_writer {

namespace {

// Only an empty list is replaced. A list with values goes out as it is, so it must already hold n
// values or the fields after it shift.
std::vector<float> or_zeros(const std::vector<float> &values, std::size_t n) {
  return values.empty() ? std::vector<float>(n, 0.0f) : values;
}

// Puts single spaces between the values and none at the ends; an empty list gives an empty string.
std::string join(const std::vector<int> &values) {
  std::string text;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) text += ' ';
    text += std::to_string(values[i]);
  }
  return text;
}

// Writes the node, then its whole first subtree, then its second, so no child index reaches the
// file. The links must form a tree, because the recursion ends only at leaves. An index outside
// the list, such as the default -1, makes at() throw.
void append_codebook_node(ByteSink &out, const std::vector<CodebookNode> &nodes, int index, int n) {
  const CodebookNode &node = nodes.at(static_cast<std::size_t>(index));
  out.Int32(0).Int32(n).Int32(0).Int32(node.leaf ? 1 : 0);
  if (node.leaf) {
    out.Int32(node.leaf_number).Floats(std::vector<float>(static_cast<std::size_t>(n), 0.0f)).Float32(0.0f);
    return;
  }
  // The 0 fills the slot where a leaf puts its number; the normal and offset follow where a leaf
  // has zeros.
  out.Int32(0).Floats(or_zeros(node.normal, static_cast<std::size_t>(n))).Float32(node.offset);
  out.Floats(std::vector<float>(static_cast<std::size_t>(n), 0.0f)).Int32(0);
  append_codebook_node(out, nodes, node.first, n);
  append_codebook_node(out, nodes, node.second, n);
}

}  // namespace

// to_chars ignores the locale, so the decimal point is a '.' everywhere. It writes no terminating
// null, which is why the string ends at result.ptr; 64 characters are more than a float's shortest
// form needs.
std::string FloatText(float value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// With occupancy 2 and a mean value of 3 the sum is 6; dividing by the occupancy gives the mean
// back.
std::vector<float> FirstOrderSums(const Gaussian &g) {
  std::vector<float> sums;
  for (float m : g.mean) sums.push_back(g.occupancy * m);
  return sums;
}

std::vector<float> SecondOrderSums(const Gaussian &g) {
  std::vector<float> sums;
  for (std::size_t i = 0; i < g.mean.size(); ++i) {
    const float v = i < g.variance.size() ? g.variance[i] : 1.0f;
    sums.push_back(g.occupancy * (v + g.mean[i] * g.mean[i]));
  }
  return sums;
}

// The count comes from the caller, not from the header's lists, so each of those must be empty or
// hold exactly that many values.
void AppendMixtureHeader(ByteSink &out, int count, const MixtureHeader &header) {
  const std::size_t m = static_cast<std::size_t>(count);
  out.Int32(count).Int32(0);
  out.Floats(or_zeros(header.weights, m)).Floats(or_zeros(header.log_weights, m));
  out.Float32(header.extra1).Floats(or_zeros(header.extras, m)).Float32(header.extra2);
}

void AppendCompactGaussian(ByteSink &out, const Gaussian &g) {
  out.Int32(kDiagonalType).Int32(static_cast<std::int32_t>(g.mean.size()));
  out.Float32(g.occupancy).Float32(g.constant);
  out.Floats(FirstOrderSums(g)).Floats(SecondOrderSums(g));
}

void AppendFullGaussian(ByteSink &out, const Gaussian &g) {
  const std::size_t n = g.mean.size();
  std::vector<float> inverse = g.inverse_deviation;
  // Inverse deviations given by the caller win; otherwise they are derived, so a variance of 0.25
  // gives 1 / 0.5 = 2.
  if (inverse.empty())
    for (std::size_t i = 0; i < n; ++i) inverse.push_back(1.0f / std::sqrt(i < g.variance.size() ? g.variance[i] : 1.0f));
  out.Int32(kDiagonalType).Int32(static_cast<std::int32_t>(n)).Float32(g.occupancy).Float32(g.constant);
  out.Floats(g.mean).Floats(or_zeros(g.variance, n)).Floats(inverse);
  out.Floats(or_zeros(g.first_order, n)).Floats(or_zeros(g.second_order, n));
}

// The default header makes the weights, log weights and extras all zero. The weights of a package
// written this way are kept per distribution, in the output of WeightsFile.
void AppendCompactMixture(ByteSink &out, const std::vector<Gaussian> &gaussians) {
  AppendMixtureHeader(out, static_cast<int>(gaussians.size()), MixtureHeader());
  for (const Gaussian &g : gaussians) AppendCompactGaussian(out, g);
}

void AppendFullMixture(ByteSink &out, const MixtureHeader &header, const std::vector<Gaussian> &gaussians) {
  AppendMixtureHeader(out, static_cast<int>(gaussians.size()), header);
  for (const Gaussian &g : gaussians) AppendFullGaussian(out, g);
}

// The type number is a line of decimal text, while the entry count right after the newline is
// binary.
std::vector<std::uint8_t> LabeledMixtureArrayFile(const std::vector<LabeledMixture> &entries) {
  ByteSink out;
  out.Text(std::to_string(kLabeledArrayType) + "\n").Int32(static_cast<std::int32_t>(entries.size()));
  for (const LabeledMixture &e : entries) {
    out.CountedString(e.label);
    AppendFullMixture(out, e.header, e.gaussians);
  }
  return out.bytes();
}

// Embeds the complete labelled array file, including its own type line, behind the two leading
// numbers.
std::vector<std::uint8_t> CohortsDatabaseFile(const std::vector<LabeledMixture> &entries, std::int32_t version) {
  ByteSink out;
  out.Int32(kCohortsDatabaseMagic).Int32(version).Raw(LabeledMixtureArrayFile(entries));
  return out.bytes();
}

// Has the same outline as the labelled array, but with compact mixtures, whose header fields
// besides the count are zero.
std::vector<std::uint8_t> MixturesFile(const std::vector<NamedMixture> &mixtures) {
  ByteSink out;
  out.Text(std::to_string(kMixturesMagic) + "\n").Int32(static_cast<std::int32_t>(mixtures.size()));
  for (const NamedMixture &m : mixtures) {
    out.CountedString(m.name);
    AppendCompactMixture(out, m.gaussians);
  }
  return out.bytes();
}

// All feature names come first and all sizes after them, so the two loops cannot be merged without
// changing the layout.
std::vector<std::uint8_t> WeightsFile(const std::vector<WeightFeature> &features,
                                      const std::vector<WeightedDistribution> &distributions) {
  ByteSink out;
  out.Int32(kWeightsMagic).Int32(static_cast<std::int32_t>(features.size()));
  for (const WeightFeature &f : features) out.CountedString(f.name);
  for (const WeightFeature &f : features) out.Int32(f.size);
  out.Int32(static_cast<std::int32_t>(distributions.size()));
  for (const WeightedDistribution &d : distributions) {
    out.CountedString(d.name).Int32(d.mixture);
    // Nothing here writes a feature name or a length beside a weight list. The lists must
    // therefore follow the order of the features, each with as many bytes as that feature's size.
    for (const auto &w : d.weights) out.Raw(w);
  }
  return out.bytes();
}

std::string ModelInventoryText(const std::vector<std::string> &names) {
  std::string text;
  for (const std::string &name : names) text += name + "\n";
  return text;
}

// The total counts all distributions, the second number only the needed ones. A total of 3 with 0
// and 2 needed gives the lines "3 2", "0 0" and "2 0".
std::string DistributionInventoryText(int total, const std::vector<int> &needed) {
  std::string text = std::to_string(total) + " " + std::to_string(needed.size()) + "\n";
  for (int k : needed) text += std::to_string(k) + " 0\n";
  return text;
}

// The first line is the length of the list, not the number of needed mixtures: {true, false} gives
// "2", "1", "-1".
std::string MixtureInventoryText(const std::vector<bool> &needed) {
  std::string text = std::to_string(needed.size()) + "\n";
  for (bool n : needed) text += n ? "1\n" : "-1\n";
  return text;
}

// Each model is one line: name, state count, transition count, then the lists, set apart by two
// spaces. The transition count is the length of from, so to and log_probs must be equally long.
// One state on distribution 0 with transitions 0 to 0 and 0 to 1, log probabilities -5 and -7 and
// exit 0 gives "A 1 2  0  0 0  0 1  -5 -7  0".
std::string PhoneticModelsText(const std::vector<PhoneticModel> &models) {
  std::string text = "PhoneticModels " + std::to_string(models.size()) + "\n";
  for (const PhoneticModel &m : models) {
    std::vector<int> lp(m.log_probs.begin(), m.log_probs.end());
    text += m.name + " " + std::to_string(m.distributions.size()) + " " + std::to_string(m.from.size()) + "  " +
            join(m.distributions) + "  " + join(m.from) + "  " + join(m.to) + "  " + join(lp) + "  " +
            std::to_string(m.exit_log_prob) + "\n";
  }
  return text;
}

// Any version other than 1.1, 2 and 3 takes the last branch, so an unknown one would get the
// version 4 lines; Check rejects it beforehand.
std::string ShortlistHeaderText(const ShortlistHeader &h) {
  std::string text = "ShortCutList v" + h.version + "\n";
  if (h.version == "1.1" || h.version == "2") {
    text += "NumLeaves " + std::to_string(h.partitions) + "\nNumCodebooks " + std::to_string(h.codebooks) + "\n";
  } else if (h.version == "3") {
    text += "Feature " + h.feature + "\nPartitioningMethod " + h.method + "\nComputeStructureName " +
            h.compute_structure + "\nPartitioningASDFAttributeName " + h.attribute + "\nPartitioningFilename " +
            h.partitioning_file + "\nPartitioningFileHash " + std::to_string(h.partitioning_hash) +
            "\nNumPartitions " + std::to_string(h.partitions) + "\nNumCodebooks " + std::to_string(h.codebooks) +
            "\n";
    if (h.write_gaussians_per_codebook) text += "GaussiansPerCodebook " + std::to_string(h.gaussians_per_codebook) + "\n";
  } else {
    text += "Feature " + h.feature + "\nNumCodebooks " + std::to_string(h.codebooks) + "\nGaussiansPerCodebook " +
            std::to_string(h.gaussians_per_codebook) + "\n";
  }
  return text;
}

std::vector<std::uint8_t> BitListShortlistFile(const ShortlistHeader &header,
                                               const std::vector<std::vector<std::vector<int>>> &candidates) {
  ByteSink out;
  out.Text(ShortlistHeaderText(header));
  // Rounds up to whole bytes: 48 Gaussians take 6 bytes and 50 take 7.
  const std::size_t bytes = static_cast<std::size_t>((header.gaussians_per_codebook + 7) / 8);
  for (int p = 0; p < header.partitions; ++p) {
    out.Text("Leaf " + std::to_string(p) + "\n");
    for (int k = 0; k < header.codebooks; ++k) {
      std::vector<std::uint8_t> bits(bytes, 0);
      // Leaves or codebooks missing from candidates still get a list of zero bits, so the file
      // holds partitions * codebooks lists whatever the caller left out. Candidate c sets bit c %
      // 8, counted from the lowest, of byte c / 8: candidate 10 adds the value 4 to byte 1.
      if (static_cast<std::size_t>(p) < candidates.size() && static_cast<std::size_t>(k) < candidates[p].size())
        for (int c : candidates[p][k]) bits.at(static_cast<std::size_t>(c / 8)) |= static_cast<std::uint8_t>(1u << (c % 8));
      out.Raw(bits);
    }
  }
  return out.bytes();
}

std::vector<std::uint8_t> DecisionTreeShortlistFile(const ShortlistHeader &header,
                                                    const std::vector<DecisionTree> &trees) {
  ByteSink out;
  out.Text(ShortlistHeaderText(header));
  for (const DecisionTree &t : trees) {
    // The table length is stored in 16 bits, so it must not exceed 32767; the node count has 32.
    out.Int16(static_cast<std::int16_t>(t.table.size()));
    for (std::uint32_t w : t.table) out.Uint32(w);
    out.Int32(static_cast<std::int32_t>(t.nodes.size()));
    for (const DecisionNode &n : t.nodes) out.Float32(n.threshold).Uint16(n.feature).Uint16(n.greater).Uint16(n.not_greater);
  }
  return out.bytes();
}

// The bin count is the number of means. The inverse deviations get no count, so there must be one
// for each mean, in the same order.
std::string GaussianQuantizationText(const QuantizationBins &bins) {
  std::string text = "Gaussian Quantization Version 1\n" + bins.comment + "\n" + std::to_string(bins.means.size()) +
                     " bins\nMeans:\n";
  for (float v : bins.means) text += FloatText(v) + "\n";
  text += "Siginvs:\n";
  for (float v : bins.inverse_deviations) text += FloatText(v) + "\n";
  return text + "End\n";
}

// The first line is the number of unique Gaussians, not of entries; several entries may name the
// same unique number.
std::string ClusterText(int unique_count, const std::vector<ClusterEntry> &entries) {
  std::string text = std::to_string(unique_count) + "\n";
  for (const ClusterEntry &e : entries)
    text += e.mixture + " " + std::to_string(e.component) + " " + std::to_string(e.unique) + "\n";
  return text;
}

std::vector<std::uint8_t> VqDistributionsFile(const std::vector<VqFeature> &features,
                                              const std::vector<std::string> &distributions) {
  ByteSink out;
  out.Int32(static_cast<std::int32_t>(features.size()));
  for (const VqFeature &f : features) out.CountedString(f.name);
  out.Int32(static_cast<std::int32_t>(distributions.size()));
  for (const std::string &d : distributions) out.CountedString(d);
  // The blocks repeat the order of the names above and carry only a row count. The row length is
  // not written: it has to equal the number of distributions, which Check enforces.
  for (const VqFeature &f : features) {
    out.Int32(kVqMagic).Int32(static_cast<std::int32_t>(f.rows.size()));
    for (const auto &row : f.rows) out.Raw(row);
  }
  return out.bytes();
}

// Without nodes the file is just the type line. With nodes, every node reachable from index 0 is
// written and the others are left out.
std::vector<std::uint8_t> CodebookFile(const std::vector<CodebookNode> &nodes, int n) {
  ByteSink out;
  out.Text(std::to_string(kCodebookType) + "\n");
  if (!nodes.empty()) append_codebook_node(out, nodes, 0, n);
  return out.bytes();
}

// The arithmetic wraps at 32 bits. Bytes 3 and 1 give 3 * 3 = 9, then 10 * 10 = 100, which loses
// two zero bits and becomes 25. The test for 0 in the loop is essential, as shifting 0 would never
// end. Empty input, or zero bytes alone, leaves h at 0 and returns 1.
std::uint32_t FileChecksum(const std::vector<std::uint8_t> &bytes) {
  std::uint32_t h = 0;
  for (std::uint8_t b : bytes) {
    const std::uint32_t t = h + b;
    h = t * t;
    while (h != 0 && (h & 1u) == 0) h >>= 1;
  }
  return h == 0 ? 1 : h;
}

}  // namespace model_writer
