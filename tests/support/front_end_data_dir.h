#pragma once
// A temporary directory of small valid front-end data files for the fuzz targets of the
// record-based front end: a window of 64 values, 4 filterbank channels, a 3 x 4 cosine
// transform, weights of 3 values, a leaf mapping and a codebook of 3 values. Targets add files
// of their own to it.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace mivra_test {

inline void WriteFuzzDataFile(const std::string &path, const std::string &bytes) {
  std::FILE *file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) std::abort();
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

inline std::string MakeFrontEndDataDir(const char *prefix) {
  std::string name = std::string("/tmp/") + prefix + "-XXXXXX";
  if (mkdtemp(name.data()) == nullptr) std::abort();
  const std::string dir = name;
  std::string window = "0 64";
  for (int i = 0; i < 64; ++i) window += " " + std::to_string(0.54 - 0.46 * std::cos(2 * 3.14159265 * i / 63));
  WriteFuzzDataFile(dir + "/window.txt", window + "\n");
  WriteFuzzDataFile(dir + "/fb.txt", "2 4  1 3 0.5 1 0.5  3 4 0.3 1 0.6 0.2  6 5 0.2 0.7 1 0.7 0.2  10 6 0.1 0.5 1 1 0.5 0.1\n");
  WriteFuzzDataFile(dir + "/dct.txt", "1 3  4 0.3 0.1 -0.1 -0.3  4 0.2 -0.2 -0.2 0.2  4 0.1 -0.3 0.3 -0.1\n");
  WriteFuzzDataFile(dir + "/weights.txt", "0 3 1 1 1\n");
  WriteFuzzDataFile(dir + "/mapping.txt", "1 2  2 0 1  1 2\n");
  WriteFuzzDataFile(dir + "/codebook.txt", "1 3  3 0 0 0  3 1 1 1  3 -1 2 0.5\n");
  return dir;
}

}  // namespace mivra_test
