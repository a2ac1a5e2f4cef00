#pragma once
// Writes trained phone models as a package directory through the model-package writer: the
// inventory, mixtures, mixture weights, phonetic models and a configuration whose paths are
// relative to the package (${VOXIRA_PACKAGE}), so that the directory can be moved.

#include <string>
#include <vector>

#include "context_models.h"
#include "phone_models.h"

namespace trainer {

// The package's recognizer settings, one "name=value" line each: its identifier (digits-16k or
// digits-8k, for this library's package version) and what recognizer creation requires.
std::vector<std::string> RecognizerSettings(int rate);

// The front-end data files (window.txt, filterbank.txt, transform.txt) must already be in dir.
// Each context model's states share the mixtures of its phone's states, with weights of its own;
// every context model's phone must be one of the models.
bool WriteModelPackage(const PhoneModels &models, const std::vector<ContextModel> &contexts, int rate,
                       const std::string &dir, std::string *error);

// Writes phone-priors.txt into dir: one line per model in the form the phone-posterior reader
// takes with confidence on, "phone share word w0 w1 w2 w3 w4 w5 flag": the model's share of the
// aligned training frames, a placeholder word, the six transition weights (self-loop and forward
// of states 0 and 1, self-loop and exit of state 2) in LogProb units, and the for-confidence flag
// (7, or 0 for the pause model). frames[i] counts the frames aligned to models()[i].
bool WritePhonePriors(const PhoneModels &models, const std::vector<long> &frames, const std::string &dir,
                      std::string *error);

// Scores in the package's integer units: natural log times 1/ln(1.0001).
int LogProbOf(double natural_log);
// A component weight as its weight byte (LogProb -1024 w), within 0 .. 255.
int WeightByteOf(double weight);

}  // namespace trainer
