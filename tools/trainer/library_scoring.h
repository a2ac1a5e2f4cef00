#pragma once
// Frame classification through the library's own loaders and scorer: a written package is loaded
// through the configuration and the resource pool, its Gaussian-mixture scorer scores every frame
// of an utterance against every model state, and a frame counts as correct when the best-scoring
// state belongs to the phone that the trainer's alignment gives the frame.

#include <string>
#include <vector>

#include "phone_models.h"
#include "training_data.h"

namespace trainer {

struct Classification {
  long frames = 0, correct = 0, speech = 0, speech_correct = 0;
};

// The utterances' audio is corpus_dir/<rate>/<name>.wav; their frames (for the alignment) must be
// the package front end's. False with a reason when the package does not load or score.
bool ClassifyWithPackage(const std::string &package_dir, const std::string &corpus_dir, int rate,
                         const PhoneModels &models, const std::vector<Utterance> &utterances, Classification *result,
                         std::string *error);

}  // namespace trainer
