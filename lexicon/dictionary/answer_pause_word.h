#pragma once
// Words left out of an answer's text: the pause words of a network ("-pau-", or four or more
// characters ending in "-pau") and marker words such as "@reject@" that begin and end with '@'.
// The answer strings, the n-best search and the language interpretation all use this one test.

bool IsAnswerPauseWord(const char *word);
