#pragma once
// A plain-text description of an NL grammar for the writer, one directive a line ('#' starts a
// comment). Terms are written in the syntax of terms.h.
//
// Shared information ("nl_shared_info"):
//   slot NAME...                      slots 1..S in order
//   function NAME ARITY               a user-defined function (index = order of appearance)
//   row PATTERN... -> RESULT          a row of the last function: ARITY patterns, one result
//   class NAME MEMBER...              class k (index S + k); each member, a slot or class name,
//                                     lists this class in its membership list
//   next-marker N                     the next free string-marker index (negative)
//
// Server information ("nl_server_info"):
//   word NAME...                      words entered before those of the nodes
//   rule TRIGGER CONDITION            two expressions
//   template SPEC
//   grammar NAME [start=NODE]         starts a grammar (index = order of appearance); its nodes
//                                     and empty derivations follow
//   node NAME FLAGS [label=L] [succ=N1,N2,...] [cmd=COMMAND]...
//                                     FLAGS: null, word, final, call joined by ',' or a number;
//                                     L: the word of a word node, the grammar of a call node;
//                                     flag 32 is added when the node has commands
//   empty VALUE [cmd=COMMAND]...      an alternative by which the grammar derives no words
//   tree TREE                         a tree of the empty derivations: tree(INT TREE...)
//   dynamic NAME...                   dynamic labels (grammar names)
//
// Values: the terms themselves, plus the forms var(INDEX FEATURE...), a built-in call by its
// name (add(1 2), insert-end(_ 1), ...), builtin(CODE ARG...) for any code, and
// fn(NAME-or-INDEX ARG...) for a user-defined function.
// Commands: fill(SLOT VALUE), return(VALUE), concat(VAR VALUE), insert-begin(VAR VALUE),
// insert-end(VAR VALUE), bind(VAR), marker(VAR), command(TYPE) (types without operands, or
// any other type). SLOT is a slot name or a number.
// Slot conditions: nospec, slot(NAME-or-INDEX [PATTERN]) (0 or any: every slot), not(SPEC),
// any(SPEC...), all(SPEC...).
// Expressions: none, and(E E), or(E E), negate(E), has(SPEC), test(CODE COUNT OPERAND...) with
// operands pair(A B), triple(A B C), constant(VALUE), op(CODE OPERAND...).
//
// What the writer derives, and the parser may rely on:
// - Nodes are numbered globally: the grammars' nodes in order, each grammar's in description
//   order. Words: the `word` lines first, then each word node's label at its first use.
// - Successor order of a node: its call successors (which consume a phrase), then its word
//   successors, then its other (null) successors, and then once more the call successors whose
//   grammar has empty derivations (which can also be passed without input); each group keeps
//   the description order.
// - Walking without input from a grammar's start node: through null nodes, and through call
//   nodes whose grammar has empty derivations; a word node ends the walk there.
// - Word index of word w: the pairs (n, g) of every word node n labelled w that the walk from
//   grammar g's start node reaches (where an instance of g can begin with w); grammars in
//   order, nodes ascending within each. A grammar without a start node contributes nothing.
// - Call index of grammar h: likewise the pairs (n, g) of the call nodes labelled h that the
//   walk from g's start node reaches (where an instance of g can begin with a phrase of h).
// - Accessible set of grammar g: the grammars that its call nodes name, and theirs,
//   transitively (g itself only through recursion), ascending.

#include <istream>
#include <string>

#include "nl-grammar-writer/nl_grammar_writer.h"

namespace nlwriter {

// False with "line N: reason" for a line that does not parse.
bool ParseDescription(std::istream &in, Grammar *grammar, std::string *error);

}  // namespace nlwriter
