#pragma once
// The utterance summary's forms of the recognised words and of the probability per frame.

#include <string>

// Capitals for a to z, five blanks for every pause word "-PAU-", "+" for an apostrophe, a blank
// for tab, line feed and carriage return; a tag from "<" through the next ">" (or the end) is
// removed. Leading blanks stay.
std::string NormalizeHypothesisText(const char *text);

// The total probability over the frames (at least 1), truncated toward zero.
int ProbabilityPerFrame(int total_probability, int frames);
