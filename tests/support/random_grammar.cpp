/*
 * Draws random grammar networks, with model topologies and frame scores, whose final node the
 * reference decoder can reach. MakeRandomCase seeds a Builder, which draws the models, then a
 * lexicon, then grows the network from its initial null node: Sequence chains Parts, and a Part
 * may nest further Sequences before closing in its own null node. The frame scores come last from
 * the same generator, so adding or removing a draw changes what follows for a given seed. A case
 * the decoder cannot finish is thrown away and drawn again from the next seed.
 */
#include "support/random_grammar.h"

#include <stdexcept>

namespace reference {

namespace w = nawriter;

namespace {

// Make suits one call per Builder: lexicon_ is not emptied, so a second call would still hold the
// first one's entries, its pause among them.
class Builder {
 public:
  explicit Builder(unsigned seed) : rng_(seed) {}

  int Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  bool Chance(int percent) { return Uniform(0, 99) < percent; }

  RandomCase Make() {
    RandomCase c;
    MakeModels(&c);
    // Words: each a fixed phone sequence.
    const int word_count = Uniform(2, 8);
    for (int i = 0; i < word_count; ++i) {
      std::vector<std::string> phones;
      const int length = Uniform(1, 4);
      // With six models the highest index drawn is 6 - 2 = 4, which keeps `pau`, the last model,
      // out of ordinary words.
      for (int p = 0; p < length; ++p)
        phones.push_back(c.models[Uniform(0, static_cast<int>(c.models.size()) - 2)].name);
      lexicon_.push_back({"w" + std::to_string(i), phones});
      c.words.push_back("w" + std::to_string(i));
    }
    // The pause has to stay the last entry: Part takes it with back() and keeps it out of word
    // choices by drawing indices up to size - 2.
    lexicon_.push_back({"-pau-", {"pau"}});
    c.words.push_back("-pau-");

    // Null, Add and Link write through array_, so it must be set before the first node is made.
    array_ = &c.array;
    c.array.name = "main";
    const int initial = Null();
    c.array.initial = initial;
    int end = Sequence(initial, Uniform(1, 3), 2);
    const int final = Null();
    c.array.nodes[final].flags |= w::kNetworkEnd;
    Link(end, final);
    c.array.final = final;
    return c;
  }

 private:
  struct Entry {
    std::string word;
    std::vector<std::string> phones;
  };

  void MakeModels(RandomCase *c) {
    // The zero weights in the lists passed in are placeholders; each is replaced here by a score
    // from -30 to 0.
    auto add = [&](const std::string &name, int states, std::vector<Transition> transitions) {
      Model m;
      m.name = name;
      m.states = states;
      for (Transition &t : transitions) t.weight = -Uniform(0, 30);
      m.transitions = std::move(transitions);
      m.exit = -Uniform(0, 20);
      c->models.push_back(m);
    };
    const std::vector<Transition> three = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 2, 0}, {2, 2, 0}};
    add("a", 3, three);
    add("b", 3, three);
    add("c", 3, three);
    add("two", 2, {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}});
    add("four", 4, {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 2, 0}, {2, 2, 0}, {1, 3, 0}, {2, 3, 0}, {3, 3, 0}});
    add("pau", 3, three);  // last: only pauses use it
  }

  int Weight() { return Uniform(-15, 40); }

  int Add(w::Node node) {
    array_->nodes.push_back(std::move(node));
    return static_cast<int>(array_->nodes.size()) - 1;
  }
  int Null() {
    w::Node n;
    n.flags = w::kNull;
    return Add(n);
  }
  // Nodes are passed around as indices because Add may move the vector's storage, which would
  // invalidate references.
  void Link(int from, int to, int weight = 0) {
    array_->nodes[from].succs.push_back({static_cast<std::uint32_t>(to), weight});
  }

  // The phone chain of one word after `from`; returns its last node.
  int WordAfter(int from, const Entry &entry, int weight) {
    int previous = from;
    // A one-phone word gets both the initial and the final flag on its single node. The weight
    // goes on the arc into the first phone only, so a word is charged once whatever its length.
    for (size_t p = 0; p < entry.phones.size(); ++p) {
      w::Node n;
      n.model = entry.phones[p];
      if (p == 0) n.flags |= w::kWordInitial;
      if (p + 1 == entry.phones.size()) {
        n.flags |= w::kWordFinal;
        n.word = entry.word;
        if (entry.word == "-pau-") n.flags |= w::kPause;
      }
      const int node = Add(n);
      Link(previous, node, p == 0 ? weight : 0);
      previous = node;
    }
    return previous;
  }

  // A part entered from `from`; returns the null node that ends it.
  int Part(int from, int depth) {
    const int end = Null();
    // At depth 0 only kinds 0 to 2 can be drawn, and these do not recurse, so nesting ends.
    const int kind = Uniform(0, depth > 0 ? 5 : 2);
    if (kind <= 1) {  // one word or a choice of words
      const int choices = kind == 0 ? 1 : Uniform(2, 3);
      for (int i = 0; i < choices; ++i)
        Link(WordAfter(from, lexicon_[Uniform(0, lexicon_.size() - 2)], Weight()), end, Weight());
    } else if (kind == 2) {  // a pause that may be left out
      Link(WordAfter(from, lexicon_.back(), Weight()), end);
      Link(from, end, Weight());
    } else if (kind == 3) {  // optional
      const int inner = Null();
      Link(from, inner, Weight());
      Link(Sequence(inner, Uniform(1, 2), depth - 1), end, Weight());
      Link(from, end, Weight());
    } else {  // repeated, one or more times; the way back passes at least one
              // word
      const int start = Null();
      Link(from, start);
      // With zero parts the body is `start` itself, and a body may also be passable through null
      // nodes alone; the word added after it keeps the loop from being free of phones.
      const int body = Sequence(start, Uniform(0, 1), depth - 1);
      const int last = WordAfter(body, lexicon_[Uniform(0, lexicon_.size() - 2)], Weight());
      Link(last, end, Weight());
      Link(last, start, Uniform(0, 30));
    }
    return end;
  }

  int Sequence(int from, int parts, int depth) {
    int at = from;
    for (int i = 0; i < parts; ++i) at = Part(at, depth);
    return at;
  }

  std::mt19937 rng_;
  std::vector<Entry> lexicon_;
  w::Array *array_ = nullptr;
};

}  // namespace

std::string RandomCase::ModelsFile() const {
  std::string text = "PhoneticModels " + std::to_string(models.size()) + "\n";
  // State numbers run on across models: `a` has 0 to 2, `b` 3 to 5, `c` 6 to 8, `two` 9 and 10.
  // Distributions() must walk the models in the same order.
  int d = 0;
  for (const Model &m : models) {
    text += m.name + " " + std::to_string(m.states) + " " + std::to_string(m.transitions.size()) + " ";
    for (int s = 0; s < m.states; ++s) text += " " + std::to_string(d++);
    text += " ";
    for (const Transition &t : m.transitions) text += " " + std::to_string(t.from);
    text += " ";
    for (const Transition &t : m.transitions) text += " " + std::to_string(t.to);
    text += " ";
    // The file holds log probabilities, 1024 to a search score.
    for (const Transition &t : m.transitions) text += " " + std::to_string(t.weight * 1024);
    text += "  " + std::to_string(m.exit * 1024) + "\n";
  }
  return text;
}

std::vector<std::string> RandomCase::Distributions() const {
  std::vector<std::string> names;
  for (const Model &m : models)
    for (int s = 0; s < m.states; ++s) names.push_back(m.name + "-" + std::to_string(s));
  return names;
}

RandomCase MakeRandomCase(unsigned seed) {
  // Attempts 0 to 101 are made before giving up. Seeds are spaced 7919 apart, so neighbouring
  // seeds do not share attempts.
  for (unsigned attempt = 0;; ++attempt) {
    Builder builder(seed * 7919u + attempt);
    RandomCase c = builder.Make();
    // Doubling keeps the count even, from 20 to 60; the tables get one more column because frame
    // `frames` is consumed too.
    c.frames = 2 * builder.Uniform(10, 30);
    for (const Model &m : c.models) {
      auto &table = c.scores[m.name];
      table.assign(m.states, std::vector<std::int32_t>(c.frames + 1));
      for (auto &row : table)
        for (auto &s : row) s = -builder.Uniform(0, 40);
    }
    Decoder decoder(c.array, c.models, Settings{});
    const auto score = [&c](const std::string &m, int s, int f) { return c.Score(m, s, f); };
    if (decoder.Best(score, c.frames + 1).reached) return c;
    if (attempt > 100) throw std::runtime_error("no reachable random grammar");
  }
}

}  // namespace reference
