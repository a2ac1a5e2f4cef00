/*
 * Sizes the tables of phone-posterior pruning as phones times frames and allocates as many as the
 * level asks for, leaving the others null; a refused size sets status to 2 with no table made.
 */
#include "recognizer/ppr/ppr_scratch.h"

#include "utilities/memory.h"
#include "utilities/messages.h"

namespace {

constexpr const char *kAccount = "PPRScratch";
// Phones and frames are bounded by their callers; this keeps a wrong count from asking for an
// absurd block.
constexpr std::size_t kMostCells = static_cast<std::size_t>(6000) * 200;

template <class T>
T *Table(std::size_t cells) {
  return static_cast<T *>(CALLOC(cells, sizeof(T), kAccount));
}

}  // namespace

PPRScratch::PPRScratch(int phones, int frames, int wanted_level)
    : level(wanted_level), num_phones(phones), num_frames(frames) {
  // The sign test comes before the casts, because a negative count would turn into a huge size_t;
  // 200 phones by 6000 frames gives 1200000, exactly the most allowed.
  const std::size_t cells = phones > 0 && frames > 0 ? static_cast<std::size_t>(phones) * static_cast<std::size_t>(frames) : 0;
  if (cells == 0 || cells > kMostCells) {
    report_nonfatal_error("PPRScratch", "Allocation for posterior_phone_window_prob failed\n");
    status = 2;
    return;
  }
  window_posteriors = Table<float>(static_cast<std::size_t>(phones));
  frame_posteriors = Table<float>(cells);
  if (level >= 2) best_state = Table<std::int32_t>(cells);
  if (level >= 3)
    for (auto &table : state) table = Table<std::int32_t>(cells);
}

PPRScratch::~PPRScratch() {
  FREE(window_posteriors);
  FREE(frame_posteriors);
  FREE(best_state);
  for (auto *table : state) FREE(table);
}
