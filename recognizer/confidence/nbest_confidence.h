#pragma once
// The confidences of an n-best answer: the n-best sentence end's confidence fill over the
// grammar processor (the context), scoring the answer's result list as a sentence's.

struct NBestSentenceAnswer;
struct RESULT_LIST;

// The answer's overall confidence and one confidence per word (as many as its list has).
void GpFillNBestConfidence(void *gp, RESULT_LIST *list, NBestSentenceAnswer *answer);
