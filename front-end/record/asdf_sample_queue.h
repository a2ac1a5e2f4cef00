#pragma once
// The raw sample queue of the record-based front end: a first-in first-out queue of 16-bit
// samples (machine byte order) in an LBUF labelled "raw sample queue" with 5000-byte blocks.
// The queue keeps no history: a frame once consumed can't be read again.

struct LBUF;

struct FeRawSampleQueue {
  LBUF *lbuf;
};

// Null after a NON-FATAL error when it can't be made.
FeRawSampleQueue *FeRawSampleQueueNew();
void FeRawSampleQueueFree(FeRawSampleQueue *queue);
// 1 after emptying the queue (its blocks are kept for reuse); 0 with a NON-FATAL error for a
// missing queue.
int FeRawSampleQueueReset(FeRawSampleQueue *queue);
// 1 when all count samples were appended; 0 with a NON-FATAL error otherwise.
int FeRawSampleQueueAddShorts(FeRawSampleQueue *queue, const short *samples, int count);
// Copies the first n queued samples as floats into buffer and then consumes the first a of them;
// 0, consuming nothing, when fewer than n are queued. n >= 1 and 0 <= a.
int FeRawSampleQueueReadFrame(FeRawSampleQueue *queue, float *buffer, int n, int a);
