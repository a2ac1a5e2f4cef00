#pragma once
// A model package as the writer holds it, and the writing of its files into a directory. Check()
// enforces the invariants that bind the files together, so that a package the writer accepts is
// one the readers can load:
// - every distribution is named <model>-<state> after a listed model, and each model state has one;
// - every distribution's mixture exists and has exactly G Gaussians of the feature's dimension;
// - mixture names are "<number>-<feature>" and numbers run 0 .. M-1;
// - weight bytes are G per distribution;
// - shortlists have one codebook per mixture and candidates below G.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "model_records.h"

namespace model_writer {

struct Feature {
  std::string name;
  int gaussians = 0;  // G
  int dimension = 0;  // n
  float weight = 1.0f;
  long threshold = 500000000;
};

struct Distribution {
  std::string name;
  int mixture = 0;
  std::vector<std::uint8_t> weights;  // G bytes
};

struct ShortlistFile {
  std::string file;
  ShortlistHeader header;
  std::vector<std::vector<std::vector<int>>> candidates;  // version 1.1 to 3
  std::vector<DecisionTree> trees;                         // version 4
  bool hash_of_codebook = false;  // version 3: take the hash of the package's codebook file
};

struct Package {
  int version = 4;
  std::string inventory = "models/inventory";      // INV, INV.dist, INV.mixt
  std::string distributions = "models/genone";     // B.cd, B.mw
  std::string models = "models/phonetic-models";   // MOD
  std::vector<Feature> features;                   // one (the mixture feature) for now
  std::vector<std::vector<Gaussian>> mixtures;     // by mixture number
  std::vector<bool> mixture_needed;                // empty: all needed
  std::vector<Distribution> distributions_list;
  std::vector<std::string> not_needed_distributions;
  std::vector<PhoneticModel> phonetic_models;
  std::vector<ShortlistFile> shortlists;
  std::map<std::string, QuantizationBins> quantization;  // file -> bins
  std::string cluster_file;
  int cluster_unique = 0;
  std::vector<ClusterEntry> cluster;
  std::string vq_file;
  std::vector<VqFeature> vq_features;
  std::string codebook_file;
  std::vector<CodebookNode> codebook;
  int codebook_dimension = 0;
  std::map<std::string, std::vector<LabeledMixture>> labeled_arrays;  // file -> entries
  std::set<std::string> cohorts_databases;                            // labelled arrays written as such
  std::vector<std::pair<std::string, std::string>> settings;          // extra configuration lines
};

// The broken invariants, one line each; empty when the package can be written.
std::vector<std::string> Check(const Package &package);

// Writes every file under dir (created as needed): the model files, the optional ones that the
// package has, and the configuration files "models.configuration", "package.configuration" and
// "voxira-resources.defaults". Paths in the configuration are absolute. False with a reason.
bool WritePackage(const Package &package, const std::string &dir, std::string *error);

// The name of mixture m: "<m>-<feature>".
std::string MixtureName(const Package &package, int m);

}  // namespace model_writer
