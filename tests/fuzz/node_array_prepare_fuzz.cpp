// Fuzz target of node-array preparation: the input is read as a node-array file, every array is
// prepared for the search against a fixed small set of phonetic models and analysed for word
// boundaries. Whatever the file holds, preparation refuses it or leaves a network the search can
// walk; it never hangs.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "front-end/models/phonetic_models.h"
#include "lexicon/dictionary/vocabulary.h"
#include "lexicon/networks/constraint_bitarrays.h"
#include "lexicon/networks/node_array_file.h"
#include "lexicon/networks/nodes.h"
#include "lexicon/networks/pfsg.h"
#include "recognizer/grammar/grammar_processor.h"
#include "recognizer/grammar/node_preparation.h"
#include "utilities/messages.h"
#include "utilities/resource_pool.h"

namespace {

std::string MemoryFile(const char *name) {
  const int fd = memfd_create(name, 0);
  return "/proc/self/fd/" + std::to_string(fd);
}

// The phones of the shipped packages with three-state models, and one model of each other class.
struct Models {
  Models() {
    const char *phones[] = {"-",  "aa", "ae", "ah", "ao", "aw", "ax", "ay", "b", "d",  "eh", "er", "ey",
                            "f",  "g",  "hh", "ih", "iy", "k",  "l",  "m",  "n", "ow", "p",  "r",  "s",
                            "t",  "th", "uw", "v",  "w",  "y",  "z",  "m-a"};
    std::string text = "PhoneticModels " + std::to_string(sizeof phones / sizeof *phones + 2) + "\n";
    inventory = VocabularyCreate(64);
    for (const char *phone : phones) {
      text += std::string(phone) + " 3 5  0 1 2  0 0 1 1 2  0 1 1 2 2  -1 -1 -1 -1 -1  -1\n";
      VocabularyAddWord(inventory, phone);
    }
    text += "m-b 2 3  3 4  0 0 1  0 1 1  -1 -2048 -1025  -1\n";
    text += "m-c 4 4  5 6 7 8  0 1 2 3  1 2 3 4  -1 -1 -1 -1  -1\n";
    VocabularyAddWord(inventory, "m-b");
    VocabularyAddWord(inventory, "m-c");
    path = MemoryFile("phonetic-models");
    std::FILE *file = std::fopen(path.c_str(), "wb");
    std::fputs(text.c_str(), file);
    std::fclose(file);
    setup.models_file = path.c_str();
    setup.inventory = inventory;
    if (!InitializePhoneticModels(&client, &setup, 0)) std::abort();
  }
  std::string path;
  Vocabulary *inventory;
  PhoneticModelsSetup setup;
  ResourcePool pool;
  ResourcePoolClient client{&pool};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const bool quiet = (set_message_level(0), true);
  (void)quiet;
  static Models *models = new Models();
  static const std::string input = MemoryFile("node-array-file");
  std::FILE *file = std::fopen(input.c_str(), "wb");
  if (file == nullptr) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  PFSG_CONTROL *control = PfsgControlCreate();
  StaticNodes *set = NewStaticNodesFromFile(control, input.c_str());
  if (set != nullptr && set->valid) {
    GRAMMAR_PROCESSOR gp{};
    gp.pass.phonetic_models_resource = models->setup.resource_name.c_str();
    const int count = set->shared ? (set->num_arrays > 0 ? 1 : 0) : set->num_arrays;
    for (int i = 0; i < count; ++i) {
      if (set->arrays[i] != nullptr) GpPrepareNodeArrayForRecognition(&models->client, &gp, set, i, 1);
    }
  }
  if (set != nullptr) {
    PfsgFreeConstraintsBitarrays(set->constraints);
    set->constraints = nullptr;
    delete set;
  }
  PfsgControlFree(control);
  return 0;
}
