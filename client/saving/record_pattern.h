#pragma once
// The file-name pattern of saved utterances. A host names it, so it must stay a plain file name
// inside the record directory and must be a safe printf format for the one counter it receives.

#include <string>

inline constexpr const char *kDefaultRecordPattern = "utt%02d.wav";

// True for a plain file name (no '/', not "." or "..") holding at most one integer conversion
// (d i u o x X, with flags, width and precision, but no '*', no "n$" and no length modifier)
// and any number of "%%".
bool RecordPatternIsSafe(const char *pattern);

// Formats an accepted pattern with the counter into `out` (of `size` bytes). False when the
// pattern is refused, the name does not fit, or it comes out empty, "." or "..".
bool FormatRecordName(const char *pattern, int counter, char *out, int size);

// The pattern a host's value names: the value when it holds a '.', else the value and ".wav".
std::string RecordPatternFromValue(const std::string &value);
