#pragma once
// One backtrace tag: a word, phone or state end that survived pruning, pointing back to the tag
// it extends. Tags live in blocks and move between the free and active lists of a backtrace by
// relinking; the search code sees them only as opaque pointers.

#include <cstdint>

struct NODE;

struct BacktraceTag {
  BacktraceTag *list_prev;  // towards the head of the list that holds the tag
  BacktraceTag *list_next;  // towards the tail
  BacktraceTag *prev;       // the tag this one extends, towards the initial tag
  NODE *node;               // the word node, or the phone or state model node
  unsigned char mark;       // bit 0: reached by the last garbage-collection mark
  char type;                // 'w', 'p', 's', or 'I' for the initial tag
  std::int32_t frame;       // the end frame; -1 for the initial tag
  std::int32_t score;
  std::int32_t grammar_score;
  std::int32_t extra;  // kept for the caller; -1 when it has none
  // The n-best search hangs its own data here; null when the tag is made.
  void *nbest_link;
};

inline constexpr char kTagWord = 'w';
inline constexpr char kTagPhone = 'p';
inline constexpr char kTagState = 's';
inline constexpr char kTagInitial = 'I';
