/*
 * Implements the frame ring that features share, with neutral defaults for the optional
 * operations. A request for a frame newer than the ring holds runs the subclass's compute for each
 * frame in between, and compute may in turn request frames of other features. The counters alone
 * say which frames are valid, so emptying the ring leaves its memory as it is.
 */
#include "front-end/features/front_end_feature.h"

#include <cstring>

#include "utilities/memory.h"
#include "utilities/messages.h"

namespace {
constexpr const char *FRAME_BUFFER_ACCOUNT = "FrontEndFrameBuffer";
}

FrontEndFeature *FrontEndFeatureType::create(FrontEnd *front_end, int requested_capacity) {
  return creator_ != nullptr ? creator_(front_end, requested_capacity) : nullptr;
}

FrontEndFeature::FrontEndFeature(int is_integer, int size_of_element, int ring_capacity, int ring_dimension)
    : element_size(size_of_element), integer_valued(is_integer) {
  allocate(ring_capacity, ring_dimension);
}

FrontEndFeature::~FrontEndFeature() {
  if (buffer != nullptr) FREE(buffer);
}

void *FrontEndFeature::frame_address(int frame) {
  return buffer + static_cast<std::size_t>(frame % capacity) * static_cast<std::size_t>(stride);
}

void FrontEndFeature::reset() {
  first = 0;
  count = 0;
  offset = 0;
}

String FrontEndFeature::get_state() { return String(""); }

int FrontEndFeature::set_state(const String &) { return 1; }

int FrontEndFeature::get_checksum() {
  report_nonfatal_error("FrontEndFeature::get_checksum", "called for a feature that does not support checksums\n");
  return 0;
}

int FrontEndFeature::count_leaves() {
  report_nonfatal_error("FrontEndFeature::count_leaves",
                        "called for a feature that does not support counting leaves\n");
  return 0;
}

void *FrontEndFeature::get_frame(FrontEnd *front_end, int frame) {
  // The ring holds frames first + offset up to count frames on. With capacity 3, frame 3 goes into
  // slot 0 over frame 0, and offset 1 makes frame 1 the oldest; after frame 5 offset reaches 3 and
  // folds into first = 3.
  const int oldest = first + offset;
  if (frame >= oldest && frame < oldest + count) return frame_address(frame);
  if (frame < oldest) return nullptr;
  void *result = nullptr;
  for (int n = oldest + count; n <= frame; ++n) {
    // compute writes straight into the slot, and the counters move only on success, so a failed
    // frame is tried again on the next call. A returned pointer is good until frame n + capacity
    // takes its slot.
    result = compute(front_end, n, frame_address(n));
    if (result == nullptr) return nullptr;
    count += 1;
    if (count > capacity) {
      count = capacity;
      offset += 1;
      if (offset == capacity) {
        offset = 0;
        first += capacity;
      }
    }
  }
  return result;
}

void FrontEndFeature::allocate(int ring_capacity, int ring_dimension) {
  capacity = ring_capacity > 0 ? ring_capacity : 1;
  dimension = ring_dimension > 0 ? ring_dimension : 0;
  stride = element_size * dimension;
  // Replacing the buffer ends the life of every frame pointer handed out before. A dimension of 0,
  // as before build, leaves no buffer at all.
  if (buffer != nullptr) FREE(buffer);
  buffer = nullptr;
  const std::size_t bytes = static_cast<std::size_t>(capacity) * static_cast<std::size_t>(stride);
  if (bytes > 0) buffer = static_cast<unsigned char *>(CALLOC(1, bytes, FRAME_BUFFER_ACCOUNT));
}

int FrontEndFeature::frame_int(const void *frame, int index) {
  int value;
  std::memcpy(&value, static_cast<const unsigned char *>(frame) + static_cast<std::size_t>(index) * sizeof value,
              sizeof value);
  return value;
}
