#include "package_output.h"

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "package.h"

namespace trainer {

// Frame likelihoods of these mixtures differ between phones by tens of nats, so per-frame phone
// posteriors sit at 0 or 1 and the right phone is often far below any pruning threshold. Taking
// the Gaussian scores at half their log softens the posteriors enough for posterior pruning at
// its default thresholds and for confidences; the search settings below are halved with them,
// which leaves the decode as it was.
constexpr const char *kAcousticWeight = "0.5";

int LogProbOf(double natural_log) { return static_cast<int>(std::lround(natural_log / std::log(1.0001))); }

int WeightByteOf(double weight) {
  return std::clamp(static_cast<int>(std::lround(-LogProbOf(std::log(weight)) / 1024.0)), 0, 255);
}

std::vector<std::string> RecognizerSettings(int rate) {
  const std::string name = rate == 8000 ? "digits-8k" : "digits-" + std::to_string(rate / 1000) + "k";
  return {"package.ID=VOXIRA," + name + ",1100,0",
          "rec.Interpret=FALSE",
          "rec.GenPartialResults=FALSE",
          "rec.GenConfidence=TRUE",
          "rec.ClipConfidenceScore=FALSE",
          "rec.SuppressNullResult=FALSE",
          "rec.PartialResultSeconds=0.5",
          // The search settings tuned on training voices (mivra-e2e-measure --tune): the beam, a word
          // transition weight against insertions, and the grammar weight. All three are in the units
          // of the halved acoustic scores (see kAcousticWeight). The models in context insert fewer
          // words than the phones alone did (-400, -500 at 8 kHz), so a lighter weight gains, most
          // over noise floors.
          "rec.Pruning=1000",
          "rec.pass1.gp.WTW=-200",
          "rec.GrammarWeight=0.5",
          "rec.pass1.gp.Method=fast",
          "rec.pass1.bt.Method=standard",
          // Audio must open even for file recognition; the native provider works without a
          // sound card through the loopback.
          "audio.Provider=native",
          // The audio side opens at the package's rate.
          rate == 8000 ? "audio.Format=8K-16bit-linear" : "audio.Format=16K-16bit-linear",
          // The enrollment tests stay off: their settings at the values that test nothing.
          "rec.ConsistencyThreshold=999999", "rec.EnrollCount=0", "rec.EnrollOffset=0", "rec.CCTestVersion=0",
          "rec.ClashThreshold=0", "rec.ConsistencyNorm=0",
          // Phone posteriors for confidence scores from the priors the trainer writes beside the
          // models. Pruning by them stays off (with confidence on it saves little); for a host that
          // turns it on, a window of five frames keeps the accuracy of the search without it at the
          // default thresholds, where two frames lose words a phone's onset is still unsure of.
          "rec.PPR=FALSE", "rec.pass1.gp.ppr_priors_file=${VOXIRA_PACKAGE}/phone-priors.txt",
          "rec.pass1.gp.ppr_window_size=5",
          // Word transition weights reach the first phone of every word after the first; this
          // shift, tuned on training voices, puts the equal error rate of the 16 kHz package's
          // confidences at the rejection threshold 45.
          "rec.pass1.gp.ppr_adjustment_per_unused_confidence_phone=-16500"};
}

namespace {

std::vector<model_writer::Gaussian> MixtureOf(const std::vector<Component> &components) {
  std::vector<model_writer::Gaussian> mixture;
  for (const Component &c : components) {
    model_writer::Gaussian gaussian;
    gaussian.occupancy = static_cast<float>(std::max(c.occupancy, 1.0));
    gaussian.mean.assign(c.mean.begin(), c.mean.end());
    gaussian.variance.assign(c.variance.begin(), c.variance.end());
    mixture.push_back(gaussian);
  }
  return mixture;
}

// Left-to-right transitions of a three-state model from its states' self-loops.
void AddTransitions(const double (&self_loop)[kStates], model_writer::PhoneticModel *out) {
  for (int s = 0; s < kStates; ++s) {
    out->from.push_back(s);
    out->to.push_back(s);
    out->log_probs.push_back(LogProbOf(std::log(self_loop[s])));
    if (s + 1 < kStates) {
      out->from.push_back(s);
      out->to.push_back(s + 1);
      out->log_probs.push_back(LogProbOf(std::log(1.0 - self_loop[s])));
    } else {
      out->exit_log_prob = LogProbOf(std::log(1.0 - self_loop[s]));
    }
  }
}

}  // namespace

bool WriteModelPackage(const PhoneModels &models, const std::vector<ContextModel> &contexts, int rate,
                       const std::string &dir, std::string *error) {
  model_writer::Package p;
  const int g = models.components();
  p.features.push_back({kFeature, g, kDimension});
  std::map<std::string, int> first_mixture;  // phone -> the mixture of its first state
  for (const PhoneModel &m : models.models()) {
    model_writer::PhoneticModel out;
    out.name = m.name;
    first_mixture[m.name] = static_cast<int>(p.mixtures.size());
    double self_loop[kStates];
    for (int s = 0; s < kStates; ++s) {
      const State &state = m.states[s];
      const int number = static_cast<int>(p.mixtures.size());
      model_writer::Distribution distribution{m.name + "-" + std::to_string(s), number, {}};
      for (const Component &c : state.components)
        distribution.weights.push_back(static_cast<std::uint8_t>(WeightByteOf(c.weight)));
      p.mixtures.push_back(MixtureOf(state.components));
      out.distributions.push_back(static_cast<int>(p.distributions_list.size()));
      p.distributions_list.push_back(distribution);
      self_loop[s] = state.self_loop;
    }
    AddTransitions(self_loop, &out);
    p.phonetic_models.push_back(out);
  }
  for (const ContextModel &m : contexts) {
    const auto phone = first_mixture.find(m.phone);
    if (phone == first_mixture.end()) {
      *error = "the context model " + m.name + " is of a phone without a model (" + m.phone + ")";
      return false;
    }
    model_writer::PhoneticModel out;
    out.name = m.name;
    for (int s = 0; s < kStates; ++s) {
      int number = phone->second + s;  // the phone's own mixture, unless the context has Gaussians of its own
      if (!m.components[s].empty()) {
        if (static_cast<int>(m.components[s].size()) != g || m.weights[s].size() != m.components[s].size()) {
          *error = "the context model " + m.name + " has not as many Gaussians as its phone";
          return false;
        }
        number = static_cast<int>(p.mixtures.size());
        p.mixtures.push_back(MixtureOf(m.components[s]));
      }
      model_writer::Distribution distribution{m.name + "-" + std::to_string(s), number, {}};
      for (double w : m.weights[s]) distribution.weights.push_back(static_cast<std::uint8_t>(WeightByteOf(w)));
      out.distributions.push_back(static_cast<int>(p.distributions_list.size()));
      p.distributions_list.push_back(distribution);
    }
    AddTransitions(m.self_loop, &out);
    p.phonetic_models.push_back(out);
  }
  for (const auto &setting : FrontEndSettings(rate, "${VOXIRA_PACKAGE}")) p.settings.push_back(setting);
  p.settings.push_back({"obs.GaussianWeight", kAcousticWeight});
  // A channel without energy has the log energy 0 dB, louder than a floor of one bit of noise
  // (about -20 dB), so digital silence after a dithered tail looks like an onset and words were
  // heard in it. At recognition a floor in every bin, the power of white noise of variance 1 after
  // pre-emphasis and window (sum of w^2 x 1.94 / N^2), turns digital silence into the quietest floor
  // the models know. The models are trained without it: trained with it they recognised less.
  p.settings.push_back({"fe.SpectralEnergyOffset", rate >= 16000 ? "0.0015" : "0.003"});
  if (!model_writer::WritePackage(p, dir, error)) return false;
  // The writer names files by absolute paths; a shipped package names them from its own place.
  const std::filesystem::path config = std::filesystem::path(dir) / "models.configuration";
  std::ifstream in(config);
  std::stringstream text;
  text << in.rdbuf();
  in.close();
  std::string body = text.str();
  const std::string absolute = std::filesystem::absolute(dir).lexically_normal().string();
  std::string prefix = absolute.back() == '/' ? absolute : absolute + "/";
  for (std::size_t at; (at = body.find(prefix)) != std::string::npos;)
    body.replace(at, prefix.size(), "${VOXIRA_PACKAGE}/");
  std::ofstream out(config, std::ios::trunc);
  out << body;
  if (!out) {
    *error = "cannot rewrite " + config.string();
    return false;
  }
  const std::filesystem::path package = std::filesystem::path(dir) / "package.configuration";
  std::ofstream settings(package, std::ios::app);
  for (const std::string &line : RecognizerSettings(rate)) settings << line << "\n";
  if (!settings) {
    *error = "cannot write " + package.string();
    return false;
  }
  return true;
}

bool WritePhonePriors(const PhoneModels &models, const std::vector<long> &frames, const std::string &dir,
                      std::string *error) {
  const std::filesystem::path path = std::filesystem::path(dir) / "phone-priors.txt";
  std::ofstream out(path, std::ios::trunc);
  long total = 0;
  for (long n : frames) total += n;
  const auto &list = models.models();
  for (std::size_t i = 0; i < list.size(); ++i) {
    const PhoneModel &m = list[i];
    // A phone never aligned still gets a small share: a zero prior would never be posterior.
    const long n = i < frames.size() ? frames[i] : 0;
    const double share = (static_cast<double>(n) + 1.0) / (static_cast<double>(total) + static_cast<double>(list.size()));
    char line[256];
    std::snprintf(line, sizeof line, "%s %.6f w %d %d %d %d %d %d %d\n", m.name.c_str(), share,
                  LogProbOf(std::log(m.states[0].self_loop)), LogProbOf(std::log(1.0 - m.states[0].self_loop)),
                  LogProbOf(std::log(m.states[1].self_loop)), LogProbOf(std::log(1.0 - m.states[1].self_loop)),
                  LogProbOf(std::log(m.states[2].self_loop)), LogProbOf(std::log(1.0 - m.states[2].self_loop)),
                  m.name == kPause ? 0 : 7);
    out << line;
  }
  if (!out) {
    *error = "cannot write " + path.string();
    return false;
  }
  return true;
}

}  // namespace trainer
