/*
 * Buffers 16-bit samples as raw bytes and hands them out as overlapping frames of floats.
 * Producers append with FeRawSampleQueueAddShorts; FeRawSampleQueueReadFrame copies a frame and
 * then drops only the samples the next frame won't need. Byte counts are twice the sample counts
 * throughout.
 */
#include "front-end/record/asdf_sample_queue.h"

#include <climits>
#include <cstdint>
#include <cstring>

#include "utilities/lbuf.h"
#include "utilities/memory.h"
#include "utilities/messages.h"

namespace {
constexpr const char *QUEUE_ACCOUNT = "Raw Sample Queue";
constexpr int QUEUE_BLOCK_SIZE = 5000;

// Takes the calling function's name so that the error names the operation that was given the
// missing queue.
LBUF *queue_buffer(FeRawSampleQueue *queue, const char *function) {
  if (queue == nullptr || queue->lbuf == nullptr) {
    report_nonfatal_error(function, "NULL input raw sample queue.\n");
    return nullptr;
  }
  return queue->lbuf;
}
}  // namespace

FeRawSampleQueue *FeRawSampleQueueNew() {
  static const char function[] = "FeRawSampleQueueNew";
  auto *queue = static_cast<FeRawSampleQueue *>(CALLOC(1, sizeof(FeRawSampleQueue), QUEUE_ACCOUNT));
  if (queue == nullptr) {
    report_nonfatal_error(function, "Couldn't create sample queue object.\n");
    return nullptr;
  }
  queue->lbuf = new_lbuf("raw sample queue");
  if (queue->lbuf == nullptr) {
    report_nonfatal_error(function, "Couldn't create lbuf for queue.\n");
    FREE(queue);
    return nullptr;
  }
  set_lbuf_block_size(queue->lbuf, QUEUE_BLOCK_SIZE);
  return queue;
}

void FeRawSampleQueueFree(FeRawSampleQueue *queue) {
  if (queue == nullptr) return;
  free_lbuf(queue->lbuf);
  FREE(queue);
}

int FeRawSampleQueueReset(FeRawSampleQueue *queue) {
  LBUF *lbuf = queue_buffer(queue, "FeRawSampleQueueReset");
  if (lbuf == nullptr) return 0;
  reset_lbuf(lbuf);
  return 1;
}

int FeRawSampleQueueAddShorts(FeRawSampleQueue *queue, const short *samples, int count) {
  static const char function[] = "FeRawSampleQueueAddShorts";
  LBUF *lbuf = queue_buffer(queue, function);
  if (lbuf == nullptr) return 0;
  // A count the byte length can't hold, or samples that aren't there, are refused whole.
  if (count < 0 || count > INT_MAX / 2 || (samples == nullptr && count > 0) ||
      (count > 0 && add_to_lbuf(lbuf, samples, 2 * count) != 2 * count)) {
    report_nonfatal_error(function, "Couldn't add %d shorts to queue.\n", count);
    return 0;
  }
  return 1;
}

int FeRawSampleQueueReadFrame(FeRawSampleQueue *queue, float *buffer, int n, int a) {
  LBUF *lbuf = queue_buffer(queue, "FeRawSampleQueueReadFrame");
  if (lbuf == nullptr || buffer == nullptr || n < 1 || n > INT_MAX / 2 || a < 0 || a > INT_MAX / 2) return 0;
  if (lbuf_num_bytes(lbuf) < 2 * n) return 0;
  // The samples land in the front of the float buffer and are widened from the last one down,
  // so that no sample is overwritten before it is read.
  if (read_from_lbuf_no_free(lbuf, buffer, 2 * n) != 2 * n) return 0;
  // The advance may exceed what is queued, so it is cut to the samples present. With n = 400 and a
  // = 160, 320 bytes are freed and the other 240 samples of the frame stay for the next read.
  const int consumed = a < lbuf_num_bytes(lbuf) / 2 ? a : lbuf_num_bytes(lbuf) / 2;
  free_from_lbuf(lbuf, 2 * consumed);
  const auto *bytes = reinterpret_cast<const unsigned char *>(buffer);
  // Writing element 3 fills bytes 12 to 15, while the unread samples 0 to 2 lie in bytes 0 to 5.
  // Counting upwards, element 0 would overwrite sample 1.
  for (int i = n - 1; i >= 0; --i) {
    int16_t sample;
    std::memcpy(&sample, bytes + 2 * i, sizeof sample);
    buffer[i] = static_cast<float>(sample);
  }
  return 1;
}
