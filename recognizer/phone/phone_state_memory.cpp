/*
 * Allocates six working blocks on the first successful call; later calls return at once through
 * the ready flag. After a failure the flag stays clear and the blocks already obtained are kept,
 * so a repeat call asks for the missing ones alone.
 */
#include "recognizer/phone/phone_state_memory.h"

#include <cstdint>

#include "recognizer/phone/phone_processor_record.h"
#include "utilities/memory.h"

int PpInitStateMemory(PHONE_PROCESSOR *pp) {
  if (pp->state_memory_ready) return 1;
  const auto scores = [] {
    return static_cast<std::int32_t *>(CALLOC(kPpStateMemorySize, sizeof(std::int32_t), PP_STATE_MEMORY_ACCOUNT));
  };
  const auto tags = [] { return static_cast<HypTag *>(CALLOC(kPpStateMemorySize, sizeof(HypTag), PP_STATE_MEMORY_ACCOUNT)); };
  if (pp->fresh_scores == nullptr) pp->fresh_scores = scores();
  if (pp->fresh_tags == nullptr) pp->fresh_tags = tags();
  if (pp->copy_scores == nullptr) pp->copy_scores = scores();
  if (pp->copy_tags == nullptr) pp->copy_tags = tags();
  if (pp->first_scores == nullptr) pp->first_scores = scores();
  if (pp->first_tags == nullptr) pp->first_tags = tags();
  if (pp->fresh_scores == nullptr || pp->fresh_tags == nullptr || pp->copy_scores == nullptr ||
      pp->copy_tags == nullptr || pp->first_scores == nullptr || pp->first_tags == nullptr)
    return 0;
  // The fresh and first blocks start at the floor score with null tags; the copy blocks keep what
  // the allocation gave them.
  for (int i = 0; i < kPpStateMemorySize; ++i) {
    pp->fresh_scores[i] = kGpScoreFloor;
    pp->first_scores[i] = kGpScoreFloor;
    pp->fresh_tags[i] = nullptr;
    pp->first_tags[i] = nullptr;
  }
  pp->state_memory_ready = 1;
  return 1;
}
