#pragma once
// The compiled NL grammar of a package, shared read-only in a client's resource pool under
// "NLSG: " and the package location, so that the recognizers of one client read it once.

#include <string>

#include "nl/nl_static_grammar.h"
#include "utilities/config.h"
#include "utilities/resource_pool.h"

// The pool identifier of a package's grammar.
std::string NLSharedGrammarIdentifier(const char *location);

// The grammar when "package.NLDefined" and "rec.Interpret" are both on: from the pool, or read
// and shared. Null with *status 0 when NL is off; null with the reader's status (3, 110, 115, 2)
// when the grammar cannot be read. A failed read is shared as null, which releases the entry, so
// the next caller reads again and fails the same way.
NLStaticGrammar *NLGetSharedGrammar(ResourcePoolClient &pool, VoxiraConfig *config, int *status);
