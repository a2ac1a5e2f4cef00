/*
 * Gets the size through fstat on the stream's descriptor, without seeking or reading.
 */
#include "audio/stream_size.h"

#include <sys/stat.h>

long long waveform_stream_size(FILE *stream) {
  if (stream == nullptr) return -1;
  struct stat st;
  if (fstat(fileno(stream), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<long long>(st.st_size);
}
