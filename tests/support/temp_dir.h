#pragma once
// A temporary directory removed with everything in it when the object goes.

#include <filesystem>
#include <string>

namespace mivra_test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;

  const std::filesystem::path &path() const { return path_; }
  // The path of a name inside the directory.
  std::string File(const std::string &name) const { return (path_ / name).string(); }
  // Writes a text file (creating directories on the way) and returns its path.
  std::string Write(const std::string &name, const std::string &content) const;

 private:
  std::filesystem::path path_;
};

// The whole content of a file; empty when it cannot be read.
std::string ReadFile(const std::string &path);

}  // namespace mivra_test
