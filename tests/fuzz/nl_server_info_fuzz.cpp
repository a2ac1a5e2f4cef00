// Fuzz target of the static NL grammar reader: the input is a package's "nl_server_info", read
// beside a fixed good "nl_shared_info" (three slots, a user function, a class), written by the
// NL grammar writer from tests/data/nl/fuzz_fixture.txt, as is the seed "fixture".
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "nl/nl_static_grammar.h"
#include "support/nl_package.h"
#include "utilities/messages.h"

using nl_fuzz::PackageDir;
using nl_fuzz::Write;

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
