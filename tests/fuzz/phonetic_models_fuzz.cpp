// Phonetic-model files from arbitrary bytes: the name-only reader, then the pool load over the
// names it gives (or a fixed inventory), twice, so that the reuse path runs too.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "front-end/models/phonetic_models.h"
#include "lexicon/dictionary/vocabulary.h"
#include "utilities/messages.h"
#include "utilities/resource_pool.h"

namespace {

// The input is written to a temporary file, its model names are read, and the models are loaded
// from it through a pool. After each load that succeeds check_model visits the models, and the
// resource is then returned to the pool.
void check_model(const char *, PHONETIC_MODEL *model, PhoneticModelVisit *) {
  if (model->num_states < 1 || model->num_states > kPhoneticModelMaxStates) std::abort();
  // A transition starts in a real state but may end one past the last: with 3 states, from is at
  // most 2 and to at most 3.
  for (int t = 0; t < model->num_trans; ++t)
    if (model->trans_from[t] >= model->num_states || model->trans_to[t] > model->num_states) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  set_message_level(0);
  char path[] = "/tmp/phonetic-models-fuzz-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return 0;
  const bool written = write(fd, data, size) == static_cast<ssize_t>(size);
  close(fd);
  if (written) {
    Vocabulary *inventory = ModelsReadPhoneticModelInventory(path);
    // Files without a readable name list still reach the full loader, with three fixed names.
    if (inventory == nullptr) {
      inventory = VocabularyCreate(4);
      for (const char *name : {"aa", "iy", "-"}) VocabularyAddWord(inventory, name);
    }
    ResourcePool pool;
    ResourcePoolClient client(&pool);
    PhoneticModelsSetup setup;
    setup.models_file = path;
    setup.inventory = inventory;
    for (int pass = 0; pass < 2; ++pass) {
      if (!InitializePhoneticModels(&client, &setup, pass)) continue;
      PhoneticModelRes *res = find_phonetic_model_res(&client, &setup);
      if (res == nullptr) std::abort();
      for_each_phonetic_model(res, check_model, nullptr, nullptr);
      // Each find is matched by one return, so the second round starts with nothing still held
      // from here.
      return_phonetic_model_res(&client, res);
    }
    VocabularyFree(inventory);
  }
  unlink(path);
  return 0;
}
