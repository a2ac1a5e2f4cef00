#pragma once
// Helpers shared by the fuzz targets: the input as a named regular file, as a C string, as a
// FILE of memory, and the quiet set-up every target starts with.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/sleep.h"
#include "utilities/messages.h"

namespace mivra_fuzz {

inline void NoSleep(unsigned) {}

// Messages off (a fatal error still prints) and no real waiting.
inline void QuietSetUp() {
  set_message_level(0);
  platform_set_sleep_hook(NoSleep);
}

// A file in memory with a path of its own, rewritten for every input: readers open it by name as
// they would open a file on disk, and it is a regular file.
class NamedInput {
 public:
  NamedInput() {
    fd_ = memfd_create("fuzz-input", MFD_CLOEXEC);
    if (fd_ < 0) std::abort();
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  const char *Set(const std::uint8_t *data, std::size_t size) {
    if (ftruncate(fd_, 0) != 0) std::abort();
    std::size_t done = 0;
    while (done < size) {
      ssize_t n = pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
      if (n <= 0) std::abort();
      done += static_cast<std::size_t>(n);
    }
    return path_.c_str();
  }

 private:
  int fd_ = -1;
  std::string path_;
};

// The input as a NUL-terminated text (NUL bytes inside end it early, as they would for a C caller).
inline std::string AsText(const std::uint8_t *data, std::size_t size) {
  return std::string(reinterpret_cast<const char *>(data), size);
}

// A read-only FILE over the bytes; closed by the caller. Null for an empty input.
inline std::FILE *AsFile(const std::uint8_t *data, std::size_t size) {
  if (size == 0) return nullptr;
  return fmemopen(const_cast<std::uint8_t *>(data), size, "rb");
}

// A finding of the target's own checks: printed, then an abort that the fuzzer records.
#define FUZZ_CHECK(condition)                                                              \
  do {                                                                                     \
    if (!(condition)) {                                                                    \
      std::fprintf(stderr, "fuzz check failed: %s at %s:%d\n", #condition, __FILE__, __LINE__); \
      std::abort();                                                                        \
    }                                                                                      \
  } while (0)

}  // namespace mivra_fuzz
