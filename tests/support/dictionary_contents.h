/*
 * Walks the slots of a dictionary's hash table and collects the pronunciations of each word into a
 * sorted map, so two dictionaries compare equal whatever their slot order.
 */
#pragma once
// A dictionary's words with their pronunciations in order, for comparing what tests load.

#include <map>
#include <string>
#include <vector>

#include "lexicon/dictionary/dict_word.h"
#include "lexicon/dictionary/dictionary.h"
#include "utilities/hash_table.h"

namespace mivra_test {

using DictionaryContents = std::map<std::string, std::vector<std::string>>;

inline DictionaryContents ReadDictionaryContents(Dictionary *dictionary) {
  DictionaryContents out;
  for (int k = 0; k < dictionary->table->size; ++k) {
    const char *key = dictionary->table->keys[k];
    // Unoccupied slots have a null key.
    if (key == nullptr) continue;
    DictWord *word = DictionaryGetBinaryWordFromAscii(dictionary, key);
    // Indexing creates the entry, so a word with no readable pronunciation still appears, with an
    // empty list.
    std::vector<std::string> &prons = out[key];
    char buffer[1024];
    for (int p = 0; p < DictWordGetNumProns(word); ++p) {
      if (DictWordGetAsciiPron(word, p, buffer, sizeof buffer)) prons.push_back(buffer);
    }
  }
  return out;
}

}  // namespace mivra_test
