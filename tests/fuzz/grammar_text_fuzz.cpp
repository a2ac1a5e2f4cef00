// The grammar compiler's grammar text, and the PFSGs made from what parses.
#include <cstddef>
#include <cstdint>
#include <string>

#include "grammar-compiler/grammar_text.h"
#include "lexicon/networks/pfsg.h"
#include "utilities/messages.h"

// Parses the input as grammar text and, if that succeeds, converts it to PFSGs and frees them.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const bool quiet = (set_message_level(0), true);
  (void)quiet;
  grammar_text::Grammar grammar;
  std::string error;
  // Passing the size explicitly keeps NUL bytes in the text instead of ending it at the first.
  if (!grammar_text::Parse(std::string(reinterpret_cast<const char *>(data), size), &grammar, &error)) return 0;
  PFSG_ARRAY *pfsgs = grammar_text::ToPfsgs(grammar);
  if (pfsgs != nullptr) PfsgDeletePfsgArray(pfsgs);
  return 0;
}
