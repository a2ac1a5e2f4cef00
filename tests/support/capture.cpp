/*
 * Redirects descriptors 1 and 2 into temporary files and reads the text back once capturing stops.
 * Asking for the text stops the capture first, so output written after that goes to the original
 * streams again.
 */
#include "support/capture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace mivra_test {

OutputCapture::OutputCapture() {
  // Text still buffered from before must leave now, or it would land in the capture file.
  std::fflush(stdout);
  std::fflush(stderr);
  Begin(out_, STDOUT_FILENO);
  Begin(err_, STDERR_FILENO);
  running_ = true;
}

OutputCapture::~OutputCapture() { Stop(); }

void OutputCapture::Begin(Stream &stream, int fd) {
  char path[] = "/tmp/mivra-capture-XXXXXX";
  int file = mkstemp(path);
  if (file < 0) throw std::runtime_error("cannot create a capture file");
  stream.fd = fd;
  stream.path = path;
  stream.saved = dup(fd);
  // The descriptor now refers to the file by itself, so the extra one can be closed.
  dup2(file, fd);
  close(file);
}

void OutputCapture::End(Stream &stream) {
  dup2(stream.saved, stream.fd);
  close(stream.saved);
  std::ifstream in(stream.path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  stream.text = text.str();
  unlink(stream.path.c_str());
}

void OutputCapture::Stop() {
  if (!running_) return;
  // Flushed while still redirected; later the buffered text would go to the restored stream and be
  // missing from the capture.
  std::fflush(stdout);
  std::fflush(stderr);
  End(out_);
  End(err_);
  running_ = false;
}

const std::string &OutputCapture::out() {
  Stop();
  return out_.text;
}

const std::string &OutputCapture::err() {
  Stop();
  return err_.text;
}

std::vector<std::string> OutputCapture::OutLines() { return SplitLines(out()); }

std::vector<std::string> OutputCapture::ErrLines() { return SplitLines(err()); }

std::vector<std::string> SplitLines(const std::string &text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // "a\nb" gives two lines, "a\n" only one.
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace mivra_test
