// Fuzz target of the static NL grammar reader: the input is a package's "nl_server_info", read
// beside a fixed good "nl_shared_info" (three slots, a user function, a class), written by the
// NL grammar writer from tests/data/nl/fuzz_fixture.txt, as is the seed "fixture".
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "nl/nl_static_grammar.h"
#include "utilities/messages.h"

namespace {

const std::uint8_t kSharedInfo[] = {
    0x31, 0x36, 0x0a, 0x00, 0x45, 0x5b, 0xae, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x05, 0x36,
    0x98, 0xa3, 0xb4, 0x0c, 0x00, 0x00, 0x00, 0x06, 0x36, 0x29, 0x87, 0x02, 0x9c, 0x00, 0x00, 0x00,
    0x00, 0x05, 0x8f, 0x7d, 0x3c, 0xd0, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x07, 0xc7,
    0xcc, 0x59, 0x25, 0x1a, 0xbe, 0x06, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00,
    0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00,
    0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x31, 0x00, 0x00, 0x00, 0x00, 0x01,
    0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x04, 0xf3, 0x61, 0x0a, 0x02,
    0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x06, 0x0b, 0x8f, 0x56, 0xd1, 0xcc, 0x10, 0x00, 0x00,
    0x00, 0x01, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0xff, 0xff, 0xff, 0xff,
};

void Write(const std::string &path, const std::uint8_t *data, std::size_t size) {
  std::FILE *file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
}

// One package directory for every input, holding the fixed shared information.
const std::string &PackageDir() {
  static const std::string dir = [] {
    char name[] = "/tmp/mivra-fuzz-nlsg-XXXXXX";
    if (mkdtemp(name) == nullptr) return std::string();
    Write(std::string(name) + "/nl_shared_info", kSharedInfo, sizeof kSharedInfo);
    return std::string(name);
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const bool quiet = (set_message_level(0), true);
  (void)quiet;
  if (PackageDir().empty()) return 0;
  Write(PackageDir() + "/nl_server_info", data, size);
  int status = -1;
  auto *grammar = new NLStaticGrammar(PackageDir().c_str(), &status);
  if (status == 0) {
    // Every index a parser follows lies inside its table.
    for (std::int32_t n = 0; n < grammar->node_count; ++n) {
      const NLNode &node = grammar->nodes[n];
      for (std::int32_t s = 0; s < node.succ_count; ++s)
        if (node.succs[s] < 0 || node.succs[s] >= grammar->node_count) std::abort();
      if ((node.flags & kNLWordNodeFlag) && (node.label < 1 || node.label >= grammar->word_count)) std::abort();
      if ((node.flags & kNLCallNodeFlag) && (node.label < 1 || node.label >= grammar->grammar_count)) std::abort();
    }
    for (std::int32_t w = 1; w < grammar->word_count; ++w)
      for (const NLIndexPair *p = grammar->word_index[w]; p != nullptr && p->node != -1; ++p)
        if (p->node >= grammar->node_count || p->grammar < 1 || p->grammar >= grammar->grammar_count) std::abort();
  }
  delete grammar;
  return 0;
}
