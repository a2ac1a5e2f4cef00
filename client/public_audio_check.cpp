// Exported forwarder of the signal-quality analysis of a host's buffer.
#define MIVRA_BUILDING_LIBRARY
#include "audio/audio_check.h"
#include "client/mivra.h"

extern "C" {
MIVRA_EXPORT double AudioCheckComputeRMSPublicWrapper(const short *samples, int count) noexcept {
  return AudioCheckComputeRMS(samples, count);
}
}
