// grammar-compiler: compiles a grammar text into a node-array file (version 4) that the engine
// loads as a package grammar.

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "grammar-compiler/compile.h"
#include "node-array-writer/node_array_writer.h"

namespace {

const char kHelp[] =
    "usage: grammar-compiler [--pause-phones FILE] [--cross-word] GRAMMAR DICTIONARY MODELS OUTPUT\n"
    "\n"
    "Compiles the rules of GRAMMAR into a node-array file (version 4) with one network per rule,\n"
    "named after it, and the grammar's dynamic-grammar labels. DICTIONARY gives the words'\n"
    "pronunciations; MODELS lists the phonetic model names (white space between them), from which\n"
    "each phone takes its most specific context-dependent model. Pause and reject nodes are marked\n"
    "with the pause phones of FILE (one a line), by default \"-\", \"clk\", \"exh\" and \"inh\".\n"
    "With --cross-word a phone at a word's edge takes its model from the neighbouring word's phone\n"
    "too (for packages with models in context across words).\n"
    "\n"
    "Grammar text:\n"
    "  # a comment runs to the end of the line\n"
    "  digit = one | two | three ;\n"
    "  .main = [ -pau- ] <digit>+ {NAMES} [ -pau- ] ;\n"
    "\n"
    "  NAME = ... ;   a rule; the engine starts from the rule \".main\"\n"
    "  a b            sequence              a | b      alternatives (binds loosest)\n"
    "  ( ... )        group                 [ ... ]    optional part\n"
    "  x*             zero or more x        x+         one or more x\n"
    "  <rule>         the rule's grammar    {LABEL}    a dynamic-grammar label\n"
    "\n"
    "Any other token is a word. Tokens end at white space and at = ; | ( ) [ ] < > { } * +.\n"
    "Rule names may not also be words or labels; rules may not use themselves; a repeated part may\n"
    "not be able to match nothing. Labels are numbered in the order of their first use. Names are\n"
    "at most 255 characters. Pauses are words like any other: write -pau- where one may occur.\n";

// Prints the help to stderr and gives 2, so a caller can tell a wrong command line from a failed
// compile or write, which gives 1. Asking for --help prints the same text to stdout and gives 0.
int Usage() {
  std::fputs(kHelp, stderr);
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  grammar_compiler::Inputs inputs;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (arg == "--cross-word") {
      inputs.cross_word = true;
    } else if (arg == "--pause-phones") {
      // The index moves to the value before the test, so --pause-phones as the last argument ends
      // in the usage text. The value is taken as it stands, even when it begins with dashes.
      if (++i >= argc) return Usage();
      inputs.pause_phones = argv[i];
    } else if (arg.rfind("--", 0) == 0) {
      // Two leading dashes mark an unknown option; a word such as -x is taken as a path.
      return Usage();
    } else {
      paths.push_back(arg);
    }
  }
  // Options may stand between the paths, because the paths are counted only here. Their order
  // decides their meaning: grammar, dictionary, models, output.
  if (paths.size() != 4) return Usage();
  inputs.grammar = paths[0];
  inputs.dictionary = paths[1];
  inputs.models = paths[2];
  nawriter::Grammar grammar;
  std::string error;
  if (!grammar_compiler::Compile(inputs, &grammar, &error)) {
    std::fprintf(stderr, "grammar-compiler: %s\n", error.c_str());
    return 1;
  }
  // Compile reports failure by its return value, while a failure in writing arrives as an
  // exception; both end in a message on stderr and exit code 1. The output path is used only after
  // a successful compile, so an error in the grammar leaves an existing output file as it was.
  try {
    nawriter::Write(grammar, 4).Save(paths[3]);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "grammar-compiler: %s\n", e.what());
    return 1;
  }
  return 0;
}
