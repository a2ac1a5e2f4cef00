/*
 * Checks a package as a whole and writes its files below one directory. WritePackage starts with
 * Check and writes nothing if a problem is found, so the later steps rely on the tested sizes and
 * indices. Each step then encodes its part with the functions of model_records, writes the file
 * and, for most parts, adds configuration lines that name it. The configuration files come last,
 * once the files they name exist. A write that fails stops the run with the error set, and files
 * already written stay in place.
 */
#include "package.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

namespace model_writer {

namespace {

namespace fs = std::filesystem;

// The result of create_directories is ignored on purpose of the later test: without the directory
// the open fails, the stream stays failed, and the check after the output reports it. Binary mode
// keeps "\n" as one byte on every platform.
bool write_text(const fs::path &path, const std::string &text, std::string *error) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) {
    *error = "cannot write " + path.string();
    return false;
  }
  return true;
}

// Creates the directory as write_text does and likewise leaves a failure there to show up in the
// write.
bool write_bytes(const fs::path &path, const std::vector<std::uint8_t> &bytes, std::string *error) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (!WriteBytes(path.string(), bytes)) {
    *error = "cannot write " + path.string();
    return false;
  }
  return true;
}

// "<model>-<state>" split at its last '-'; false when the text after it is not a number.
bool split_distribution_name(const std::string &name, std::string *model, int *state) {
  // Splitting at the last '-' lets a model name contain dashes itself: "a-b-3" is model "a-b",
  // state 3. A dash at either end is refused, since the model or the state would be empty. On
  // false the outputs are untouched.
  const std::size_t dash = name.rfind('-');
  if (dash == std::string::npos || dash == 0 || dash + 1 >= name.size()) return false;
  const std::string digits = name.substr(dash + 1);
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  *model = name.substr(0, dash);
  *state = std::stoi(digits);
  return true;
}

// The numbers are positions in distributions_list, the order in which WeightsFile writes them, so
// reordering the list renumbers them. With three distributions and the second not needed the
// result is 0, 2. A not-needed name that matches no distribution has no effect.
std::vector<int> needed_distribution_numbers(const Package &p) {
  std::vector<int> needed;
  for (std::size_t k = 0; k < p.distributions_list.size(); ++k) {
    const std::string &name = p.distributions_list[k].name;
    if (std::find(p.not_needed_distributions.begin(), p.not_needed_distributions.end(), name) ==
        p.not_needed_distributions.end())
      needed.push_back(static_cast<int>(k));
  }
  return needed;
}

// The weight goes through FloatText to keep its shortest form, so 48 Gaussians and weight 0.5 give
// "<name>:48:0.5:" and then the threshold.
std::string feature_setting(const Feature &f) {
  return f.name + ":" + std::to_string(f.gaussians) + ":" + FloatText(f.weight) + ":" + std::to_string(f.threshold);
}

// Appends to the caller's list and runs every test, so one shortlist can report several problems.
void check_shortlist(const Package &p, const ShortlistFile &s, std::vector<std::string> *problems) {
  const ShortlistHeader &h = s.header;
  const std::string where = "shortlist " + s.file + ": ";
  if (h.version != "1.1" && h.version != "2" && h.version != "3" && h.version != "4")
    problems->push_back(where + "unknown version " + h.version);
  if (h.codebooks != static_cast<int>(p.mixtures.size()))
    problems->push_back(where + "codebooks must equal the number of mixtures");
  if (!p.features.empty() && h.gaussians_per_codebook != p.features[0].gaussians)
    problems->push_back(where + "Gaussians per codebook must equal the feature's size");
  // The encoder needs this exact test: its bit list is rounded up to whole bytes, so with 50
  // Gaussians a candidate 50 would still fit into the 7 bytes and go unnoticed.
  const int g = h.gaussians_per_codebook;
  for (const auto &leaf : s.candidates)
    for (const auto &list : leaf)
      for (int c : list)
        if (c < 0 || c >= g) problems->push_back(where + "candidate " + std::to_string(c) + " outside 0 .. G-1");
  if (h.version == "4" && static_cast<int>(s.trees.size()) != h.codebooks)
    problems->push_back(where + "one decision tree per codebook");
  // Fewer leaves than partitions are accepted, because the encoder writes zero bits for the rest;
  // extra ones would be dropped without notice.
  if (h.version != "4" && static_cast<int>(s.candidates.size()) > h.partitions)
    problems->push_back(where + "more leaves listed than partitions");
  // The hash is taken from the codebook that WritePackage encodes, so there must be nodes to
  // encode.
  if (s.hash_of_codebook && p.codebook.empty()) problems->push_back(where + "hash of a codebook the package lacks");
}

}  // namespace

// The name joins number and feature, so mixture 7 of a feature "f" is "7-f". The fixed word stands
// in when there is no feature to index.
std::string MixtureName(const Package &p, int m) {
  return std::to_string(m) + "-" + (p.features.empty() ? std::string("feature") : p.features[0].name);
}

// Goes through the whole package without stopping at a problem, so an empty result means that all
// tests passed. The order of the tests matters to callers, because WritePackage reports the first
// entry.
std::vector<std::string> Check(const Package &p) {
  std::vector<std::string> problems;
  if (p.version < 4) problems.push_back("package version must be 4 or more");
  const bool mixt = !p.mixtures.empty() || !p.distributions_list.empty();
  if (mixt && p.features.size() != 1) problems.push_back("a mixture package has exactly one feature");
  // Null without a feature; the tests that compare with its size or dimension are then skipped.
  const Feature *f = p.features.empty() ? nullptr : &p.features[0];
  if (f != nullptr && (f->gaussians < 1 || f->gaussians > 256 || f->dimension < 1))
    problems.push_back("feature " + f->name + ": size 1 .. 256 and dimension 1 or more");
  for (std::size_t m = 0; m < p.mixtures.size() && f != nullptr; ++m) {
    if (static_cast<int>(p.mixtures[m].size()) != f->gaussians)
      problems.push_back("mixture " + std::to_string(m) + " has " + std::to_string(p.mixtures[m].size()) +
                         " Gaussians, the feature " + std::to_string(f->gaussians));
    // The encoders would fill in a missing variance, but a package must state one value per
    // dimension.
    for (const Gaussian &g : p.mixtures[m])
      if (static_cast<int>(g.mean.size()) != f->dimension || g.variance.size() != g.mean.size())
        problems.push_back("mixture " + std::to_string(m) + ": a Gaussian's mean and variance must have dimension " +
                           std::to_string(f->dimension));
  }
  // An empty list is accepted and means that every mixture is needed; WritePackage expands it that
  // way.
  if (!p.mixture_needed.empty() && p.mixture_needed.size() != p.mixtures.size())
    problems.push_back("the needed-mixture list must cover every mixture");
  std::set<std::string> names;
  std::map<std::string, std::set<int>> states_named;
  for (const Distribution &d : p.distributions_list) {
    // insert returns false in second when the name is already in the set, which is how duplicates
    // show.
    if (!names.insert(d.name).second) problems.push_back("distribution " + d.name + " named twice");
    if (d.mixture < 0 || d.mixture >= static_cast<int>(p.mixtures.size()))
      problems.push_back("distribution " + d.name + " uses a missing mixture");
    else if (!p.mixture_needed.empty() && !p.mixture_needed[static_cast<std::size_t>(d.mixture)])
      problems.push_back("distribution " + d.name + " uses a mixture marked not needed");
    // WeightsFile writes the weights without a length, so a wrong number of bytes would shift
    // everything behind them.
    if (f != nullptr && static_cast<int>(d.weights.size()) != f->gaussians)
      problems.push_back("distribution " + d.name + " needs " + std::to_string(f->gaussians) + " weight bytes");
    std::string model;
    int state;
    // Well-formed names also fill states_named, which the loop over the models uses to find states
    // that have no distribution. It therefore has to be complete before that loop starts.
    if (!split_distribution_name(d.name, &model, &state))
      problems.push_back("distribution " + d.name + " is not named <model>-<state>");
    else
      states_named[model].insert(state);
  }
  std::set<std::string> model_names;
  for (const PhoneticModel &m : p.phonetic_models) {
    if (!model_names.insert(m.name).second) problems.push_back("model " + m.name + " named twice");
    const int s = static_cast<int>(m.distributions.size());
    if (s < 1 || s > 100) problems.push_back("model " + m.name + " needs 1 to 100 states");
    if (m.from.size() != m.to.size() || m.from.size() != m.log_probs.size() || m.from.empty() || m.from.size() > 255)
      problems.push_back("model " + m.name + ": 1 to 255 transitions, each with source, target and log probability");
    // A target may equal the state count, one past the last state, but a source may not: with 3
    // states, sources are 0 to 2 and targets 0 to 3. The loop stops at the shorter list because a
    // length mismatch was only reported above.
    for (std::size_t t = 0; t < m.from.size() && t < m.to.size(); ++t)
      if (m.from[t] < 0 || m.from[t] >= s || m.to[t] < 0 || m.to[t] > s)
        problems.push_back("model " + m.name + ": transition " + std::to_string(t) + " outside its states");
    // Every state needs a distribution of its own name: a model "a" with 2 states needs "a-0" and
    // "a-1". For an unknown model the lookup adds an empty set, so each of its states is reported.
    for (int i = 0; i < s && mixt; ++i)
      if (!states_named[m.name].count(i))
        problems.push_back("model " + m.name + " state " + std::to_string(i) + " has no distribution " + m.name + "-" +
                           std::to_string(i));
  }
  for (const ShortlistFile &s : p.shortlists) check_shortlist(p, s, &problems);
  // Each file would be written under the same configuration key, so a second one would make that
  // setting ambiguous.
  if (p.quantization.size() > 1) problems.push_back("at most one quantisation file");
  for (const auto &[file, bins] : p.quantization)
    if (bins.means.empty() || bins.means.size() > 256 || bins.means.size() != bins.inverse_deviations.size())
      problems.push_back("quantisation " + file + ": 1 to 256 bins, as many means as inverse deviations");
  // Unique numbers start at 0, so with 10 unique Gaussians the last valid one is 9.
  for (const ClusterEntry &e : p.cluster)
    if (e.unique < 0 || e.unique >= p.cluster_unique)
      problems.push_back("cluster entry of " + e.mixture + " names a unique Gaussian outside 0 .. U-1");
  // The VQ file stores no row length; its reader can only take it from the number of
  // distributions.
  for (const VqFeature &v : p.vq_features)
    for (const auto &row : v.rows)
      if (row.size() != p.distributions_list.size())
        problems.push_back("VQ feature " + v.name + ": every row holds one byte per distribution");
  // Children start at 1 because 0 is the root, and linking back to it would make the encoder
  // recurse without end. The default -1 of an unset child is caught too.
  for (const CodebookNode &n : p.codebook)
    if (!n.leaf && (n.first < 1 || n.second < 1 || n.first >= static_cast<int>(p.codebook.size()) ||
                    n.second >= static_cast<int>(p.codebook.size())))
      problems.push_back("codebook node with a missing child");
  for (const auto &[file, entries] : p.labeled_arrays)
    for (const LabeledMixture &e : entries)
      if (e.label.size() >= 10000) problems.push_back("labelled array " + file + ": label too long");
  return problems;
}

// On false the error holds the first problem found by Check or the file that could not be written.
bool WritePackage(const Package &p, const std::string &directory, std::string *error) {
  const std::vector<std::string> problems = Check(p);
  if (!problems.empty()) {
    *error = problems.front();
    return false;
  }
  std::error_code ec;
  // Paths in the configuration are built from this absolute directory, so they do not depend on
  // where a later program is started.
  const fs::path dir = fs::absolute(directory, ec);
  std::vector<std::pair<std::string, std::string>> config = {{"mp.Version", std::to_string(p.version)}};
  const bool mixt = !p.mixtures.empty();
  if (mixt || !p.vq_file.empty()) {
    std::vector<std::string> model_names;
    for (const PhoneticModel &m : p.phonetic_models) model_names.push_back(m.name);
    // Only the inventory is sorted, by byte value; the models file keeps the order of the package.
    std::sort(model_names.begin(), model_names.end());
    const fs::path inv = dir / p.inventory;
    const std::vector<int> needed = needed_distribution_numbers(p);
    std::vector<bool> mixtures_needed = p.mixture_needed;
    if (mixtures_needed.empty()) mixtures_needed.assign(p.mixtures.size(), true);
    // The chain stops at the first write that fails, which has already set the error.
    if (!write_text(inv, ModelInventoryText(model_names), error) ||
        !write_text(inv.string() + ".dist",
                    DistributionInventoryText(static_cast<int>(p.distributions_list.size()), needed), error) ||
        !write_text(inv.string() + ".mixt", MixtureInventoryText(mixtures_needed), error) ||
        !write_text(dir / p.models, PhoneticModelsText(p.phonetic_models), error))
      return false;
    config.push_back({"rec.pass1.pp.Inventory", inv.string()});
    config.push_back({"rec.pass1.pp.Models", (dir / p.models).string()});
    config.push_back({"rec.pass1.pp.Method", "standard"});
  }
  if (mixt) {
    // The two files share this base and differ in their suffix; the configuration names only the
    // base.
    const fs::path base = dir / p.distributions;
    std::vector<NamedMixture> named;
    for (std::size_t m = 0; m < p.mixtures.size(); ++m)
      named.push_back({MixtureName(p, static_cast<int>(m)), p.mixtures[m]});
    std::vector<WeightedDistribution> weighted;
    // The extra braces make a list of one weight list, matching the single feature that Check
    // requires of a package with mixtures.
    for (const Distribution &d : p.distributions_list) weighted.push_back({d.name, d.mixture, {d.weights}});
    const Feature &f = p.features[0];
    if (!write_bytes(base.string() + ".cd", MixturesFile(named), error) ||
        !write_bytes(base.string() + ".mw", WeightsFile({{f.name, f.gaussians}}, weighted), error))
      return false;
    config.push_back({"rec.pass1.pp.Distributions", base.string()});
    config.push_back({"obs.ObservationMethod", "mixt"});
  }
  if (!p.vq_file.empty()) {
    std::vector<std::string> names;
    for (const Distribution &d : p.distributions_list) names.push_back(d.name);
    if (!write_bytes(dir / p.vq_file, VqDistributionsFile(p.vq_features, names), error)) return false;
    // When there are mixtures too, the VQ file is still written, but the distributions and the
    // method set above stay in force.
    if (!mixt) {
      config.push_back({"rec.pass1.pp.Distributions", (dir / p.vq_file).string()});
      config.push_back({"obs.ObservationMethod", "vq"});
    }
  }
  if (!p.features.empty()) {
    config.push_back({"obs.NumFeatures", std::to_string(p.features.size())});
    for (std::size_t i = 0; i < p.features.size(); ++i)
      config.push_back({"obs.Feature" + std::to_string(i), feature_setting(p.features[i])});
  }
  // Kept beyond the write because a shortlist below may carry the checksum of exactly these bytes;
  // the codebook must be encoded before the shortlists.
  std::vector<std::uint8_t> codebook;
  if (!p.codebook.empty()) {
    codebook = CodebookFile(p.codebook, p.codebook_dimension);
    if (!write_bytes(dir / p.codebook_file, codebook, error)) return false;
  }
  for (std::size_t i = 0; i < p.shortlists.size(); ++i) {
    const ShortlistFile &s = p.shortlists[i];
    ShortlistHeader header = s.header;
    // The header is a copy, so the package stays unchanged. The cast keeps the bits, so a checksum
    // above 2147483647 appears as a negative number in the header text.
    if (s.hash_of_codebook) header.partitioning_hash = static_cast<std::int32_t>(FileChecksum(codebook));
    const std::vector<std::uint8_t> bytes = header.version == "4" ? DecisionTreeShortlistFile(header, s.trees)
                                                                  : BitListShortlistFile(header, s.candidates);
    if (!write_bytes(dir / s.file, bytes, error)) return false;
    config.push_back({"obs.Shortlist" + std::to_string(i), (dir / s.file).string()});
  }
  for (const auto &[file, bins] : p.quantization) {
    if (!write_text(dir / file, GaussianQuantizationText(bins), error)) return false;
    config.push_back({"obs.GaussianQuantization", (dir / file).string()});
  }
  if (!p.cluster_file.empty()) {
    if (!write_text(dir / p.cluster_file, ClusterText(p.cluster_unique, p.cluster), error)) return false;
    config.push_back({"obs.GaussianCluster", (dir / p.cluster_file).string()});
  }
  // These files get no configuration line here; a package that needs one has to supply it through
  // its settings.
  for (const auto &[file, entries] : p.labeled_arrays) {
    const bool cohorts = p.cohorts_databases.count(file) != 0;
    if (!write_bytes(dir / file, cohorts ? CohortsDatabaseFile(entries) : LabeledMixtureArrayFile(entries), error))
      return false;
  }
  // Extra settings follow the generated lines. A key that occurs in both is written twice, not
  // replaced.
  for (const auto &setting : p.settings) config.push_back(setting);
  std::string models_config;
  for (const auto &[key, value] : config) models_config += key + "=" + value + "\n";
  // The last file is created empty.
  return write_text(dir / "models.configuration", models_config, error) &&
         write_text(dir / "package.configuration", "mp.Version=" + std::to_string(p.version) + "\n", error) &&
         write_text(dir / "voxira-resources.defaults", "", error);
}

}  // namespace model_writer
