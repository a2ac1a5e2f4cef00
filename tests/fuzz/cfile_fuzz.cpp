// Enciphered (or plain) text files through CFile, and the line decoders under it. A plain file
// must give back exactly its own bytes.
#include <cstdint>
#include <cstring>
#include <string>

#include "support/fuzz_input.h"
#include "utilities/cfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static mivra_fuzz::NamedInput input;
  static const bool ready = (mivra_fuzz::QuietSetUp(), true);
  (void)ready;
  const char *path = input.Set(data, size);

  CFile *file = CFileOpen(path);
  FUZZ_CHECK(file != nullptr);
  if (!file->enciphered) {
    std::size_t i = 0;
    for (int c = CFileGetc(file); c != -1; c = CFileGetc(file), ++i) {
      FUZZ_CHECK(i < size && c == data[i]);
      if (i % 7 == 3) {  // an unget gives the same character again
        CFileUngetc(c, file);
        FUZZ_CHECK(CFileGetc(file) == c);
      }
    }
    FUZZ_CHECK(i == size);
  } else {
    // Characters, ungets and integers mixed, steered by the input's own bytes.
    for (std::size_t step = 0; step < 4096; ++step) {
      const std::uint8_t how = data[step % size];
      if (how % 5 == 0) {
        std::int32_t value = 0;
        if (!CFileReadInt(file, &value)) break;
      } else {
        const int c = CFileGetc(file);
        if (c == -1) break;
        FUZZ_CHECK(c >= 0 && c <= 255);
        if (how % 5 == 1) CFileUngetc(c, file);
      }
    }
    char line[64];
    FUZZ_CHECK(CFileFgets(file, line, sizeof line) == nullptr);
  }
  CFileClose(file);

  // The line decoders on the input taken as one line.
  const std::string text = mivra_fuzz::AsText(data, size);
  unsigned char cipher[256];
  int n = -1;
  if (hex_string_to_byte_array(cipher, text.c_str(), &n)) {
    FUZZ_CHECK(n >= 0 && n <= 255);
    unsigned char plain[256 + 1];
    int plain_count = -1;
    for (int row = 0; row < 2; ++row) {
      if (decrypt_bytes(cipher, n, row, &plain_count, plain)) FUZZ_CHECK(plain_count >= 0 && plain_count <= n);
    }
  }
  return 0;
}
