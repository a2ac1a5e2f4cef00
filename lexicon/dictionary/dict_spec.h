#pragma once
// Dictionary recipes (DictSpec): from which sources one dictionary is assembled (a system dictionary,
// dictionaries to merge in and to override with, given loaded, as files or as cache handles) and
// what is done to it afterwards (pause pronunciations, missing words reported or generated, a
// phone map, an output file). Only the file list has a setter; the other fields keep their
// defaults unless a caller fills them in.

struct Dictionary;
struct PausePhones;
struct PronEngine;
class WordSet;

inline constexpr const char *kDictBinaryListAccount = "Dictionary Binary Lists";
inline constexpr const char *kDictHandleListAccount = "Dictionary Handle Lists";

// Arrays allocated under kDictBinaryListAccount.
struct DictBinaryList {
  Dictionary **merge;
  int num_merge;
  int max_merge;
  Dictionary **override_dicts;
  int num_override;
  int max_override;
};

// Private copies of the paths.
struct DictFileList {
  char **merge;
  int num_merge;
  int max_merge;
  char **override_files;
  int num_override;
  int max_override;
};

// Arrays allocated under kDictHandleListAccount.
struct DictHandleList {
  int *merge;
  int num_merge;
  int max_merge;
  int *override_handles;
  int num_override;
  int max_override;
};

// Belongs to whoever made it, as do its names and dictionaries.
struct DictCache {
  const char *system_file;
  Dictionary *system;  // loaded on first use; the cache's own once loaded
  const char *phone_map_file;
  Dictionary **dicts;  // by handle
  int num_dicts;
};

struct DictSpec {
  DictBinaryList *binary_list;  // owned, as are the file and handle lists
  DictFileList *file_list;
  DictHandleList *handle_list;
  DictCache *cache;
  Dictionary *system_dictionary;
  int system_use;  // 1 required, 2 used when available, else not used
  WordSet *vocabulary;
  PronEngine *pron_engine;
  int pron_generation;
  int add_pause_prons;
  PausePhones *pause_phones;  // owned
  const char *missing_words_file;
  const char *phone_map_file;
  const char *output_file;
  int quiet;
};

DictSpec *DictSpecNew();
void DictSpecFree(DictSpec *dict_spec, int free_dictionaries);
int DictSpecAddMergeFile(DictSpec *dict_spec, const char *path);
// A new dictionary, or null (nothing of a failed load is left).
Dictionary *DictSpecLoad(DictSpec *dict_spec);
int DictSpecDealWithMissingWords(DictSpec *dict_spec, Dictionary *dictionary);

DictFileList *DictFileListNew();
void DictFileListFree(DictFileList *list);
int DictFileListAddMergeDict(DictFileList *list, const char *path);
int DictFileListLoadMergeDicts(DictFileList *list, Dictionary *dictionary, WordSet *vocabulary);
int DictFileListLoadOverrideDicts(DictFileList *list, Dictionary *dictionary, WordSet *vocabulary);

int DictBinaryListLoadMergeDicts(DictBinaryList *list, Dictionary *dictionary, WordSet *vocabulary);
int DictBinaryListLoadOverrideDicts(DictBinaryList *list, Dictionary *dictionary, WordSet *vocabulary);
void DictBinaryListFree(DictBinaryList *list, int free_dictionaries);

int DictHandleListLoadMergeDicts(DictHandleList *list, DictCache *cache, Dictionary *dictionary, WordSet *vocabulary);
int DictHandleListLoadOverrideDicts(DictHandleList *list, DictCache *cache, Dictionary *dictionary,
                                    WordSet *vocabulary);
void DictHandleListFree(DictHandleList *list);

Dictionary *DictCacheGetDict(DictCache *cache, int handle);
int DictCacheLoadSystemDict(DictCache *cache);
Dictionary *DictCacheGetSystemDict(DictCache *cache);
