// Word grammar list files, and item text lines: what loads must save and load again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_file.h"
#include "lexicon/word-grammar/word_grammar_info.h"
#include "lexicon/word-grammar/word_grammar_info_list.h"
#include "utilities/messages.h"

// Tests two round trips: an item parsed from the input must parse again from its own string form,
// and a list loaded from a file must reload after saving with the same number of items.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const bool quiet = (set_message_level(0), true);
  (void)quiet;
  const std::string text(reinterpret_cast<const char *>(data), size);
  WordGrammarInfo *item = WGINew(nullptr);
  if (WGISetFromString(item, text.c_str())) {
    char line[4096];
    // A failed conversion is no finding; only a line that was produced has to parse.
    if (WGIConvertToString(item, line, sizeof line) && !WGISetFromString(item, line)) std::abort();
  }
  WGIDelete(item);

  const std::string path = mivra_fuzz::WriteInput(data, size);
  if (path.empty()) return 0;
  WordGrammarInfoList *list = WGILNewFromFile(path.c_str());
  if (list == nullptr) return 0;
  const int count = WGILGetNumItems(list);
  // The save goes to the file the list came from, so the second load reads the saved form.
  if (WGILSaveToFile(list, path.c_str())) {
    WordGrammarInfoList *again = WGILNewFromFile(path.c_str());
    if (again == nullptr || WGILGetNumItems(again) != count) std::abort();
    WGILDelete(again);
  }
  WGILDelete(list);
  return 0;
}
