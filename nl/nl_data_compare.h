#pragma once
// Equality of NL values, as phrase and interpretation de-duplication use it: an absent value
// equals anything, strings ignore trailing white space, structures ignore feature order, and
// floats are equal unless one is ordered before the other (so NaN equals every float).

#include "nl/nl_data.h"

// 1 when equal, else 0.
int NLDataCompare(const NLData *a, const NLData *b);
