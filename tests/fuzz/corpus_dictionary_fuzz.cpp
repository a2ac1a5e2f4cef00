// A training corpus's own dictionary.txt joined to the package dictionary. Whatever the text, the
// reader never overruns; when it accepts, the package's words keep their phones and every word
// has at least one phone; when it refuses, it says why.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "support/fuzz_input.h"
#include "training_data.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const std::string dir = [] {
    mivra_fuzz::QuietSetUp();
    char name[] = "/tmp/mivra-fuzz-corpus-XXXXXX";
    if (mkdtemp(name) == nullptr) std::abort();
    return std::string(name);
  }();
  std::FILE *file = std::fopen((dir + "/dictionary.txt").c_str(), "wb");
  if (file == nullptr) std::abort();
  if (size > 0) std::fwrite(data, 1, size, file);
  std::fclose(file);
  const std::map<std::string, std::vector<std::string>> base = {{"ab", {"a", "b"}}, {"go", {"g", "ow"}}};
  auto dictionary = base;
  std::string error;
  if (trainer::ReadCorpusDictionary(dir, &dictionary, &error)) {
    FUZZ_CHECK(dictionary.size() >= base.size());
    for (const auto &[word, phones] : base) FUZZ_CHECK(dictionary.at(word) == phones);
    for (const auto &[word, phones] : dictionary) FUZZ_CHECK(!word.empty() && !phones.empty());
  } else {
    FUZZ_CHECK(!error.empty());
  }
  return 0;
}
