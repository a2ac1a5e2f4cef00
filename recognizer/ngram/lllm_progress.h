#pragma once
// The progress line of an LLLM section: a count every 10000 entries.

class LllmProgress {
 public:
  // Prints "going through <count> <what>: ".
  LllmProgress(const char *who, const char *what, int count);
  // Ends the line.
  ~LllmProgress();
  LllmProgress(const LllmProgress &) = delete;
  LllmProgress &operator=(const LllmProgress &) = delete;
  void Tick();

 private:
  int done_ = 0;
};
