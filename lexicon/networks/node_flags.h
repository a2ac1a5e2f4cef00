#pragma once
// The flag bits of a grammar-network node and the node's constraint record, as the grammar
// compiler, the node-array files and the recognition engine all read them. The engine's names
// for the same bits are given beside the compiler's; both describe one meaning:
//
//   0x0001 null            no acoustic model: passed without consuming frames
//   0x0002 word_initial    first phone of a word; the engine's "constrained entry": a transition
//                          into it is tested against the constraint bit arrays
//   0x0004 word_final      last phone of a word, the phone that carries the word ("word end");
//                          its constraint record gives the context of the words that follow
//   0x0008 reject          reject word whose model is a reject phone
//   0x0010 pause           "-pau-" or a word ending in "-pau": no word transition weight and no
//                          word boundary for the engine
//   0x01E0 topology        four bits of the phonetic model's topology code, written by the engine
//                          when it prepares a set; zero in compiled and written networks
//   0x0200 word_start      the null node that opens a word's alternative pronunciations
//   0x0400 dynamic_slot    with link: a dynamic-grammar label, word = ~k = -(k + 1) for label k
//   0x0800 link            the node stands for another network ("label resolved into another
//                          node"): word = the index of the node where that network starts
//   0x1000 network_end     last node of an assembled grammar or of a shared pause network
//                          ("dynamic-grammar exit"): never skipped or merged away, and the engine
//                          returns through it from a linked network
//   0x2000 meeting         reserved for the engine's word-boundary analysis, which marks nodes
//                          reached from different word contexts; never set by the compiler

#include <cstdint>

inline constexpr std::uint16_t NODE_NULL = 0x0001;
inline constexpr std::uint16_t NODE_WORD_INITIAL = 0x0002;
inline constexpr std::uint16_t NODE_WORD_FINAL = 0x0004;
inline constexpr std::uint16_t NODE_REJECT = 0x0008;
inline constexpr std::uint16_t NODE_PAUSE = 0x0010;
inline constexpr std::uint16_t NODE_TOPOLOGY_MASK = 0x01E0;
inline constexpr int NODE_TOPOLOGY_SHIFT = 5;
inline constexpr std::uint16_t NODE_WORD_START = 0x0200;
inline constexpr std::uint16_t NODE_DYNAMIC_SLOT = 0x0400;
inline constexpr std::uint16_t NODE_LINK = 0x0800;
inline constexpr std::uint16_t NODE_NETWORK_END = 0x1000;
inline constexpr std::uint16_t NODE_MEETING = 0x2000;

// A link node that names another network by the node index in its word field.
inline bool NodeFlagsAreStaticLink(std::uint16_t flags) {
  return (flags & NODE_LINK) != 0 && (flags & NODE_DYNAMIC_SLOT) == 0;
}
// A placeholder for a dynamic grammar label.
inline bool NodeFlagsAreDynamicSlot(std::uint16_t flags) {
  return (flags & (NODE_LINK | NODE_DYNAMIC_SLOT)) == (NODE_LINK | NODE_DYNAMIC_SLOT);
}

// The constraint record of a node: six 16-bit values. The start triple c0, c2, c4 belongs to a
// word_initial node, the end triple c1, c3, c5 to a word_final node. A transition from a word end
// into a word_initial node is allowed when bit c4 (of the entered node) of end-acoustic array i
// and bit j of start-acoustic array c2 are set, (i, j) being the context of the word end: its c3
// and c5. Those two values are the "two class values" the engine keeps as its search context.
struct NODE_CONSTRAINTS {
  std::uint16_t c[6];
};

