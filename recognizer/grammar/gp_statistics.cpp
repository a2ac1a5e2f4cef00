/*
 * Keeps the grammar search's counters in a zeroed record hung on the grammar processor and turns
 * them into per-frame averages and percentages. Creation is lazy, so a reset can be the first
 * call, and printing without a record does nothing. The counts are raised elsewhere; here they are
 * only cleared, reported and released.
 */
#include "recognizer/grammar/gp_statistics.h"

#include "recognizer/grammar/gp_record.h"
#include "utilities/memory.h"
#include "utilities/messages.h"

namespace {

// An empty whole gives 0.0 instead of a division by zero; 30 of 120 gives 25.0.
double Percent(int part, int whole) { return whole != 0 ? 100.0 * part / whole : 0.0; }

}  // namespace

int gp_statistics_new(GRAMMAR_PROCESSOR *gp) {
  if (gp == nullptr) return 0;
  if (gp->stats == nullptr)
    gp->stats = static_cast<GpStatistics *>(CALLOC(1, sizeof(GpStatistics), GP_STATISTICS_ACCOUNT));
  return gp->stats != nullptr ? 1 : 0;
}

int gp_statistics_reset(GRAMMAR_PROCESSOR *gp) {
  if (!gp_statistics_new(gp)) return 0;
  *gp->stats = GpStatistics{};
  return 1;
}

void gp_statistics_free(GRAMMAR_PROCESSOR *gp) {
  if (gp == nullptr || gp->stats == nullptr) return;
  FREEAndCheck(gp->stats, sizeof(GpStatistics), GP_STATISTICS_ACCOUNT);
  gp->stats = nullptr;
}

void gp_print_statistics_internal(GRAMMAR_PROCESSOR *gp) {
  if (gp == nullptr || gp->stats == nullptr) return;
  const GpStatistics &s = *gp->stats;
  const int f = s.frames;
  if (f < 1) {
    report_warning("gp_print_statistics_internal", "Failed because number of frames = %d!\n", f);
    // Each average below divides by f, so a record without frames must stop here.
    return;
  }
  // Counts are shown per frame; the percentages are ratios of the raw counts.
  report_info_text("PFSG_REALS: %d active, %d ends, %d starts, %d saved, %d pruned (%.1f%%), %d bt\n",
                   s.real_active / f, s.real_ends / f, s.real_starts / f, s.saved / f, s.pruned / f,
                   Percent(s.pruned, s.real_active), s.word_ends / f);
  // The averages use integer division and drop the fraction: 250 null hypotheses over 100 frames
  // print as 2.
  report_info_text("PFSG_NULLS: %d active (%.1f%%), %d ends, %d starts, %d levels\n", s.null_active / f,
                   Percent(s.null_active, s.null_active + s.real_active), s.null_ends / f, s.null_starts / f,
                   s.null_levels / f);
  // Active rejects are measured against real_active alone, but reject starts against real and
  // reject starts together: 20 beside 60 real starts print as 25.0%.
  report_info_text("PFSG_REJECTS: %d active (%.1f%%), %d ends, %d starts (%.1f%%)\n", s.reject_active / f,
                   Percent(s.reject_active, s.real_active), s.reject_ends / f, s.reject_starts / f,
                   Percent(s.reject_starts, s.real_starts + s.reject_starts));
}

void GpPrintStatistics(GRAMMAR_PROCESSOR *gp) { gp_print_statistics_internal(gp); }
