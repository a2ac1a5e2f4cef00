// Exported forwarders of the word grammar items and lists.
#define MIVRA_BUILDING_LIBRARY
#include "client/mivra.h"
#include "lexicon/word-grammar/word_grammar_info.h"
#include "lexicon/word-grammar/word_grammar_info_list.h"

extern "C" {
// The name is given at construction, and this block has no forwarder that sets only the name
// afterwards.
MIVRA_EXPORT WordGrammarInfo *WGINewPublicWrapper(const char *name) noexcept { return WGINew(name); }
MIVRA_EXPORT void WGIDeletePublicWrapper(WordGrammarInfo *item) noexcept { WGIDelete(item); }
// Returns a new pointer, where WGICopyPublicWrapper writes into an item the caller already has.
MIVRA_EXPORT WordGrammarInfo *WGIClonePublicWrapper(const WordGrammarInfo *item) noexcept { return WGIClone(item); }
// Destination first, source second. The result is void, so the caller learns nothing about the
// outcome from the call.
MIVRA_EXPORT void WGICopyPublicWrapper(WordGrammarInfo *destination, const WordGrammarInfo *source) noexcept {
  WGICopy(destination, source);
}
// Text is returned as a const pointer instead of being copied to a caller's buffer, so callers
// must not write through it.
MIVRA_EXPORT const char *WGIGetNamePublicWrapper(const WordGrammarInfo *item) noexcept { return WGIGetName(item); }
MIVRA_EXPORT const char *WGIGetPronunciationPublicWrapper(const WordGrammarInfo *item) noexcept {
  return WGIGetPronunciation(item);
}
MIVRA_EXPORT const char *WGIGetNLCommandPublicWrapper(const WordGrammarInfo *item) noexcept { return WGIGetNLCommand(item); }
// Returned directly as a double, with no status beside it.
MIVRA_EXPORT double WGIGetProbabilityPublicWrapper(const WordGrammarInfo *item) noexcept { return WGIGetProbability(item); }
MIVRA_EXPORT void WGISetPronunciationPublicWrapper(WordGrammarInfo *item, const char *text) noexcept {
  WGISetPronunciation(item, text);
}
MIVRA_EXPORT void WGISetNLCommandPublicWrapper(WordGrammarInfo *item, const char *text) noexcept { WGISetNLCommand(item, text); }
MIVRA_EXPORT void WGISetProbabilityPublicWrapper(WordGrammarInfo *item, double probability) noexcept {
  WGISetProbability(item, probability);
}
// The two const void pointers and the int result give this the signature of a qsort comparator, so
// its address can be handed to qsort directly. Changing the parameters to typed pointers would
// break such use.
MIVRA_EXPORT int WGIComparePublicWrapper(const void *item1, const void *item2) noexcept { return WGICompare(item1, item2); }
// Typed pointers make this the form for direct calls, where the compiler can reject other objects,
// unlike the comparator above.
MIVRA_EXPORT int WGIIsEqualToPublicWrapper(const WordGrammarInfo *item1, const WordGrammarInfo *item2) noexcept {
  return WGIIsEqualTo(item1, item2);
}
// The buffer and size go on unchanged, and the int result is returned for the caller to test.
MIVRA_EXPORT int WGIConvertToStringPublicWrapper(const WordGrammarInfo *item, char *buffer, int size) noexcept {
  return WGIConvertToString(item, buffer, size);
}
// Changes an existing item from text, so the caller must create one first.
MIVRA_EXPORT int WGISetFromStringPublicWrapper(WordGrammarInfo *item, const char *text) noexcept {
  return WGISetFromString(item, text);
}

// The list functions from here on use their own type and must be paired with
// WGILDeletePublicWrapper, not with the delete for single items.
MIVRA_EXPORT WordGrammarInfoList *WGILNewPublicWrapper(void) noexcept { return WGILNew(); }
MIVRA_EXPORT void WGILDeletePublicWrapper(WordGrammarInfoList *list) noexcept { WGILDelete(list); }
MIVRA_EXPORT WordGrammarInfoList *WGILClonePublicWrapper(const WordGrammarInfoList *list) noexcept { return WGILClone(list); }
// Takes the same argument as the delete and also returns void, so mixing up the two compiles.
MIVRA_EXPORT void WGILFlushPublicWrapper(WordGrammarInfoList *list) noexcept { WGILFlush(list); }
// The item is const, so it is not modified through this pointer.
MIVRA_EXPORT int WGILAddItemPublicWrapper(WordGrammarInfoList *list, const WordGrammarInfo *item) noexcept {
  return WGILAddItem(list, item);
}
MIVRA_EXPORT int WGILGetNumItemsPublicWrapper(const WordGrammarInfoList *list) noexcept { return WGILGetNumItems(list); }
// The list is const but the returned item is not, so a caller can change an item through a list it
// only reads.
MIVRA_EXPORT WordGrammarInfo *WGILGetItemPublicWrapper(const WordGrammarInfoList *list, int index) noexcept {
  return WGILGetItem(list, index);
}
// Removal by position; the int index and the void result set it apart from
// WGILDeleteAllMatchingItemsPublicWrapper, which takes an item to match and returns an int.
MIVRA_EXPORT void WGILDeleteItemPublicWrapper(WordGrammarInfoList *list, int index) noexcept { WGILDeleteItem(list, index); }
MIVRA_EXPORT int WGILFindItemPublicWrapper(const WordGrammarInfoList *list, const WordGrammarInfo *item) noexcept {
  return WGILFindItem(list, item);
}
MIVRA_EXPORT int WGILDeleteAllMatchingItemsPublicWrapper(WordGrammarInfoList *list, const WordGrammarInfo *item) noexcept {
  return WGILDeleteAllMatchingItems(list, item);
}
MIVRA_EXPORT int WGILSetGrammarStringPublicWrapper(WordGrammarInfoList *list, const char *text) noexcept {
  return WGILSetGrammarString(list, text);
}
MIVRA_EXPORT const char *WGILGetGrammarStringPublicWrapper(const WordGrammarInfoList *list) noexcept {
  return WGILGetGrammarString(list);
}
// The list is not const here, whereas both probability queries below take it as const.
MIVRA_EXPORT void WGILUpdateProbabilitiesInfoPublicWrapper(WordGrammarInfoList *list) noexcept {
  WGILUpdateProbabilitiesInfo(list);
}
MIVRA_EXPORT int WGILAllProbabilitiesAreEqualPublicWrapper(const WordGrammarInfoList *list) noexcept {
  return WGILAllProbabilitiesAreEqual(list);
}
MIVRA_EXPORT double WGILGetProbabilityPublicWrapper(const WordGrammarInfoList *list) noexcept { return WGILGetProbability(list); }
// Fills a list that the caller already has and returns an int; WGILNewFromFilePublicWrapper
// returns a list pointer instead.
MIVRA_EXPORT int WGILLoadFromFilePublicWrapper(WordGrammarInfoList *list, const char *path) noexcept {
  return WGILLoadFromFile(list, path);
}
MIVRA_EXPORT WordGrammarInfoList *WGILNewFromFilePublicWrapper(const char *path) noexcept { return WGILNewFromFile(path); }
MIVRA_EXPORT int WGILSaveToFilePublicWrapper(const WordGrammarInfoList *list, const char *path) noexcept {
  return WGILSaveToFile(list, path);
}
// No stream is taken, so the caller cannot choose the destination. The label is passed on as it
// is.
MIVRA_EXPORT void WGILPrintPublicWrapper(const WordGrammarInfoList *list, const char *label) noexcept { WGILPrint(list, label); }
}
