#pragma once
// Runs sox, the interoperability peer for waveform files, from the tests. Tests that need it skip
// when it is not installed.

#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace sox_peer {

inline bool available() {
  static const bool present =
      std::system("command -v sox >/dev/null 2>&1 && command -v soxi >/dev/null 2>&1") == 0;
  return present;
}

// Runs a shell command (its output discarded unless redirected); true when it exits with 0.
inline bool run(const std::string &command) {
  int status = std::system((command + " 2>/dev/null").c_str());
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The standard output of a command, without the trailing line end.
inline std::string output(const std::string &command) {
  std::unique_ptr<FILE, int (*)(FILE *)> pipe(popen((command + " 2>/dev/null").c_str(), "r"), pclose);
  std::string text;
  if (!pipe) return text;
  char chunk[256];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, pipe.get())) > 0) text.append(chunk, n);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

inline std::string quote(const std::string &path) { return "'" + path + "'"; }

// Raw files of 16-bit little-endian samples or of 8-bit codes.
inline void write_le16(const std::string &path, const std::vector<int16_t> &samples) {
  std::ofstream out(path, std::ios::binary);
  for (int16_t s : samples) {
    uint16_t v = static_cast<uint16_t>(s);
    out.put(static_cast<char>(v & 0xFF));
    out.put(static_cast<char>(v >> 8));
  }
}

inline std::vector<uint8_t> read_bytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void write_bytes(const std::string &path, const std::vector<uint8_t> &bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<int16_t> read_le16(const std::string &path) {
  std::vector<uint8_t> bytes = read_bytes(path);
  std::vector<int16_t> samples(bytes.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  return samples;
}

// Dithering off, so that sox converts sample by sample.
inline const char *kSox = "sox -D -V1";

}  // namespace sox_peer
