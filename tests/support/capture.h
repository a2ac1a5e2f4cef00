#pragma once
// Captures what the code under test writes to standard output and standard error (at the file
// descriptor level, so printf and fprintf alike), for comparison by whole lines.

#include <string>
#include <vector>

namespace mivra_test {

class OutputCapture {
 public:
  // Starts capturing both streams.
  OutputCapture();
  // Stops capturing if still running.
  ~OutputCapture();
  OutputCapture(const OutputCapture &) = delete;
  OutputCapture &operator=(const OutputCapture &) = delete;

  // Stops capturing; afterwards out() and err() hold the text. Idempotent.
  void Stop();
  const std::string &out();
  const std::string &err();
  // The text split into lines; a last line without a line end is kept as it is.
  std::vector<std::string> OutLines();
  std::vector<std::string> ErrLines();

 private:
  struct Stream {
    int fd = -1;
    int saved = -1;
    std::string path;
    std::string text;
  };
  void Begin(Stream &stream, int fd);
  void End(Stream &stream);

  Stream out_;
  Stream err_;
  bool running_ = false;
};

std::vector<std::string> SplitLines(const std::string &text);

}  // namespace mivra_test
