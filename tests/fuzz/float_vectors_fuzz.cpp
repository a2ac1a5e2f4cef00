// Fuzz target of the float-vector objects' text readers: any bytes, read as a file of each of the
// three types, are refused or read into objects whose sizes match what was read. The readers take
// a path, so the bytes go into an anonymous in-memory file named through /proc.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "front-end/dsp/float_vectors.h"
#include "platform/sleep.h"
#include "utilities/messages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const bool quiet = [] {
    disable_nonfatal_errors();
    platform_set_sleep_hook([](unsigned) {});
    return true;
  }();
  (void)quiet;
  const int fd = memfd_create("vectors", 0);
  if (fd < 0) return 0;
  std::size_t written = 0;
  while (written < size) {
    const ssize_t n = write(fd, data + written, size - written);
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  if (FVector *v = FVector::read(path.c_str())) {
    if (v->Count() < 0 || (v->Count() > 0 && v->Data() == nullptr)) __builtin_trap();
    delete v;
  }
  if (VectorOfFVector *m = VectorOfFVector::read(path.c_str())) {
    for (int i = 0; i < m->Count(); ++i) {
      if ((*m)[i].Count() < 0) __builtin_trap();
    }
    delete m;
  }
  if (VectorOfOffsetFVector *b = VectorOfOffsetFVector::read(path.c_str())) {
    for (int i = 0; i < b->Count(); ++i) {
      if ((*b)[i].Count() < 0) __builtin_trap();
    }
    delete b;
  }
  close(fd);
  return 0;
}
