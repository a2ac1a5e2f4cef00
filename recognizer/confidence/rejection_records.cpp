/*
 * Allocates and serves the per-frame rejection records and the word-confidence arrays of the
 * n-best table, both held by the grammar processor. GpInitializeConfidence makes them; while the
 * records are null, storing or reading a frame's value returns 1. That value is written as a
 * scaled float by GpFillRejectionLogP_O and read back as an integer by GpGetFrameLogProb, which
 * also needs the confidence flag set.
 */
#include "recognizer/confidence/rejection_records.h"

#include <cstdio>
#include <cstring>

#include "recognizer/grammar/gp_record.h"
#include "utilities/config.h"
#include "utilities/memory.h"
#include "utilities/messages.h"
#include "utilities/voxira_status.h"

// A 10-byte field keeps nine characters and the terminator; a null name becomes an empty string.
void RejectionCopyName(char *field, int size, const char *name) {
  if (size <= 0) return;
  std::snprintf(field, static_cast<std::size_t>(size), "%s", name != nullptr ? name : "");
}

int GpGiveNBestWordConfidences(GRAMMAR_PROCESSOR *gp, int from, int to) {
  // Entries that already have an array are skipped, so the same range can be given twice. The
  // range is cut at the table's capacity.
  for (int i = from; i < to && i < gp->nbest_capacity; ++i) {
    if (gp->nbest[i].word_confidences != nullptr) continue;
    gp->nbest[i].word_confidences =
        static_cast<int *>(CALLOC(kWordConfidenceCapacity, sizeof(int), GRAMMAR_PROCESSOR_ACCOUNT));
    if (gp->nbest[i].word_confidences == nullptr) {
      report_nonfatal_error("GpInitializeConfidence", "Failed to allocate the N-best word_confs array!\n");
      // Arrays given before the failure stay with their entries.
      return 0;
    }
    gp->nbest[i].word_confidence_capacity = kWordConfidenceCapacity;
  }
  return 1;
}

int GpInitializeConfidence(GRAMMAR_PROCESSOR *gp, VoxiraConfig *config) {
  constexpr const char *kWho = "GpInitializeConfidence";
  report_info(kWho, "Initializing confidence.\n");
  // The requirements are tested before the old records are freed, so a call refused here leaves
  // them in place.
  if (!gp->phone_backtrace) {
    report_nonfatal_error(kWho, "%s should be TRUE when rec.GenConfidence is TRUE\n", "rec.pass1.bt.Phones");
    return VOXIRA_GRAMMAR_PROCESSOR_INIT_FAILED;
  }
  int value = 0;
  if (VoxiraConfigGetIntParameter(config, "rec.GenConfidence", &value) != VOXIRA_OK) {
    report_nonfatal_error(kWho, "Failed to get DWR_PASS1_GEN_CONFIDENCE\n");
    return VOXIRA_GRAMMAR_PROCESSOR_INIT_FAILED;
  }
  if (value != 1) {
    report_nonfatal_error(kWho, "%s should be TRUE\n", "rec.GenConfidence");
    return VOXIRA_GRAMMAR_PROCESSOR_INIT_FAILED;
  }
  // Releases the array of an earlier call, so initialising again does not leak it.
  FREE(gp->rejection_records);
  gp->rejection_records = CALLOC(kNumRejectionRecords, sizeof(RejectionRecord), GRAMMAR_PROCESSOR_ACCOUNT);
  if (gp->rejection_records == nullptr) {
    report_nonfatal_error(kWho, "Failed to allocate the rejection_record array!\n");
    return VOXIRA_GRAMMAR_PROCESSOR_INIT_FAILED;
  }
  // Set only once the array exists, since the accessors use it as the bound for a frame index.
  gp->num_rejection_records = kNumRejectionRecords;
  if (gp->do_nbest) {
    if (gp->nbest == nullptr) {
      report_nonfatal_error(kWho, "N-best results array not already allocated!\n");
      return VOXIRA_GRAMMAR_PROCESSOR_INIT_FAILED;
    }
    if (!GpGiveNBestWordConfidences(gp, 0, gp->nbest_capacity)) return VOXIRA_GRAMMAR_PROCESSOR_INIT_FAILED;
  }
  return VOXIRA_OK;
}

int GpExtend(GRAMMAR_PROCESSOR *gp, int answer, int capacity) {
  if (gp == nullptr || gp->nbest == nullptr || answer < 0 || answer >= gp->nbest_capacity) return 0;
  GpNBestEntry &entry = gp->nbest[answer];
  // The array never shrinks: asking for 20 when it holds 50 succeeds with nothing done.
  if (capacity <= entry.word_confidence_capacity) return 1;
  auto *grown = static_cast<int *>(REALLOC(entry.word_confidences, sizeof(int) * static_cast<std::size_t>(capacity),
                                           GRAMMAR_PROCESSOR_ACCOUNT,
                                           sizeof(int) * static_cast<std::size_t>(entry.word_confidence_capacity)));
  // A host's process is not ended for this: the answer keeps its old array.
  if (grown == nullptr) {
    report_nonfatal_error("GpExtend", "Failed alloc %d    %d\n", answer, capacity);
    return 0;
  }
  entry.word_confidences = grown;
  entry.word_confidence_capacity = capacity;
  return 1;
}

RejectionRecord *GpRejectionRecords(GRAMMAR_PROCESSOR *gp) {
  return gp != nullptr ? static_cast<RejectionRecord *>(gp->rejection_records) : nullptr;
}

int GpFillRejectionLogP_O(GRAMMAR_PROCESSOR *gp, int frame, std::int32_t value) {
  RejectionRecord *records = GpRejectionRecords(gp);
  if (records == nullptr) return 1;
  if (frame < 0 || frame >= gp->num_rejection_records) {
    report_nonfatal_error("GpFillRejectionLogP_O", "Frame %d >= gp->num_rejection_record %d\n", frame,
                          gp->num_rejection_records);
    return 1;
  }
  // The factor is 1/1024, exact in a float: a value of -2560 is stored as -2.5, which
  // GpGetFrameLogProb cuts to -2.
  records[frame].frame_log_prob = static_cast<float>(value) * 0.0009765625f;
  return 0;
}

int GpGetFrameLogProb(GRAMMAR_PROCESSOR *gp, int frame, int *value) {
  constexpr const char *kWho = "GpGetFrameLogProb";
  // The records alone are not enough: a cleared flag refuses the read even when they exist.
  if (gp == nullptr || !gp->confidence_flag) {
    report_nonfatal_error(kWho, "Confidence algorithm (and PPR) not active!\n");
    return 1;
  }
  RejectionRecord *records = GpRejectionRecords(gp);
  if (records == nullptr) {
    report_nonfatal_error(kWho, "Posterior information is missing!\n");
    return 1;
  }
  if (frame < 0 || frame >= gp->num_rejection_records) {
    report_nonfatal_error(kWho, "Frame %d out of range [0, %d]\n", frame, gp->num_rejection_records);
    return 1;
  }
  *value = static_cast<int>(records[frame].frame_log_prob);
  return 0;
}
