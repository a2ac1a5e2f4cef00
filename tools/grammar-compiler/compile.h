#pragma once
// From a grammar text, a dictionary and a model list to the networks of a node-array file.

#include <string>

#include "grammar-compiler/grammar_text.h"
#include "node-array-writer/node_array_writer.h"

namespace grammar_compiler {

struct Inputs {
  std::string grammar;      // grammar text file
  std::string dictionary;   // dictionary file
  std::string models;       // model list: the phonetic model names, separated by white space
  std::string pause_phones; // pause definitions file; empty: "-", "clk", "exh", "inh"
  bool cross_word = false;  // every rule expanded for models in context across words
};

// Every rule of the grammar compiled and optimised into one array named after it, with the
// grammar's labels; false with the reason in *error.
bool Compile(const Inputs &inputs, nawriter::Grammar *out, std::string *error);

}  // namespace grammar_compiler
