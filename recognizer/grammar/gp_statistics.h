#pragma once
// Per-utterance counters of the grammar search, printed as three summary lines at the end of an
// utterance.

struct GRAMMAR_PROCESSOR;

inline constexpr const char *GP_STATISTICS_ACCOUNT = "gp statistics";

struct GpStatistics {
  int frames;
  int null_active;
  int real_active;
  int null_starts;
  int real_starts;
  int null_ends;
  int real_ends;
  int reject_active;
  int reject_starts;
  int reject_ends;
  int no_weight_active;
  int saved;
  int pruned;
  int null_levels;
  int word_ends;
};

// Creates the record (zeroed) when the grammar processor has none; 1/0.
int gp_statistics_new(GRAMMAR_PROCESSOR *gp);
// Zeroes every counter, creating the record when absent; 1/0.
int gp_statistics_reset(GRAMMAR_PROCESSOR *gp);
void gp_statistics_free(GRAMMAR_PROCESSOR *gp);
// The three PFSG lines on the information text channel.
void gp_print_statistics_internal(GRAMMAR_PROCESSOR *gp);
// The same, as the grammar processor's own operation.
void GpPrintStatistics(GRAMMAR_PROCESSOR *gp);
