#pragma once
// SYMBOL_TABLE: names (words, phonetic model names) to dense indices from 1 and back. Index 0
// means "no symbol" everywhere; indices are never reused and a table only grows. The table's name
// is also the memory account of everything it allocates; the names themselves live in an arena
// of the same name, so a table of thousands of words is freed in one sweep. No lock.

#include <cstdio>

struct HASH_TABLE;
struct LBUF;

struct SYMBOL_TABLE {
  char *name;
  HASH_TABLE *hash;  // name -> index
  char **strings;    // by index; slot 0 unused
  int next;          // the next index to hand out; the table holds next - 1 symbols
  int capacity;      // slots of strings
  LBUF *text;        // owns the copies of the names
};

SYMBOL_TABLE *make_symbol_table(const char *name, int capacity);
void free_symbol_table(SYMBOL_TABLE *table);
int get_num_symbols(const SYMBOL_TABLE *table);
// The index of the name, or 0 when it is absent.
int get_symbol(SYMBOL_TABLE *table, const char *name);
// The index of the name, entered first when absent.
int add_symbol(SYMBOL_TABLE *table, const char *name);
// The name of an index; "" (never null) for an index outside 1 .. next - 1.
const char *get_symbol_name(const SYMBOL_TABLE *table, int index);
// Same name, every symbol at the same index.
SYMBOL_TABLE *copy_symbol_table(SYMBOL_TABLE *table);
// map[i] = add_symbol(destination, name of source symbol i) for i = 1 .. count of the source;
// the map holds at least count + 1 entries and map[0] is left alone.
void merge_symbol_table(SYMBOL_TABLE *destination, SYMBOL_TABLE *source, int *map);

// Reads one table from an open binary file: a 32-bit big-endian name length and the plain name,
// the next index N, then N - 1 entries of a 32-bit length and that many enciphered bytes (entry
// i is symbol i). A record that is cut short, claims more than the file holds or does not
// decrypt is refused with a NON-FATAL error and null, never a half-filled table.
SYMBOL_TABLE *read_symbol_table(std::FILE *file);

// Stored names and table names are shorter than this.
inline constexpr int kSymbolTextLimit = 1000;
