#pragma once
// An n-best answer as a result list, and (quick search, when the pass rescores) as an
// NBestHypothesis with one segment per phone.

class NBestHypothesis;
struct BACKTRACE;
struct BacktraceTag;
struct RESULT_LIST;

// 1/0; the hypothesis (may be null) is filled only by the quick kind.
int backtrace_results_nbest(BACKTRACE *bt, int index, RESULT_LIST *list, NBestHypothesis *hypothesis);

// The search over the final hypotheses (in the grammar processor's order) for *count answers;
// *count receives the number found. Writes every answer to the dump stream when there is one.
int backtrace_evaluate_nbest(BACKTRACE *bt, BacktraceTag **tags, const int *scores, const int *grammar_scores,
                             int num_final, int beam, int *count);
