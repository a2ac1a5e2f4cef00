// Exported forwarders of the word grammar items and lists.
#define MIVRA_BUILDING_LIBRARY
#include "client/mivra.h"
#include "lexicon/word-grammar/word_grammar_info.h"
#include "lexicon/word-grammar/word_grammar_info_list.h"

extern "C" {
MIVRA_EXPORT WordGrammarInfo *WGINewPublicWrapper(const char *name) { return WGINew(name); }
MIVRA_EXPORT void WGIDeletePublicWrapper(WordGrammarInfo *item) { WGIDelete(item); }
MIVRA_EXPORT WordGrammarInfo *WGIClonePublicWrapper(const WordGrammarInfo *item) { return WGIClone(item); }
MIVRA_EXPORT void WGICopyPublicWrapper(WordGrammarInfo *destination, const WordGrammarInfo *source) {
  WGICopy(destination, source);
}
MIVRA_EXPORT const char *WGIGetNamePublicWrapper(const WordGrammarInfo *item) { return WGIGetName(item); }
MIVRA_EXPORT const char *WGIGetPronunciationPublicWrapper(const WordGrammarInfo *item) {
  return WGIGetPronunciation(item);
}
MIVRA_EXPORT const char *WGIGetNLCommandPublicWrapper(const WordGrammarInfo *item) { return WGIGetNLCommand(item); }
MIVRA_EXPORT double WGIGetProbabilityPublicWrapper(const WordGrammarInfo *item) { return WGIGetProbability(item); }
MIVRA_EXPORT void WGISetPronunciationPublicWrapper(WordGrammarInfo *item, const char *text) {
  WGISetPronunciation(item, text);
}
MIVRA_EXPORT void WGISetNLCommandPublicWrapper(WordGrammarInfo *item, const char *text) { WGISetNLCommand(item, text); }
MIVRA_EXPORT void WGISetProbabilityPublicWrapper(WordGrammarInfo *item, double probability) {
  WGISetProbability(item, probability);
}
MIVRA_EXPORT int WGIComparePublicWrapper(const void *item1, const void *item2) { return WGICompare(item1, item2); }
MIVRA_EXPORT int WGIIsEqualToPublicWrapper(const WordGrammarInfo *item1, const WordGrammarInfo *item2) {
  return WGIIsEqualTo(item1, item2);
}
MIVRA_EXPORT int WGIConvertToStringPublicWrapper(const WordGrammarInfo *item, char *buffer, int size) {
  return WGIConvertToString(item, buffer, size);
}
MIVRA_EXPORT int WGISetFromStringPublicWrapper(WordGrammarInfo *item, const char *text) {
  return WGISetFromString(item, text);
}

MIVRA_EXPORT WordGrammarInfoList *WGILNewPublicWrapper(void) { return WGILNew(); }
MIVRA_EXPORT void WGILDeletePublicWrapper(WordGrammarInfoList *list) { WGILDelete(list); }
MIVRA_EXPORT WordGrammarInfoList *WGILClonePublicWrapper(const WordGrammarInfoList *list) { return WGILClone(list); }
MIVRA_EXPORT void WGILFlushPublicWrapper(WordGrammarInfoList *list) { WGILFlush(list); }
MIVRA_EXPORT int WGILAddItemPublicWrapper(WordGrammarInfoList *list, const WordGrammarInfo *item) {
  return WGILAddItem(list, item);
}
MIVRA_EXPORT int WGILGetNumItemsPublicWrapper(const WordGrammarInfoList *list) { return WGILGetNumItems(list); }
MIVRA_EXPORT WordGrammarInfo *WGILGetItemPublicWrapper(const WordGrammarInfoList *list, int index) {
  return WGILGetItem(list, index);
}
MIVRA_EXPORT void WGILDeleteItemPublicWrapper(WordGrammarInfoList *list, int index) { WGILDeleteItem(list, index); }
MIVRA_EXPORT int WGILFindItemPublicWrapper(const WordGrammarInfoList *list, const WordGrammarInfo *item) {
  return WGILFindItem(list, item);
}
MIVRA_EXPORT int WGILDeleteAllMatchingItemsPublicWrapper(WordGrammarInfoList *list, const WordGrammarInfo *item) {
  return WGILDeleteAllMatchingItems(list, item);
}
MIVRA_EXPORT int WGILSetGrammarStringPublicWrapper(WordGrammarInfoList *list, const char *text) {
  return WGILSetGrammarString(list, text);
}
MIVRA_EXPORT const char *WGILGetGrammarStringPublicWrapper(const WordGrammarInfoList *list) {
  return WGILGetGrammarString(list);
}
MIVRA_EXPORT void WGILUpdateProbabilitiesInfoPublicWrapper(WordGrammarInfoList *list) {
  WGILUpdateProbabilitiesInfo(list);
}
MIVRA_EXPORT int WGILAllProbabilitiesAreEqualPublicWrapper(const WordGrammarInfoList *list) {
  return WGILAllProbabilitiesAreEqual(list);
}
MIVRA_EXPORT double WGILGetProbabilityPublicWrapper(const WordGrammarInfoList *list) { return WGILGetProbability(list); }
MIVRA_EXPORT int WGILLoadFromFilePublicWrapper(WordGrammarInfoList *list, const char *path) {
  return WGILLoadFromFile(list, path);
}
MIVRA_EXPORT WordGrammarInfoList *WGILNewFromFilePublicWrapper(const char *path) { return WGILNewFromFile(path); }
MIVRA_EXPORT int WGILSaveToFilePublicWrapper(const WordGrammarInfoList *list, const char *path) {
  return WGILSaveToFile(list, path);
}
MIVRA_EXPORT void WGILPrintPublicWrapper(const WordGrammarInfoList *list, const char *label) { WGILPrint(list, label); }
}
