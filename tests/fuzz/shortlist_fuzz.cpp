// Shortlist files from arbitrary bytes, and the candidate lists of whatever they load.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "front-end/models/shortlist.h"
#include "utilities/messages.h"

// Loads a shortlist from a temporary file holding the input, then builds candidate lists for its
// codebooks, through the trees when they exist and otherwise through the bitlists.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  set_message_level(0);
  char path[] = "/tmp/shortlist-fuzz-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return 0;
  const bool written = write(fd, data, size) == static_cast<ssize_t>(size);
  close(fd);
  SHORTLIST *s = written ? read_shortlistfile_into_bitlists(nullptr, path, nullptr, 0) : nullptr;
  // Unlinking before the null return removes the file after a failed load too.
  unlink(path);
  if (s == nullptr) return 0;
  unsigned char components[256];
  int count = 0;
  if (s->trees != nullptr) {
    // One more than the largest feature index, so that index itself can be read: a maximum of 12
    // gives 13 values.
    std::vector<float> x(static_cast<std::size_t>(s->max_feature_index + 1), 0.5f);
    for (int k = 0; k < s->num_codebooks; ++k)
      ShortlistApplyVersion4(s, x.data(), static_cast<int>(x.size()), k, components, &count);
  } else if (s->bitlists != nullptr) {
    for (int k = 0; k < s->num_codebooks; ++k)
      for (int p = 0; p < s->num_partitions && p < 64; ++p) shortlist_get_charlist(s, p, k, components, &count);
  }
  free_shortlist(s);
  return 0;
}
