#pragma once
// Fuzz targets of file readers hand each input to the reader as a file: one temporary file per
// process, rewritten for every input.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace mivra_fuzz {

// The path of the process's temporary file, now holding the bytes; empty when it cannot be made.
inline std::string WriteInput(const std::uint8_t *data, std::size_t size, const char *prefix = nullptr) {
  static std::string path = [] {
    char name[] = "/tmp/mivra-fuzz-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) return std::string();
    close(fd);
    return std::string(name);
  }();
  if (path.empty()) return path;
  std::FILE *file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return std::string();
  if (prefix != nullptr) std::fputs(prefix, file);
  if (size > 0) std::fwrite(data, 1, size, file);
  std::fclose(file);
  return path;
}

}  // namespace mivra_fuzz
