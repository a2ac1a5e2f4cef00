#pragma once
// Fixture helpers of the model-file tests: hand-written golden byte files, files from bytes, and
// streams over bytes.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace model_test {

using Bytes = std::vector<std::uint8_t>;

// A golden file of tests/data/models: pairs of hex digits, "quoted text" (with \n), '#' comments.
inline Bytes ReadGolden(const std::string &name) {
  std::ifstream in(std::string(MIVRA_TEST_DATA_DIR) + "/models/" + name);
  if (!in) throw std::runtime_error("no golden file " + name);
  Bytes bytes;
  for (std::string line; std::getline(in, line);) {
    for (std::size_t i = 0; i < line.size();) {
      const char c = line[i];
      if (c == '#') break;
      if (c == ' ' || c == '\t' || c == '\r') {
        ++i;
      } else if (c == '"') {
        for (++i; i < line.size() && line[i] != '"'; ++i) {
          if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == 'n') {
            bytes.push_back('\n');
            ++i;
          } else {
            bytes.push_back(static_cast<std::uint8_t>(line[i]));
          }
        }
        ++i;
      } else {
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(line.substr(i, 2), nullptr, 16)));
        i += 2;
      }
    }
  }
  return bytes;
}

inline void WriteBytesFile(const std::string &path, const Bytes &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes FromText(const std::string &text) {
  return Bytes(text.begin(), text.end());
}

// A stream over a file holding the bytes (so that readers see a regular file and its size).
class ByteFile {
 public:
  ByteFile(const std::string &path, const Bytes &bytes) : path_(path) {
    WriteBytesFile(path, bytes);
    file_ = std::fopen(path.c_str(), "rb");
  }
  ~ByteFile() {
    if (file_ != nullptr) std::fclose(file_);
  }
  ByteFile(const ByteFile &) = delete;
  ByteFile &operator=(const ByteFile &) = delete;
  std::FILE *get() const { return file_; }
  const std::string &path() const { return path_; }

 private:
  std::string path_;
  std::FILE *file_ = nullptr;
};

}  // namespace model_test
