// Vocabulary text files from arbitrary bytes, and every query of what they load.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "lexicon/dictionary/vocabulary.h"
#include "utilities/messages.h"

// Loads the input as a vocabulary, checks that each word fetched by index is found again by
// search, then deletes, merges and writes before freeing.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  set_message_level(0);
  char path[] = "/tmp/vocabulary-fuzz-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return 0;
  const bool written = write(fd, data, size) == static_cast<ssize_t>(size);
  close(fd);
  Vocabulary *v = written ? VocabularyRead(path) : nullptr;
  if (v != nullptr) {
    char word[kVocabularyMaxWordLength];
    const int n = VocabularyGetNumWords(v);
    for (int i = 0; i < n; ++i) {
      if (VocabularyGetWordN(v, i, word) != 1 || VocabularySearchWord(v, word) != 1) std::abort();
    }
    if (n > 0) VocabularyDeleteWord(v, n / 2);
    VocabularyMerge(v, v);
    // One word was deleted and merging the list with itself must add none: 5 words leave 4, and an
    // empty vocabulary stays at 0.
    if (VocabularyGetNumWords(v) != (n > 0 ? n - 1 : 0)) std::abort();
    VocabularyWrite(v, path);
    VocabularyFree(v);
  }
  unlink(path);
  return 0;
}
