#pragma once
// Random grammar networks with their models and scripted scores, for checking
// the search against the reference decoder: a few words of one to four phones
// over a small model set (three-state models beside a two-state and a
// four-state one), optional and repeated parts, pauses and null nodes, arc
// weights of both signs without any loop of null nodes.

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "node-array-writer/node_array_writer.h"
#include "support/reference_decoder.h"

namespace reference {

struct RandomCase {
  nawriter::Array array;
  std::vector<Model> models;
  std::vector<std::string> words;  // the vocabulary, "-pau-" included when used
  // Even: the decode runs steps 1, 3, ..., frames - 1 and so consumes frames 0
  // .. frames.
  int frames = 0;
  // scores[model][state][frame]
  std::map<std::string, std::vector<std::vector<std::int32_t>>> scores;

  std::int32_t Score(const std::string &model, int state, int frame) const { return scores.at(model)[state][frame]; }
  // The models file the phone processor loads: the distribution of state i of
  // model m is "m-i", numbered in model order.
  std::string ModelsFile() const;
  // Distribution names in the order the models file numbers them.
  std::vector<std::string> Distributions() const;
};

// A case whose final node the reference reaches.
RandomCase MakeRandomCase(unsigned seed);

}  // namespace reference
