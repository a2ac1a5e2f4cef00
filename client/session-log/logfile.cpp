/*
 * Appends text to a log file in two ways. Single entries are formatted into a stack buffer and
 * written from there; dumps of configurations and other files are first collected in a MemoryLog,
 * then appended as one block through Finish. Both end in AppendToFile, which opens and closes the
 * file on each call, so no descriptor is kept between entries.
 */
#include "client/session-log/logfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <string>

#include "utilities/config.h"
#include "utilities/messages.h"

namespace {

std::string LogPath(const char *directory, const char *file_name) {
  return std::string(directory) + "/" + file_name;
}

// Appends the bytes in one write; false when the file cannot be opened or written.
bool AppendToFile(const std::string &path, const char *data, size_t size) {
  // LogPath("logs", "") gives "logs/", which is refused here before open is tried.
  if (path.empty() || path.back() == '/') return false;  // no log name yet
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = true;
  while (size > 0) {
    ssize_t wrote = write(fd, data, size);
    // A signal arrived before any byte was written, so the same bytes are tried again.
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      ok = false;
      break;
    }
    // After a short write the loop goes on with the rest: 60 of 100 bytes written leave 40.
    data += wrote;
    size -= static_cast<size_t>(wrote);
  }
  close(fd);
  return ok;
}

// A log text built in memory and appended whole when it is closed.
class MemoryLog {
 public:
  // The stream keeps the addresses of data_ and size_, so both must be declared, and thus
  // initialised, before file_; this is also why copying is deleted.
  MemoryLog() : file_(open_memstream(&data_, &size_)) {}
  ~MemoryLog() {
    if (file_ != nullptr) std::fclose(file_);
    std::free(data_);
  }
  MemoryLog(const MemoryLog &) = delete;
  MemoryLog &operator=(const MemoryLog &) = delete;
  std::FILE *file() const { return file_; }
  bool AppendTo(const std::string &path) {
    if (file_ == nullptr) return false;
    // Closing flushes the stream and brings data_ and size_ up to date, so it must come before
    // they are read. The null then keeps the destructor from closing twice, and makes a second
    // AppendTo fail.
    std::fclose(file_);
    file_ = nullptr;
    return AppendToFile(path, data_, size_);
  }

 private:
  char *data_ = nullptr;
  size_t size_ = 0;
  std::FILE *file_;
};

// The result handed in counts only when the append succeeds; a failed append gives 0 whatever was
// collected.
int Finish(MemoryLog *log, const std::string &path, const char *name, int result) {
  if (!log->AppendTo(path)) {
    report_nonfatal_error(name, "Couldn't open logfile '%s'\n", path.c_str());
    return 0;
  }
  return result;
}

}  // namespace

int WriteLogfileV(const char *directory, const char *file_name, const char *format, va_list arguments) {
  if (directory == nullptr || file_name == nullptr || format == nullptr) return 0;
  char entry[kLogEntrySize];
  int length = std::vsnprintf(entry, sizeof entry, format, arguments);
  if (length < 0) return 0;
  size_t size = static_cast<size_t>(length);
  // vsnprintf returns the length the full text would have had: for 3000 characters size becomes
  // 2351, and the newline replaces the last kept character, at index 2350.
  if (size >= sizeof entry) {
    // Cut, but still a whole line: the next entry starts on a line of its own.
    size = sizeof entry - 1;
    entry[size - 1] = '\n';
  }
  std::string path = LogPath(directory, file_name);
  if (!AppendToFile(path, entry, size)) {
    report_nonfatal_error("WriteLogfile", "Couldn't open logfile '%s'\n", path.c_str());
    return 0;
  }
  return 1;
}

int WriteLogfile(const char *directory, const char *file_name, const char *format, ...) {
  va_list arguments;
  va_start(arguments, format);
  int result = WriteLogfileV(directory, file_name, format, arguments);
  va_end(arguments);
  return result;
}

int DumpFile(std::FILE *log, const char *path, const char *label) {
  if (log == nullptr || path == nullptr || label == nullptr) return 0;
  std::FILE *in = std::fopen(path, "r");
  if (in == nullptr) {
    std::fprintf(log, "\nCouldn't find %s file '%s'\n", label, path);
    report_warning("DumpFile", "Couldn't open %s file '%s'\n", label, path);
    return 0;
  }
  std::fprintf(log, "\n%s file contains:\n", label);
  char line[1024];
  while (std::fgets(line, sizeof line, in) != nullptr) std::fputs(line, log);
  std::fputs("\n\n", log);
  std::fclose(in);
  return 1;
}

int LogfileDumpConfig(const char *directory, const char *file_name, VoxiraConfig *config) {
  if (directory == nullptr || file_name == nullptr || config == nullptr) return 0;
  MemoryLog log;
  if (log.file() == nullptr) return 0;
  std::fputs("Configuration Created via:\n", log.file());
  VoxiraConfigDump(config, log.file());
  std::fputs("\nRecognizer Configuration contains:\n", log.file());
  VoxiraConfigPrintToFile(config, log.file());
  std::fputs("\n\n\n", log.file());
  return Finish(&log, LogPath(directory, file_name), "LogfileDumpConfig", 1);
}

int LogfileDumpGrammar(const char *directory, const char *file_name, const char *base_path) {
  if (directory == nullptr || file_name == nullptr || base_path == nullptr) return 0;
  MemoryLog log;
  if (log.file() == nullptr) return 0;
  std::string base = base_path;
  // The results are ignored: a missing file leaves its note in the log and the others are still
  // copied.
  DumpFile(log.file(), (base + ".grammar").c_str(), "Grammar");
  DumpFile(log.file(), (base + ".slot_definitions").c_str(), "Slot Definitions");
  DumpFile(log.file(), (base + ".dictionary").c_str(), "Dictionary");
  return Finish(&log, LogPath(directory, file_name), "LogfileDumpGrammar", 1);
}

int LogfileDumpDictionaryFile(const char *directory, const char *file_name, const char *path, const char *label) {
  if (directory == nullptr || file_name == nullptr || path == nullptr || label == nullptr) return 0;
  MemoryLog log;
  if (log.file() == nullptr) return 0;
  int result = DumpFile(log.file(), path, label);
  // The log is appended even when DumpFile gave 0, so its note about the missing file is kept.
  return Finish(&log, LogPath(directory, file_name), "LogfileDumpDictionaryFile", result);
}
