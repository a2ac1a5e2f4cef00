/*
 * Decides from stat's file type; null or a failed stat gives false.
 */
#include "lexicon/regular_file.h"

#include <sys/stat.h>

bool IsRegularFilePath(const char *path) {
  struct stat info;
  return path != nullptr && stat(path, &info) == 0 && S_ISREG(info.st_mode);
}
