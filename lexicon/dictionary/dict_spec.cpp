/*
 * Builds one dictionary from a recipe. DictSpecLoad takes an empty dictionary through a fixed
 * chain: the system dictionary, the merge sources, the override sources, pause pronunciations,
 * missing words, the phone map and the output file. The list loaders change that dictionary in
 * place and return 1 or 0; a 0 makes DictSpecLoad free the partial result. Missing words are
 * either an error or are filled in, the special ones by a nested DictSpecLoad over their pieces. A
 * DictCache keeps the system dictionary between loads, so several recipes can share it.
 */
#include "lexicon/dictionary/dict_spec.h"

#include <cstdio>
#include <string>
#include <vector>

#include "lexicon/dictionary/dictionary.h"
#include "lexicon/dictionary/pause_phones.h"
#include "lexicon/dictionary/pron_generate.h"
#include "lexicon/dictionary/sorted_words.h"
#include "lexicon/dictionary/word_pieces.h"
#include "utilities/memory.h"
#include "utilities/messages.h"

namespace {

constexpr const char *kSpecAccount = "Dictionary Specification";
constexpr const char *kFileListAccount = "Dictionary File Lists";
// Both the starting capacity of a path array and the step it grows by: 16, 32, 48 and so on.
constexpr int kFileListGrowth = 16;

// The copy includes the terminator, so a path of 9 characters takes 10 bytes. Null when the
// allocation fails; no message is given here.
char *CopyPath(const char *path) {
  const std::size_t n = std::char_traits<char>::length(path) + 1;
  auto *copy = static_cast<char *>(MALLOC(n, 1, kFileListAccount));
  if (copy != nullptr) std::char_traits<char>::copy(copy, path, n);
  return copy;
}

// The size handed back is worked out again from the string, so it matches the one in CopyPath only
// while a stored path keeps its length.
void FreePath(char *path) {
  if (path != nullptr) FREEAndCheck(path, std::char_traits<char>::length(path) + 1, kFileListAccount);
}

// Each file in order read (restricted to the vocabulary) and merged, or applied as an override.
int LoadFiles(char **paths, int count, Dictionary *dictionary, WordSet *vocabulary, bool override_them) {
  // Messages carry the name of the public function that was called, not of this shared helper.
  const char *function = override_them ? "DictFileListLoadOverrideDicts" : "DictFileListLoadMergeDicts";
  for (int i = 0; i < count; ++i) {
    Dictionary *file = DictionaryNewFromFile(paths[i], vocabulary);
    if (file == nullptr) {
      report_info(function, override_them ? "Couldn't load override dictionary file (\"%s\").\n"
                                          : "Couldn't load merge dictionary file (\"%s\").\n",
                  paths[i]);
      // The first failure ends the loop. Entries taken from earlier files stay in the dictionary,
      // so the caller has to discard it, as DictSpecLoad does.
      return 0;
    }
    // An override gets no vocabulary because the file was already cut down to it while being read.
    const int ok = override_them ? DictionaryOverride(dictionary, file, nullptr)
                                 : DictionaryMerge(dictionary, file, vocabulary);
    // Released before ok is tested, so the temporary dictionary is gone on the failure path as
    // well.
    DictionaryFree(file);
    if (!ok) {
      report_info(function, override_them ? "Couldn't merge override dictionary file(\"%s\").\n"
                                           : "Couldn't merge merge dictionary file(\"%s\").\n",
                  paths[i]);
      return 0;
    }
  }
  return 1;
}

// Same loop as LoadFiles, but over dictionaries that are already in memory. They stay with the
// list and are not freed here, so one list can serve several loads.
int LoadBinary(DictBinaryList *list, Dictionary *dictionary, WordSet *vocabulary, bool override_them) {
  const char *function = override_them ? "DictBinaryListLoadOverrideDicts" : "DictBinaryListLoadMergeDicts";
  if (list == nullptr) {
    report_nonfatal_error(function, "NULL binary dictionary list was input.\n");
    return 0;
  }
  Dictionary **dicts = override_them ? list->override_dicts : list->merge;
  const int count = override_them ? list->num_override : list->num_merge;
  for (int i = 0; i < count; ++i) {
    // These dictionaries did not pass through a filtered read, so the vocabulary has to be given
    // to the override as well as to the merge.
    const int ok = override_them ? DictionaryOverride(dictionary, dicts[i], vocabulary)
                                 : DictionaryMerge(dictionary, dicts[i], vocabulary);
    if (!ok) {
      report_info(function, override_them ? "Couldn't merge %dth override binary dictionary.\n"
                                           : "Couldn't merge %dth merge binary dictionary.\n",
                  i);
      return 0;
    }
  }
  return 1;
}

// Works like LoadBinary, with each source looked up in the cache first. The sources remain the
// cache's. An empty list succeeds even with a null cache, since no lookup is made.
int LoadHandles(DictHandleList *list, DictCache *cache, Dictionary *dictionary, WordSet *vocabulary,
                bool override_them) {
  const char *function = override_them ? "DictHandleListLoadOverrideDicts" : "DictHandleListLoadMergeDicts";
  if (list == nullptr) {
    report_nonfatal_error(function, "NULL dictionary handle list was input.\n");
    return 0;
  }
  const int *handles = override_them ? list->override_handles : list->merge;
  const int count = override_them ? list->num_override : list->num_merge;
  for (int i = 0; i < count; ++i) {
    Dictionary *source = DictCacheGetDict(cache, handles[i]);
    if (source == nullptr) {
      // The number reported is the position in the list, not the handle's value.
      report_info(function, override_them ? "Couldn't get dictionary from %dth override handle.\n"
                                          : "Couldn't get dictionary from %dth merge handle.\n",
                  i);
      return 0;
    }
    const int ok = override_them ? DictionaryOverride(dictionary, source, vocabulary)
                                 : DictionaryMerge(dictionary, source, vocabulary);
    if (!ok) {
      report_info(function, override_them ? "Couldn't merge dictionary from %dth override handle.\n"
                                           : "Couldn't merge dictionary from %dth merge handle.\n",
                  i);
      return 0;
    }
  }
  return 1;
}

}  // namespace

// CALLOC leaves both counts at 0 and the slots null. If a later allocation fails, what was
// obtained before it is released, so the caller gets a complete list or null.
DictFileList *DictFileListNew() {
  const char *function = "DictFileListNew";
  auto *list = static_cast<DictFileList *>(CALLOC(1, sizeof(DictFileList), kFileListAccount));
  if (list == nullptr) {
    report_nonfatal_error(function, "Couldn't allocate dictionary file list object.\n");
    return nullptr;
  }
  list->merge = static_cast<char **>(CALLOC(kFileListGrowth, sizeof(char *), kFileListAccount));
  if (list->merge == nullptr) {
    report_nonfatal_error(function, "Couldn't allocate merge dictionary file list.\n");
    FREE(list);
    return nullptr;
  }
  list->override_files = static_cast<char **>(CALLOC(kFileListGrowth, sizeof(char *), kFileListAccount));
  if (list->override_files == nullptr) {
    report_nonfatal_error(function, "Couldn't allocate override dictionary file list.\n");
    FREE(list->merge);
    FREE(list);
    return nullptr;
  }
  list->max_merge = list->max_override = kFileListGrowth;
  return list;
}

// Frees the path copies up to each count, then the arrays. Null is accepted, so DictSpecFree can
// pass a list that was never created.
void DictFileListFree(DictFileList *list) {
  if (list == nullptr) return;
  for (int i = 0; i < list->num_merge; ++i) FreePath(list->merge[i]);
  for (int i = 0; i < list->num_override; ++i) FreePath(list->override_files[i]);
  FREE(list->merge);
  FREE(list->override_files);
  FREE(list);
}

int DictFileListAddMergeDict(DictFileList *list, const char *path) {
  const char *function = "DictFileListAddMergeDict";
  if (list == nullptr) {
    report_nonfatal_error(function, "NULL dictionary file list was input.\n");
    return 0;
  }
  // A null path is skipped and still counts as success, so callers can pass on an optional file
  // name unchecked.
  if (path == nullptr) {
    report_warning(function, "NULL dictionary file to add was input.  Ignoring it.\n");
    return 1;
  }
  // Grows only when full: the 17th path finds num_merge and max_merge both at 16 and enlarges the
  // array to 32 slots. REALLOC also needs the old size in bytes, which is why max_merge is updated
  // only afterwards.
  if (list->num_merge == list->max_merge) {
    const int grown = list->max_merge + kFileListGrowth;
    auto *larger = static_cast<char **>(REALLOC(list->merge, sizeof(char *) * static_cast<std::size_t>(grown),
                                                kFileListAccount,
                                                sizeof(char *) * static_cast<std::size_t>(list->max_merge)));
    // The result is held in a separate pointer, so after a failure the list still has its old
    // array and capacity.
    if (larger == nullptr) {
      report_nonfatal_error(function, "Couldn't resize merge dictionary file list to %d.\n", grown);
      return 0;
    }
    list->merge = larger;
    list->max_merge = grown;
  }
  char *copy = CopyPath(path);
  if (copy == nullptr) return 0;
  // The count goes up only once the copy exists, so the slots below num_merge hold real paths, as
  // DictFileListFree and LoadFiles expect.
  list->merge[list->num_merge++] = copy;
  return 1;
}

int DictFileListLoadMergeDicts(DictFileList *list, Dictionary *dictionary, WordSet *vocabulary) {
  // Checked here because LoadFiles is given the bare array and count, which must be read out of
  // the list first.
  if (list == nullptr) {
    report_nonfatal_error("DictFileListLoadMergeDicts", "NULL dictionary file list was input.\n");
    return 0;
  }
  return LoadFiles(list->merge, list->num_merge, dictionary, vocabulary, false);
}

int DictFileListLoadOverrideDicts(DictFileList *list, Dictionary *dictionary, WordSet *vocabulary) {
  if (list == nullptr) {
    report_nonfatal_error("DictFileListLoadOverrideDicts", "NULL dictionary file list was input.\n");
    return 0;
  }
  return LoadFiles(list->override_files, list->num_override, dictionary, vocabulary, true);
}

int DictBinaryListLoadMergeDicts(DictBinaryList *list, Dictionary *dictionary, WordSet *vocabulary) {
  return LoadBinary(list, dictionary, vocabulary, false);
}

int DictBinaryListLoadOverrideDicts(DictBinaryList *list, Dictionary *dictionary, WordSet *vocabulary) {
  return LoadBinary(list, dictionary, vocabulary, true);
}

// With free_dictionaries set, the listed dictionaries are freed too. Each must then occur once
// across both arrays and be used nowhere else, or it would be freed twice. With 0 only the arrays
// and the list go.
void DictBinaryListFree(DictBinaryList *list, int free_dictionaries) {
  if (list == nullptr) return;
  if (free_dictionaries) {
    for (int i = 0; i < list->num_merge; ++i) DictionaryFree(list->merge[i]);
    for (int i = 0; i < list->num_override; ++i) DictionaryFree(list->override_dicts[i]);
  }
  FREE(list->merge);
  FREE(list->override_dicts);
  FREE(list);
}

int DictHandleListLoadMergeDicts(DictHandleList *list, DictCache *cache, Dictionary *dictionary, WordSet *vocabulary) {
  return LoadHandles(list, cache, dictionary, vocabulary, false);
}

int DictHandleListLoadOverrideDicts(DictHandleList *list, DictCache *cache, Dictionary *dictionary,
                                    WordSet *vocabulary) {
  return LoadHandles(list, cache, dictionary, vocabulary, true);
}

// Handles are plain numbers, so only the arrays are released; the dictionaries behind them stay in
// the cache.
void DictHandleListFree(DictHandleList *list) {
  if (list == nullptr) return;
  FREE(list->merge);
  FREE(list->override_handles);
  FREE(list);
}

// A handle is an index into dicts: with num_dicts 3, the handles 0 to 2 are accepted. An accepted
// slot may itself hold null, which is returned without a message and which LoadHandles treats as a
// failure.
Dictionary *DictCacheGetDict(DictCache *cache, int handle) {
  if (cache == nullptr) {
    report_nonfatal_error("DictCacheGetDict", "NULL dictionary cache was input.\n");
    return nullptr;
  }
  if (handle < 0 || handle >= cache->num_dicts || cache->dicts == nullptr) {
    report_nonfatal_error("DictCacheGetDict", "Invalid handle=%d, num dicts=%d.\n", handle, cache->num_dicts);
    return nullptr;
  }
  return cache->dicts[handle];
}

// Reads the system dictionary and keeps it in the cache. Calling it again forces a reload, after
// which pointers obtained earlier from DictCacheGetSystemDict no longer point to a live
// dictionary.
int DictCacheLoadSystemDict(DictCache *cache) {
  const char *function = "DictCacheLoadSystemDict";
  if (cache == nullptr) {
    report_nonfatal_error(function, "NULL dictionary cache was input.\n");
    return 0;
  }
  if (cache->system_file == nullptr) {
    report_nonfatal_error(function, "No system dictionary file has been specified.\n");
    return 0;
  }
  if (cache->system != nullptr) {
    report_warning(function, "System dictionary was already loaded.  Deleting old, reloading using current file name.\n");
    DictionaryFree(cache->system);
    // Cleared before the new read, so a failed reload leaves the cache empty instead of pointing
    // at freed memory.
    cache->system = nullptr;
  }
  // Read whole, without a vocabulary, because the cached copy may serve recipes with different
  // vocabularies. DictSpecLoad narrows it down when merging.
  Dictionary *system = DictionaryNewFromFile(cache->system_file, nullptr);
  if (system == nullptr) {
    report_info(function, "Couldn't load system dictionary.\n");
    return 0;
  }
  // The cache's own phone map is applied once, before the dictionary is stored, so users of the
  // cache see only the mapped form.
  if (cache->phone_map_file != nullptr && !DictionaryApplyPhoneMap(system, cache->phone_map_file)) {
    report_info(function, "Couldn't apply phone map in file \"%s\" to system dictionary.\n", cache->phone_map_file);
    DictionaryFree(system);
    return 0;
  }
  cache->system = system;
  return 1;
}

// Loads on the first call and returns the same dictionary afterwards. It still belongs to the
// cache, so callers must not free it.
Dictionary *DictCacheGetSystemDict(DictCache *cache) {
  if (cache == nullptr) {
    report_nonfatal_error("DictCacheGetSystemDict", "NULL dictionary cache was input.\n");
    return nullptr;
  }
  // After a failed load the field is still null, so the next call tries the file again.
  if (cache->system == nullptr && !DictCacheLoadSystemDict(cache)) {
    report_info("DictCacheGetSystemDict", "Couldn't load system dictionary.\n");
    return nullptr;
  }
  return cache->system;
}

// Apart from the two values set below, a new recipe is all zeros: no lists, no vocabulary, no
// generation of pronunciations, and warnings not silenced.
DictSpec *DictSpecNew() {
  auto *dict_spec = static_cast<DictSpec *>(CALLOC(1, sizeof(DictSpec), kSpecAccount));
  if (dict_spec == nullptr) {
    report_nonfatal_error("DictSpecNew", "Couldn't allocate dictionary spec object.\n");
    return nullptr;
  }
  // 2 lets a load go on without a system dictionary; 1 would make its absence an error.
  dict_spec->system_use = 2;
  dict_spec->add_pause_prons = 1;
  return dict_spec;
}

// Releases the three lists and the pause phones. The cache, system dictionary, vocabulary, engine
// and file names are left to whoever supplied them. free_dictionaries affects only the binary
// list.
void DictSpecFree(DictSpec *dict_spec, int free_dictionaries) {
  if (dict_spec == nullptr) return;
  DictBinaryListFree(dict_spec->binary_list, free_dictionaries);
  DictFileListFree(dict_spec->file_list);
  DictHandleListFree(dict_spec->handle_list);
  PauseFreePausePhones(dict_spec->pause_phones);
  FREE(dict_spec);
}

int DictSpecAddMergeFile(DictSpec *dict_spec, const char *path) {
  const char *function = "DictSpecAddMergeFile";
  if (dict_spec == nullptr) {
    report_nonfatal_error(function, "NULL dictionary specification was input.\n");
    return 0;
  }
  // The file list is created on the first addition. A recipe without files keeps a null list,
  // which DictSpecLoad takes as nothing to do.
  if (dict_spec->file_list == nullptr && (dict_spec->file_list = DictFileListNew()) == nullptr) {
    report_info(function, "Couldn't create dictionary file list.\n");
    return 0;
  }
  if (!DictFileListAddMergeDict(dict_spec->file_list, path)) {
    report_info(function, "Couldn't add dictionary file to specification.\n");
    return 0;
  }
  return 1;
}

namespace {

// Moves the special words out of the missing words, collecting their pieces.
int DecomposeSpecialMissingWords(SortedWords *missing, SortedWords *special, SortedWords *pieces) {
  const char *function = "DictSpecDecomposeSpecialMissingWords";
  // The index moves on only past words that stay. Deleting brings the following word into position
  // i, so with three words of which the second is special, i runs 0, 1, 1.
  for (int i = 0; i < missing->GetNumWords();) {
    // Copied, since the word is still needed while the list it came from is being changed.
    const std::string word = missing->words()[static_cast<std::size_t>(i)];
    if (!DictUtilsIsSpecialWord(word.c_str())) {
      ++i;
      continue;
    }
    special->Add(word);
    std::vector<std::string> parts;
    DictUtilsSplitWord(word.c_str(), &parts, -1);
    for (const std::string &piece : parts) pieces->Add(piece);
    if (!missing->Delete(i)) {
      report_nonfatal_error(function, "Unable to delete %dth word from vocabulary.\n", i);
      return 0;
    }
  }
  return 1;
}

// Gives special words their pronunciations by way of their pieces. Only the pieces are added to
// the dictionary; the special words just leave the missing list, so the normal step will not try
// to generate them.
int DealWithSpecialMissingWords(DictSpec *dict_spec, SortedWords *missing, Dictionary *dictionary) {
  const char *function = "DictSpecDealWithSpecialMissingWords";
  SortedWords special, pieces;
  if (!DecomposeSpecialMissingWords(missing, &special, &pieces)) {
    report_info(function, "Unable to decompose special missing words\n");
    return 0;
  }
  if (pieces.GetNumWords() == 0) return 1;
  if (!dict_spec->quiet) std::fprintf(stderr, "Loading dictionaries to deal with word pieces.\n");
  // A shallow copy: the lists, cache, engine and pause phones are shared with the original. It
  // must not go to DictSpecFree, which would release them under the original.
  DictSpec copy = *dict_spec;
  // With the pieces as vocabulary, the nested load goes through the same sources but takes from
  // them only what the pieces need.
  copy.vocabulary = &pieces;
  copy.add_pause_prons = 0;
  copy.missing_words_file = nullptr;
  // The outer load maps the merged result later. Mapping here too would do it twice: with A to B
  // and B to C in the map, a piece's A would end up as C instead of B.
  copy.phone_map_file = nullptr;
  // Otherwise the nested load would write a dictionary of pieces to the recipe's output file.
  copy.output_file = nullptr;
  copy.quiet = 1;
  // The generation settings are carried over, so a piece that no source knows is generated inside
  // this call, or split again if it is itself special.
  Dictionary *piece_dictionary = DictSpecLoad(&copy);
  if (piece_dictionary == nullptr) {
    report_info(function, "Unable to load bin dictionaries with DictSpecLoad\n");
    return 0;
  }
  // No vocabulary is given: the pieces are not in the recipe's own vocabulary as such, and a
  // filter could drop them.
  const int ok = DictionaryMerge(dictionary, piece_dictionary, nullptr);
  DictionaryFree(piece_dictionary);
  if (!ok) {
    report_info(function, "Unable to merge word pieces dictionary with binary dictionary\n");
    return 0;
  }
  return 1;
}

// Generates pronunciations for the words left over and empties the list as it goes. One result
// object is reused for all of them and freed at the single exit.
int DealWithNormalMissingWords(DictSpec *dict_spec, SortedWords *missing, Dictionary *dictionary) {
  const char *function = "DictSpecDealWithNormalMissingWords";
  PronResult *result = PronNewResult(dict_spec->pron_engine);
  if (result == nullptr) {
    report_info(function, "Unable to create new PronResult object\n");
    return 0;
  }
  int ok = 1;
  // Word 0 is handled each time and then deleted, so the loop ends when the list is empty or a
  // step fails.
  while (ok && missing->GetNumWords() > 0) {
    const std::string word = missing->words()[0];
    // PronGenerate reports success with 0, the opposite of the 1 used by the dictionary functions.
    if (PronGenerate(dict_spec->pron_engine, result, word.c_str()) != 0) {
      report_info(function, "Unable to get automatically generated pronunction for\nthe word \"%s\"\n", word.c_str());
      ok = 0;
      break;
    }
    const int n = PronGetNumberOfProns(result);
    for (int i = 0; ok && i < n; ++i) {
      char pron[4096];
      if (PronGetIthPronAndProb(result, i, pron, sizeof pron, nullptr) != VOXIRA_OK) {
        report_info(function, "Unable to get %dth pronunciation\n", i);
        ok = 0;
      } else if (!DictionaryAddAsciiWordAndPron(dictionary, word.c_str(), pron)) {
        report_info(function, "Unable to add word/pron to dictionary\n");
        ok = 0;
      }
    }
    // Taken off only after its pronunciations have been added; without this the loop would meet
    // the same word again.
    if (ok && !missing->Delete(0)) {
      report_info(function, "Unable to delete 0th word from vocabulary\n");
      ok = 0;
    }
  }
  PronFreeResult(result);
  return ok;
}

}  // namespace

// Returns 1 when nothing is missing or the gaps were filled, else 0. Without a vocabulary there is
// nothing to compare with, so that counts as success.
int DictSpecDealWithMissingWords(DictSpec *dict_spec, Dictionary *dictionary) {
  const char *function = "DictSpecDealWithMissingWords";
  if (dict_spec == nullptr || dict_spec->vocabulary == nullptr) return 1;
  int count = 0;
  std::vector<std::string> missing_list;
  if (!DictionaryCheckWords(dictionary, dict_spec->vocabulary, dict_spec->missing_words_file, &count, &missing_list)) {
    report_info(function, "Couldn't check for missing words\n");
    return 0;
  }
  if (count == 0) return 1;
  if (!dict_spec->quiet) {
    if (dict_spec->missing_words_file == nullptr) {
      std::fprintf(stderr, "Warning: There are %d vocabulary words missing from the dictionary.\n", count);
      std::fprintf(stderr, "Warning: There is NO missing-words-file specified.\n");
    } else {
      std::fprintf(stderr,
                   "Warning: There are %d vocabulary words missing from the dictionary.\nThese words are listed in "
                   "the file \"%s\".\n",
                   count, dict_spec->missing_words_file);
    }
  }
  // Generation needs both the switch and an engine. Lacking either, a single missing word makes
  // the load fail.
  if (dict_spec->pron_generation == 1 && dict_spec->pron_engine != nullptr) {
    SortedWords missing(missing_list.begin(), missing_list.end());
    // Must come before the normal step, because it removes the special words from the list that
    // step works through.
    if (!DealWithSpecialMissingWords(dict_spec, &missing, dictionary)) {
      report_info(function, "Couldn't deal with special missing words\n");
      return 0;
    }
    if (!DealWithNormalMissingWords(dict_spec, &missing, dictionary)) {
      report_info(function, "Couldn't deal with normal missing words\n");
      return 0;
    }
    return 1;
  }
  if (dict_spec->pron_generation == 1) report_nonfatal_error(function, "No pron_engine specified.\n");
  // Printed even when quiet is set; quiet holds back only the warnings above.
  std::fprintf(stderr,
               "ERROR: Couldn't find pronunciations for some words in the vocabulary,\nand automatic pronunciation "
               "generation was NOT enabled.\n");
  return 0;
}

// The order of the steps below matters, since each works on what the earlier ones left. The caller
// owns the result.
Dictionary *DictSpecLoad(DictSpec *dict_spec) {
  const char *function = "DictSpecLoad";
  if (dict_spec == nullptr) {
    report_nonfatal_error(function, "NULL dictionary specification was input.\n");
    return nullptr;
  }
  Dictionary *dictionary = DictionaryNew(1000);
  if (dictionary == nullptr) {
    report_nonfatal_error(function, "Couldn't create empty dictionary to load.\n");
    return nullptr;
  }
  // Common exit for failures once the dictionary exists. Shared sources, such as a system
  // dictionary the cache has just loaded, are not touched.
  const auto fail = [&]() -> Dictionary * {
    DictionaryFree(dictionary);
    return nullptr;
  };
  if (dict_spec->system_use == 1 || dict_spec->system_use == 2) {
    Dictionary *system = dict_spec->system_dictionary;
    // A dictionary given directly goes before the cache, which is asked only when there is none
    // and may then read its file.
    if (system == nullptr && dict_spec->cache != nullptr) system = DictCacheGetSystemDict(dict_spec->cache);
    if (system == nullptr && dict_spec->system_use == 1) {
      report_nonfatal_error(function, "Specification requires use of the system \ndictionary, but it couldn't be found.\n");
      return fail();
    }
    // With system_use 2 an absent system dictionary is tolerated, but a failed merge of a present
    // one still ends the load.
    if (system != nullptr && !DictionaryMerge(dictionary, system, dict_spec->vocabulary)) {
      report_info(function, "Couldn't merge system dictionary.\n");
      return fail();
    }
  }
  if (dict_spec->binary_list != nullptr && !DictBinaryListLoadMergeDicts(dict_spec->binary_list, dictionary, dict_spec->vocabulary)) {
    report_info(function, "Couldn't load merge dictionaries from binary dictionary list.\n");
    return fail();
  }
  if (dict_spec->file_list != nullptr && !DictFileListLoadMergeDicts(dict_spec->file_list, dictionary, dict_spec->vocabulary)) {
    report_info(function, "Couldn't load merge dictionaries from dictionary file list.\n");
    return fail();
  }
  // A list with at least one handle needs a cache; without one the lookup fails and so does the
  // load.
  if (dict_spec->handle_list != nullptr &&
      !DictHandleListLoadMergeDicts(dict_spec->handle_list, dict_spec->cache, dictionary, dict_spec->vocabulary)) {
    report_info(function, "Couldn't load merge dictionaries from dictionary handle list.\n");
    return fail();
  }
  // Overrides run in the reverse order of the merges: handles, files, then binary. A binary
  // override therefore acts on what the other two have left.
  if (dict_spec->handle_list != nullptr &&
      !DictHandleListLoadOverrideDicts(dict_spec->handle_list, dict_spec->cache, dictionary, dict_spec->vocabulary)) {
    report_info(function, "Couldn't load merge dictionaries from dictionary handle list.\n");
    return fail();
  }
  if (dict_spec->file_list != nullptr && !DictFileListLoadOverrideDicts(dict_spec->file_list, dictionary, dict_spec->vocabulary)) {
    report_info(function, "Couldn't load merge dictionaries from dictionary file list.\n");
    return fail();
  }
  if (dict_spec->binary_list != nullptr &&
      !DictBinaryListLoadOverrideDicts(dict_spec->binary_list, dictionary, dict_spec->vocabulary)) {
    report_info(function, "Couldn't load merge dictionaries from binary dictionary list.\n");
    return fail();
  }
  // Done before the check for missing words, so that pause words in the vocabulary are not counted
  // as missing.
  if (dict_spec->add_pause_prons) {
    const PausePhones *pauses = dict_spec->pause_phones;
    if (!DictionaryAddPausePronsIfNotPresent(dictionary, pauses != nullptr ? pauses->names : nullptr,
                                             PauseGetNumPausePhones(pauses))) {
      report_warning(function, "Couldn't add standard pause pronunciations to binary dictionary\n");
      return fail();
    }
  }
  if (!DictSpecDealWithMissingWords(dict_spec, dictionary)) {
    report_info(function, "Couldn't deal with missing words\n");
    return fail();
  }
  // Comes after the missing words, so that generated pronunciations are mapped along with the
  // loaded ones.
  if (dict_spec->phone_map_file != nullptr && !DictionaryApplyPhoneMap(dictionary, dict_spec->phone_map_file)) {
    report_info(function, "Couldn't apply phone map in file \"%s\".\n", dict_spec->phone_map_file);
    return fail();
  }
  // The one step whose failure does not end the load: the dictionary in memory is complete, so a
  // warning is enough.
  if (dict_spec->output_file != nullptr && !DictionaryWriteAscii(dictionary, dict_spec->output_file)) {
    report_warning(function, "Couldn't write loaded dictionary to file.\n");
  }
  return dictionary;
}
