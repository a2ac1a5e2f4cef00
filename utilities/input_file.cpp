#include "utilities/input_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>

namespace {

constexpr int kDefaultPipeWaitMs = 10000;
std::atomic<int> g_pipe_wait_ms{kDefaultPipeWaitMs};

bool accepted(mode_t mode, InputKind kind) {
  return S_ISREG(mode) || (kind == InputKind::kRegularFileOrPipe && S_ISFIFO(mode));
}

int refusal_errno(mode_t mode) { return S_ISDIR(mode) ? EISDIR : EINVAL; }

// Reads of a FIFO: wait for data at most the limit, then read what is there. The descriptor stays
// non-blocking, so a read never waits past the poll.
ssize_t read_pipe(void *cookie, char *buffer, size_t size) {
  const int fd = *static_cast<int *>(cookie);
  for (;;) {
    struct pollfd wait = {fd, POLLIN, 0};
    const int ready = poll(&wait, 1, pipe_wait_limit_ms());
    if (ready < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (ready == 0) {
      errno = ETIMEDOUT;
      return -1;
    }
    const ssize_t n = read(fd, buffer, size);
    if (n >= 0) return n;
    if (errno != EAGAIN && errno != EINTR) return -1;
  }
}

int close_pipe(void *cookie) {
  int *fd = static_cast<int *>(cookie);
  const int result = close(*fd);
  delete fd;
  return result;
}

std::FILE *open_pipe_stream(int fd) {
  int *cookie = new (std::nothrow) int(fd);
  if (cookie == nullptr) return nullptr;
  cookie_io_functions_t functions{};
  functions.read = read_pipe;
  functions.close = close_pipe;
  std::FILE *file = fopencookie(cookie, "r", functions);
  if (file == nullptr) delete cookie;
  return file;
}

}  // namespace

std::FILE *open_input_file(const char *path, InputKind kind) {
  if (path == nullptr) {
    errno = EINVAL;
    return nullptr;
  }
  // Looked at before opening, so that a device is never opened at all (an open may have effects);
  // the open descriptor is looked at again, since the name may change in between.
  struct stat info;
  if (stat(path, &info) != 0) return nullptr;
  if (!accepted(info.st_mode, kind)) {
    errno = refusal_errno(info.st_mode);
    return nullptr;
  }
  // Non-blocking, so that opening a FIFO without a writer returns at once.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  const int looked = fstat(fd, &info);
  if (looked != 0 || !accepted(info.st_mode, kind)) {
    const int why = looked != 0 ? errno : refusal_errno(info.st_mode);
    close(fd);
    errno = why;
    return nullptr;
  }
  std::FILE *file = nullptr;
  if (S_ISFIFO(info.st_mode)) {
    file = open_pipe_stream(fd);
  } else {
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0) file = fdopen(fd, "rb");
  }
  if (file == nullptr) {
    const int why = errno;
    close(fd);
    errno = why;
  }
  return file;
}

bool is_read_only_mode(const char *mode) {
  return mode != nullptr && mode[0] == 'r' && std::strchr(mode, '+') == nullptr;
}

int pipe_wait_limit_ms() { return g_pipe_wait_ms.load(std::memory_order_relaxed); }

void set_pipe_wait_limit_ms(int milliseconds) {
  g_pipe_wait_ms.store(milliseconds > 0 ? milliseconds : kDefaultPipeWaitMs, std::memory_order_relaxed);
}
