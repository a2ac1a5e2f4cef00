/*
 * Finds the nodes where different word contexts come together and sets NODE_MEETING on them. Entry
 * nodes are first sorted into classes by their predecessors. Sets of entry nodes are then spread
 * through the words until they stop growing, and a node is marked where sets of different classes
 * join. A separate pass spreads the preceding word end across word boundaries and marks the entry
 * nodes that can follow more than one. Both spreading passes repeat over the array until a full
 * round changes nothing.
 */
#include "recognizer/grammar/word_boundary_analysis.h"

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

#include "lexicon/networks/node_array.h"
#include "utilities/memory.h"

namespace {

// The per-node arrays of the analysis are charged to their own account.
template <class T>
struct CountPredsAllocator {
  using value_type = T;
  CountPredsAllocator() = default;
  template <class U>
  CountPredsAllocator(const CountPredsAllocator<U> &) {}
  T *allocate(std::size_t n) { return static_cast<T *>(MALLOC(n, sizeof(T), COUNT_PREDS_ACCOUNT)); }
  void deallocate(T *p, std::size_t) { FREE(p); }
  // The allocator has no state, so memory from one instance may be freed by another, and vectors
  // can swap their buffers freely.
  template <class U>
  bool operator==(const CountPredsAllocator<U> &) const { return true; }
};

template <class T>
using Array = std::vector<T, CountPredsAllocator<T>>;
using IntList = Array<int>;

// Contexts of zero or more are node indices, which leaves the negative values free for these two
// states.
constexpr int kUnknown = -1;
constexpr int kAmbiguous = -2;

bool IsEntry(const NODE &n) { return (n.flags & NODE_WORD_INITIAL) != 0; }
bool IsWordEnd(const NODE &n) { return (n.flags & NODE_WORD_FINAL) != 0; }
bool IsPause(const NODE &n) { return (n.flags & NODE_PAUSE) != 0; }
bool IsStaticLink(const NODE &n) { return NodeFlagsAreStaticLink(n.flags); }
bool IsDynamicLink(const NODE &n) { return NodeFlagsAreDynamicSlot(n.flags); }

// Stage 1: equivalence classes of the constrained-entry nodes by their sorted predecessor lists.
Array<int> EntryClasses(const NODE_ARRAY *array) {
  const int n = array->num_nodes;
  Array<IntList> preds(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const NODE &node = array->nodes[i];
    // Arrival through a link is recorded as a negative number to keep it apart from arrival as a
    // successor. The shift by one is needed for node 0, which becomes -1; link 4 becomes -5.
    if (IsStaticLink(node) && IsEntry(array->nodes[node.word])) preds[node.word].push_back(-(i + 1));
    for (int k = 0; k < node.num_succs; ++k) {
      const int s = NaSuccIndex(node.succs[k]);
      if (IsEntry(array->nodes[s])) preds[s].push_back(i);
    }
  }
  std::map<IntList, int, std::less<>, CountPredsAllocator<std::pair<const IntList, int>>> classes;
  Array<int> class_of(static_cast<std::size_t>(n), -1);
  for (int i = 0; i < n; ++i) {
    if (!IsEntry(array->nodes[i])) continue;
    // Sorting makes lists with the same members equal as map keys. Repeated predecessors stay in
    // the list and count.
    std::sort(preds[i].begin(), preds[i].end(), std::greater<>());
    // A new list gets the current map size as its class, and a known list keeps its earlier one:
    // the lists {3}, {3}, {5} yield classes 0, 0, 1.
    class_of[i] = classes.emplace(preds[i], static_cast<int>(classes.size())).first->second;
  }
  return class_of;
}

// Stage 2: sets of constrained-entry nodes passed along until nothing changes; a node whose set
// gets a member that neither is nor is equivalent to a member of the set it received is marked.
void MarkMeetingsOfEntrySets(NODE_ARRAY *array, const Array<int> &class_of) {
  const int n = array->num_nodes;
  NODE *nodes = array->nodes;
  Array<IntList> sets(static_cast<std::size_t>(n));
  Array<char> has_set(static_cast<std::size_t>(n), 0);
  for (int i = 0; i < n; ++i)
    if (IsEntry(nodes[i])) {
      // Each entry node starts with itself alone and keeps just that, because the calls to pass
      // below skip entry nodes as targets.
      sets[i].push_back(i);
      has_set[i] = 1;
    }
  auto pass = [&](int from, int to, bool *changed) {
    const IntList &given = sets[from];
    IntList merged;
    std::set_union(sets[to].begin(), sets[to].end(), given.begin(), given.end(), std::back_inserter(merged));
    // A union cannot lose members, so comparing sizes is enough to detect a change.
    const bool grew = merged.size() != sets[to].size() || !has_set[to];
    sets[to].swap(merged);
    has_set[to] = 1;
    IntList given_classes;
    for (int m : given) given_classes.push_back(class_of[m]);
    std::sort(given_classes.begin(), given_classes.end());
    // If the target holds {2} and receives {7}, the union is {2, 7}; node 2 leads to a mark unless
    // it shares a class with 7. A first arrival into an empty set cannot mark, since all members
    // were just given.
    for (int m : sets[to]) {
      if (!std::binary_search(given_classes.begin(), given_classes.end(), class_of[m])) {
        nodes[to].flags |= NODE_MEETING;
        break;
      }
    }
    // A word end does not pass its set on, so growth there needs no further round.
    if (grew && !IsWordEnd(nodes[to])) *changed = true;
  };
  // The loop ends because sets only grow and can hold no more than the entry nodes of the array.
  for (bool changed = true; changed;) {
    changed = false;
    for (int i = 0; i < n; ++i) {
      const NODE &node = nodes[i];
      if (!has_set[i] || IsWordEnd(node)) continue;
      if (IsStaticLink(node)) {
        // A static link passes its set to the target and not to its own successors.
        if (!IsEntry(nodes[node.word])) pass(i, node.word, &changed);
        continue;
      }
      for (int k = 0; k < node.num_succs; ++k) {
        const int s = NaSuccIndex(node.succs[k]);
        if (!IsEntry(nodes[s])) pass(i, s, &changed);
      }
    }
  }
}

// Stage 3 and 4: the word end that precedes each node (-1 unknown, -2 more than one); an
// ambiguous constrained-entry node that is no pause is marked.
void MarkAmbiguousWordContexts(NODE_ARRAY *array) {
  const int n = array->num_nodes;
  NODE *nodes = array->nodes;
  Array<int> context(static_cast<std::size_t>(n), kUnknown);
  // A word end that is no pause starts as its own context. Pauses start unknown, so they can carry
  // the word before them.
  for (int i = 0; i < n; ++i)
    if (IsWordEnd(nodes[i]) && !IsPause(nodes[i])) context[i] = i;
  if (array->initial >= 0 && array->initial < n) context[array->initial] = kAmbiguous;
  bool changed = true;
  auto set = [&](int node, int value) {
    if (context[node] == value) return;
    context[node] = value;
    if (!IsEntry(nodes[node])) changed = true;
  };
  // A context moves only from unknown to one word end to ambiguous, which bounds the number of
  // rounds. If word end 4 arrives first and word end 9 later, the node goes from -1 to 4 to -2.
  auto give = [&](int to, int c) {
    if (c == kAmbiguous) set(to, kAmbiguous);
    else if (context[to] == kUnknown) set(to, c);
    else if (context[to] != c) set(to, kAmbiguous);
  };
  auto for_succs = [&](const NODE &node, auto f) {
    for (int k = 0; k < node.num_succs; ++k) f(NaSuccIndex(node.succs[k]));
  };
  while (changed) {
    changed = false;
    for (int i = 0; i < n; ++i) {
      const NODE &node = nodes[i];
      const int c = context[i];
      if (IsDynamicLink(node)) {
        // The content of a dynamic slot is not in this array, so its successors are ambiguous
        // whatever context reached the slot.
        for_succs(node, [&](int s) { set(s, kAmbiguous); });
      } else if (IsStaticLink(node)) {
        // A pause behind a link leaves the word context as it was, so context 4 reaches the link's
        // successors as 4. With another target the successors become ambiguous.
        const bool target_pause = IsPause(nodes[node.word]);
        if (c == kUnknown && target_pause) continue;
        if (!target_pause) give(node.word, c);
        for_succs(node, [&](int s) {
          if (target_pause && c != kAmbiguous) give(s, c);
          else if (context[s] != kAmbiguous) set(s, kAmbiguous);
        });
      } else if (c != kUnknown && (node.flags & (NODE_NULL | NODE_WORD_FINAL)) != 0) {
        // Context crosses null nodes and word ends only; a node inside a word does not hand its
        // context on.
        for_succs(node, [&](int s) { give(s, c); });
      }
    }
  }
  // Marking waits for the contexts to settle, since a node with one known word end may still
  // become ambiguous in a later round.
  for (int i = 0; i < n; ++i)
    if (IsEntry(nodes[i]) && context[i] == kAmbiguous && !IsPause(nodes[i])) nodes[i].flags |= NODE_MEETING;
}

}  // namespace

void GpAnalyseWordBoundaries(NODE_ARRAY *array) {
  if (array == nullptr || array->num_nodes < 1) return;
  const Array<int> class_of = EntryClasses(array);
  MarkMeetingsOfEntrySets(array, class_of);
  MarkAmbiguousWordContexts(array);
}
