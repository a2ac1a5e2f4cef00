/*
 * Subtracts the stream's position from the size of its file, giving -1 when a query fails or the
 * position lies past the end.
 */
#include "front-end/model_file_size.h"

#include <sys/stat.h>

long long model_file_bytes_left(std::FILE *stream) {
  struct stat info;
  const int fd = fileno(stream);
  if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  const long position = std::ftell(stream);
  if (position < 0 || position > info.st_size) return -1;
  return static_cast<long long>(info.st_size) - position;
}
