#pragma once
// A plain Viterbi decoder over a grammar network described in the node-array
// writer's terms, kept apart from the engine so that the engine can be checked
// against it. Every phone node is expanded into its model's states; null nodes
// are moves that take no frame. A path starts in the initial node at frame 0
// and ends by entering the final node after the last frame.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "node-array-writer/node_array_writer.h"

namespace reference {

struct Transition {
  int from = 0;
  int to = 0;
  std::int32_t weight = 0;
};

// A left-to-right model: states 0 .. states-1, entered in state 0 and left from
// the last one.
struct Model {
  std::string name;
  int states = 3;
  std::vector<Transition> transitions;
  std::int32_t exit = 0;
};

// The observation score of a model's state at a frame.
using ScoreFn = std::function<std::int32_t(const std::string &model, int state, int frame)>;

struct Settings {
  double grammar_weight = 1.0;
  std::int32_t wtw = 0;  // added at the end of a word-final phone node, pauses
                         // and rejects excepted
};

// One phone of a path: its node, model and the frames it occupies.
struct Phone {
  int node = 0;
  std::string model;
  int start = 0;
  int end = 0;
};

struct Word {
  std::string name;
  int end = 0;  // the last frame of its last phone
};

struct Result {
  bool reached = false;
  std::int32_t score = 0;
  // Another path ties the best one through a different predecessor somewhere:
  // its words or frames may differ, so only the score is a fair comparison.
  bool ambiguous = false;
  std::vector<Phone> phones;
  std::vector<Word> words;
  std::string Words() const;  // the names, space separated
};

class Decoder {
 public:
  Decoder(const nawriter::Array &array, std::vector<Model> models, Settings settings);

  // The best path over frames 0 .. frames-1.
  Result Best(const ScoreFn &score, int frames) const;

  // The best path that goes through exactly these phone models ending at these
  // frames (a forced alignment); not reached when no such path exists.
  Result Along(const ScoreFn &score, int frames, const std::vector<Phone> &phones) const;

 private:
  Result Run(const ScoreFn &score, int frames, const std::vector<Phone> *forced) const;

  nawriter::Array array_;
  std::map<std::string, Model> models_;
  Settings settings_;
};

// The arc score of a byte-log weight under a grammar weight, truncated toward
// zero.
std::int32_t ArcScore(int byte_log, double grammar_weight);

}  // namespace reference
