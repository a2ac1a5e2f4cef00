#pragma once
// A plain-text description of a grammar for the writer, one directive a line ('#' starts a
// comment):
//
//   version 4                      the version to write (the command line may override it)
//   shared 1 | encrypted N | label NAME | words NAME... | models NAME...
//   array NAME initial I final F   starts an array; the node lines that follow belong to it
//   node word=W model=M flags=0x0006 link=K constraints=c0,c1,c2,c3,c4,c5 succs=T:W,T:W
//   end-of-list                    version 2: end the list with the early-end array
//   phonological N BIT... | start N BIT... | end N BIT...
//                                  a bit array of the constraint section (of N bits)
//
// Every key of a node line is optional. Numbers are decimal or 0x hexadecimal.

#include <istream>
#include <string>

#include "node-array-writer/node_array_writer.h"

namespace nawriter {

// False with "line N: reason" in *error for a line that does not parse; *version is set when
// the description names one.
bool ParseDescription(std::istream &in, Grammar *grammar, int *version, std::string *error);

// A decimal or 0x hexadecimal integer, with an optional minus sign, and nothing else.
bool ParseInteger(const std::string &text, long long *value);

}  // namespace nawriter
