/*
 * Fills a table of best scores frame by frame and then walks its back pointers to recover the
 * phones and words. At each frame boundary, phones that end feed the nodes they lead to, null
 * nodes pass their scores on, and only then do the entered phones start or advance their states.
 * Best and Along share this one search; a forced alignment adds a layer index that counts the
 * phones already finished. Every cell is kept until the end, because the walk back reads them.
 */
#include "support/reference_decoder.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace reference {

namespace {

// Score of a cell that nothing has reached. A quarter of the minimum leaves room to add negative
// weights without overflow, and tests against kNone / 2 still see such a sum as unreached.
constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::min() / 4;

// How a cell got its best score. kExit and kState come from a state one frame earlier, while
// kEntry and kNullEntry stay on the same frame; the walk back relies on this to move its frame.
enum From { kNothing, kStart, kExit, kNullEntry, kEntry, kState };

struct Cell {
  std::int64_t score = kNone;
  bool ambiguous = false;
  From from = kNothing;
  int node = 0, layer = 0,
      state = 0;  // the predecessor (frame implied by `from`)

  // Keeps the better candidate; an equal one from another predecessor marks the
  // cell ambiguous.
  void Offer(std::int64_t candidate, bool candidate_ambiguous, From f, int n, int l, int s) {
    // An unreached predecessor must not win, nor tie with another and mark the cell ambiguous.
    if (candidate <= kNone / 2) return;
    if (candidate > score) {
      // A strictly better candidate replaces the flag with its own, so a tie among beaten paths is
      // forgotten while one further back on the winning path is inherited.
      score = candidate, ambiguous = candidate_ambiguous, from = f, node = n, layer = l, state = s;
    } else if (candidate == score) {
      ambiguous = true;
    }
  }
};

bool IsNull(const nawriter::Node &node) { return (node.flags & nawriter::kNull) != 0; }

}  // namespace

// For example, a byte log of 5 under a weight of 0.5 gives -2.5, which becomes -2.
std::int32_t ArcScore(int byte_log, double grammar_weight) {
  return static_cast<std::int32_t>(std::trunc(-static_cast<double>(byte_log) * grammar_weight));
}

std::string Result::Words() const {
  std::string text;
  for (const Word &w : words) text += (text.empty() ? "" : " ") + w.name;
  return text;
}

Decoder::Decoder(const nawriter::Array &array, std::vector<Model> models, Settings settings)
    : array_(array), settings_(settings) {
  for (Model &m : models) models_[m.name] = std::move(m);
  // Checked here so that a network with an unknown model fails at construction and the look-up in
  // Run cannot miss.
  for (const nawriter::Node &n : array_.nodes)
    if (!IsNull(n) && models_.count(n.model) == 0) throw std::invalid_argument("no model " + n.model);
}

Result Decoder::Best(const ScoreFn &score, int frames) const { return Run(score, frames, nullptr); }

Result Decoder::Along(const ScoreFn &score, int frames, const std::vector<Phone> &phones) const {
  return Run(score, frames, &phones);
}

Result Decoder::Run(const ScoreFn &score, int frames, const std::vector<Phone> *forced) const {
  const auto &nodes = array_.nodes;
  const int count = static_cast<int>(nodes.size());
  // Being in layer k means that k forced phones are complete: two phones need layers 0, 1 and 2,
  // and the path must end in layer 2. A free search stays in layer 0.
  const int layers = forced != nullptr ? static_cast<int>(forced->size()) + 1 : 1;

  // Null nodes in an order where every null predecessor comes first.
  std::vector<int> order, indegree(count, 0);
  for (const auto &n : nodes)
    if (IsNull(n))
      for (const auto &s : n.succs)
        if (IsNull(nodes[s.target])) ++indegree[s.target];
  for (int i = 0; i < count; ++i)
    if (IsNull(nodes[i]) && indegree[i] == 0) order.push_back(i);
  // The list grows while it is walked: a null node joins once its last null predecessor has been
  // handled.
  for (size_t i = 0; i < order.size(); ++i)
    for (const auto &s : nodes[order[i]].succs)
      if (IsNull(nodes[s.target]) && --indegree[s.target] == 0) order.push_back(static_cast<int>(s.target));
  // A node on a cycle never drops to zero predecessors. Such a loop takes no frame, so no order
  // could settle its scores.
  for (int i = 0; i < count; ++i)
    if (IsNull(nodes[i]) && indegree[i] > 0) throw std::invalid_argument("loop of null nodes");

  std::vector<const Model *> models(count, nullptr);
  for (int i = 0; i < count; ++i)
    if (!IsNull(nodes[i])) models[i] = &models_.at(nodes[i].model);

  // entry[f][layer][node]: entering a node so that its first frame is f.
  // state[f][layer][node][s]: in state s of the node at frame f.
  std::vector<std::vector<std::vector<Cell>>> entry(frames + 1,
                                                    std::vector<std::vector<Cell>>(layers, std::vector<Cell>(count)));
  // The innermost vectors stay empty for null nodes; phone nodes get theirs sized when their frame
  // is computed.
  std::vector<std::vector<std::vector<std::vector<Cell>>>> state(
      frames, std::vector<std::vector<std::vector<Cell>>>(layers, std::vector<std::vector<Cell>>(count)));

  // In a forced search a phone node is open only if it matches the layer's phone in both model and
  // start frame. The last layer has no phone left, so only null nodes can be entered there.
  auto may_enter = [&](int n, int layer, int f) {
    if (forced == nullptr || IsNull(nodes[n])) return true;
    return layer < layers - 1 && (*forced)[layer].model == nodes[n].model && (*forced)[layer].start == f;
  };
  auto exit_score = [&](int n, int layer, int f, const Cell &last) -> std::int64_t {
    // Must come before the forced check: the last layer has no entry in `forced`, and its
    // unreached cells return here before indexing it.
    if (last.score <= kNone / 2) return kNone;
    if (forced != nullptr && (*forced)[layer].end != f) return kNone;
    std::int64_t s = last.score + models[n]->exit;
    const auto flags = nodes[n].flags;
    if ((flags & nawriter::kWordFinal) != 0 && (flags & (nawriter::kPause | nawriter::kReject)) == 0)
      s += settings_.wtw;
    return s;
  };
  const int step = forced != nullptr ? 1 : 0;

  // Runs one past the last frame, since a path ends with an entry at boundary `frames`.
  for (int f = 0; f <= frames; ++f) {
    auto &in = entry[f];
    if (f == 0 && may_enter(array_.initial, 0, 0)) in[0][array_.initial].Offer(0, false, kStart, 0, 0, 0);
    if (f > 0) {
      for (int layer = 0; layer < layers; ++layer)
        for (int n = 0; n < count; ++n) {
          if (IsNull(nodes[n])) continue;
          const Cell &last = state[f - 1][layer][n][models[n]->states - 1];
          const std::int64_t out = exit_score(n, layer, f - 1, last);
          if (out == kNone) continue;
          const int to_layer = layer + step;
          for (const auto &s : nodes[n].succs)
            if (may_enter(static_cast<int>(s.target), to_layer, f))
              in[to_layer][s.target].Offer(out + ArcScore(s.weight, settings_.grammar_weight), last.ambiguous, kExit, n,
                                           layer, models[n]->states - 1);
        }
    }
    // Follows the exits, which may enter null nodes; the precomputed order then makes each null
    // node's score final before it is passed on.
    for (int layer = 0; layer < layers; ++layer)
      for (int n : order) {
        const Cell &c = in[layer][n];
        if (c.score <= kNone / 2) continue;
        for (const auto &s : nodes[n].succs)
          if (may_enter(static_cast<int>(s.target), layer, f))
            in[layer][s.target].Offer(c.score + ArcScore(s.weight, settings_.grammar_weight), c.ambiguous, kNullEntry,
                                      n, layer, 0);
      }
    if (f == frames) break;
    for (int layer = 0; layer < layers; ++layer)
      for (int n = 0; n < count; ++n) {
        if (IsNull(nodes[n])) continue;
        const Model &m = *models[n];
        auto &cells = state[f][layer][n];
        cells.assign(m.states, Cell{});
        const Cell &e = in[layer][n];
        cells[0].Offer(e.score, e.ambiguous, kEntry, n, layer, 0);
        if (f > 0) {
          const auto &prev = state[f - 1][layer][n];
          for (const Transition &t : m.transitions)
            if (prev[t.from].score > kNone / 2)
              cells[t.to].Offer(prev[t.from].score + t.weight, prev[t.from].ambiguous, kState, n, layer, t.from);
        }
        // Added after all offers, as the observation is the same for every way into the state.
        // Unreached states are never scored.
        for (int s = 0; s < m.states; ++s)
          if (cells[s].score > kNone / 2) cells[s].score += score(m.name, s, f);
      }
  }

  Result result;
  const Cell &end = entry[frames][layers - 1][array_.final];
  if (end.score <= kNone / 2) return result;
  result.reached = true;
  result.score = static_cast<std::int32_t>(end.score);
  result.ambiguous = end.ambiguous;

  // Back along the pointers.
  const Cell *cell = &end;
  int f = frames;
  int phone_end = -1;
  // For one phone over frames 0 to 2, the walk starts at boundary 3, steps through kExit to frame
  // 2 and notes it as the end, follows kState to frame 0, and records the phone at kEntry.
  while (cell->from != kStart) {
    switch (cell->from) {
      case kExit: {
        --f;
        const int n = cell->node;
        phone_end = f;
        if ((nodes[n].flags & nawriter::kWordFinal) != 0 && !nodes[n].word.empty())
          result.words.insert(result.words.begin(), Word{nodes[n].word, f});
        cell = &state[f][cell->layer][n][cell->state];
        break;
      }
      case kNullEntry:
        cell = &entry[f][cell->layer][cell->node];
        break;
      case kEntry:
        result.phones.insert(result.phones.begin(), Phone{cell->node, nodes[cell->node].model, f, phone_end});
        cell = &entry[f][cell->layer][cell->node];
        break;
      case kState:
        --f;
        cell = &state[f][cell->layer][cell->node][cell->state];
        break;
      default:
        throw std::logic_error("broken back pointer");
    }
  }
  return result;
}

}  // namespace reference
