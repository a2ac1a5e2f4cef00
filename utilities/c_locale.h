#pragma once
// Numbers in files, settings and messages are read and written the same whatever locale the host
// process has set (a JVM, say, may set a comma-decimal one): through the "C" locale.

#include <locale.h>

// The process-wide "C" locale object; (locale_t)0 only when the system cannot make one.
locale_t CLocale();

// Reads the float that the text begins with, exactly as "%f" reads it in the "C" locale: leading
// blanks, then decimal or hexadecimal forms, "inf" and "nan"; a magnitude beyond the float range
// reads as infinity and one below it as zero or a subnormal. False when "%f" converts nothing (so
// "0x", "0x-1" or "0xinf" is no number). The end of what "%f" consumed is stored when `end` is
// given.
bool ScanFloatC(const char *text, float *value, const char **end = nullptr);

// Reads the int that the text begins with, as "%d" reads it: leading blanks, one optional sign, then
// decimal digits; the rest of the text is ignored. False, and the value unchanged, when no number
// begins the text or the number lies outside the int range.
bool ScanIntC(const char *text, int *value);
