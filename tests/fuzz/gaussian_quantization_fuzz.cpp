// Gaussian quantisation files from arbitrary bytes.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "front-end/models/gaussian_quantization.h"
#include "utilities/messages.h"

// Writes the input to a fresh temporary file, reads it back as a quantization file and deletes the
// result, null included. A short write skips the read, but the file is still unlinked.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  set_message_level(0);
  char path[] = "/tmp/gq-fuzz-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return 0;
  const bool written = write(fd, data, size) == static_cast<ssize_t>(size);
  close(fd);
  if (written) delete read_gaussian_quantization_file(path);
  unlink(path);
  return 0;
}
