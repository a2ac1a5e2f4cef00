#pragma once
// One small network per vocabulary word, the pieces from which grammars are assembled: a chain
// of phone nodes per pronunciation, joined by null nodes where a word has several pronunciations
// or several pieces. Each phone node names the most specific context-dependent model that the
// inventory holds for it. The networks live in a StaticNodes named "PER-WORD-NODE-ARRAYS".

struct Dictionary;
struct NODE_ARRAY;
struct SYMBOL_TABLE;
class StaticNodes;
class WordCollector;
class WordSet;

// A set with one array per vocabulary word (in vocabulary order), or null when any word cannot
// be converted; every word the dictionary lacks is reported first. Without an inventory the
// phone names are the models. With `collected`, every model name used is added to it.
StaticNodes *ConvertDictionaryToStaticNodes(Dictionary *dictionary, WordSet *vocabulary, WordSet *inventory,
                                            WordCollector *collected = nullptr);

// Writes the n nodes of `word`'s network into the array (created with n nodes, initial 0,
// final n - 1); phones_per_piece holds the phone total of each piece's pronunciations.
int FillNodeArray(NODE_ARRAY *array, SYMBOL_TABLE *word_symbols, SYMBOL_TABLE *model_symbols, int n, int pieces,
                  int single_form, const int *phones_per_piece, const char *word, Dictionary *dictionary,
                  WordSet *inventory, WordCollector *collected);
// Gives the phones of a word of several pieces their models across the piece joints, links the
// pieces' chains directly and removes the null nodes between pieces.
int OptimizeMultiPieceWordNodeArray(NODE_ARRAY *array, SYMBOL_TABLE *model_symbols, int n, int pieces,
                                    const int *phones_per_piece, WordSet *inventory, WordCollector *collected);

inline constexpr const char *kPauseWord = "-pau-";
inline constexpr const char *kRejectWord = "@reject@";
