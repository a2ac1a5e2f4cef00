/*
 * Loads a pronunciation dictionary, from a given path or from the package's location, and turns a
 * sentence into a word grammar with it. The set-up checks its arguments, makes a list, splits the
 * sentence at white space, adds one item per pronunciation of each word and closes with the pause
 * word. The recognizer is called last, so an earlier failure leaves it untouched. A loaded
 * dictionary belongs to the caller, and the set-up only borrows it.
 */
#include "client/forced-alignment/forced_alignment.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "client/handle/client_recognizer.h"
#include "lexicon/dictionary/dict_spec.h"
#include "lexicon/dictionary/dict_word.h"
#include "lexicon/dictionary/dictionary.h"
#include "lexicon/word-grammar/word_grammar_info.h"
#include "lexicon/word-grammar/word_grammar_info_list.h"
#include "utilities/config.h"
#include "utilities/messages.h"
#include "utilities/status.h"
#include "utilities/voxira_status.h"

namespace {

constexpr const char *kLoad = "LoadForcedAlignmentDictionary";
constexpr const char *kSetup = "SetupForcedAlignmentForSentence";
constexpr const char *kPauseWord = "-pau-";
constexpr int kPronSize = 1024;
constexpr int kLocationSize = 1024;
constexpr const char *kWordSeparators = " \n\t\r\f";

// Lets the list be deleted through WGILDelete on every return path of the set-up.
struct ListDeleter {
  void operator()(WordGrammarInfoList *list) const { WGILDelete(list); }
};
using ListPtr = std::unique_ptr<WordGrammarInfoList, ListDeleter>;

// Adds an item per pronunciation of the word. 1 when added, 0 after a message; *absent is set
// (and nothing reported) when the dictionary lacks the word.
int add_word_prons(WordGrammarInfoList *list, Dictionary *dictionary, const char *word, bool *absent) {
  *absent = false;
  DictWord *entry = DictionaryGetBinaryWordFromAscii(dictionary, word);
  if (entry == nullptr) {
    *absent = true;
    return 0;
  }
  const int prons = DictWordGetNumProns(entry);
  // A listed word without pronunciations is an error of its own and leaves *absent false, so
  // build_list does not report it a second time.
  if (prons < 1) {
    report_nonfatal_error(kSetup,
                          "Couldn't create forced alignment grammar because:\n   Couldn't find any pronunciation for "
                          "word \"%s\"\n",
                          word);
    return 0;
  }
  char pron[kPronSize];
  for (int i = 0; i < prons; ++i) {
    // A false return is taken to mean that the pronunciation does not fit the 1024-byte buffer.
    // Items already added for earlier pronunciations stay in the list, which the set-up then
    // discards.
    if (!DictWordGetAsciiPron(entry, i, pron, kPronSize)) {
      report_nonfatal_error(kSetup,
                            "Couldn't create forced alignment grammar because:\n  Pronunciation string for word "
                            "\"%s\" is too long\n",
                            word);
      return 0;
    }
    WordGrammarInfo *item = WGINew(word);
    if (item == nullptr) {
      report_nonfatal_error(kSetup,
                            "Couldn't create forced alignment grammar because:\n   Couldn't create word grammar info "
                            "object for word \"%s\"\n",
                            word);
      return 0;
    }
    WGISetPronunciation(item, pron);
    const int added = WGILAddItem(list, item);
    // The item is deleted whether or not it was added, so the failure branch below has nothing
    // left to free.
    WGIDelete(item);
    if (!added) {
      report_nonfatal_error(kSetup,
                            "Couldn't create forced alignment grammar because:\n  Couldn't set word grammar info "
                            "object for word \"%s\"\n",
                            word);
      return 0;
    }
  }
  return 1;
}

// The sentence's words, then "-pau-" once; a "-pau-" ends the list where it stands.
int build_list(WordGrammarInfoList *list, Dictionary *dictionary, const char *sentence) {
  // strtok_r writes terminators into the text it splits, so it works on a copy and the caller's
  // sentence stays whole.
  std::string copy(sentence);
  char *rest = copy.data();
  bool any_word = false;
  for (char *word = strtok_r(rest, kWordSeparators, &rest); word != nullptr;
       word = strtok_r(nullptr, kWordSeparators, &rest)) {
    any_word = true;
    bool absent = false;
    const bool pause = std::strcmp(word, kPauseWord) == 0;
    if (!add_word_prons(list, dictionary, word, &absent)) {
      // A pause word the dictionary lacks ends the list without an error, while any other missing
      // word fails the set-up.
      if (absent && pause) return 1;
      if (absent)
        report_nonfatal_error(kSetup,
                              "Couldn't create forced alignment grammar because:\n Couldn't find any dictionary "
                              "listing of word \"%s\"\n",
                              word);
      return 0;
    }
    // Words after the pause are not read: "call -pau- home" gives items for "call" and "-pau-"
    // only.
    if (pause) return 1;
  }
  // A sentence of white space alone succeeds with an empty list, and no pause word is added to it.
  if (!any_word) return 1;
  bool absent = false;
  // A dictionary without the pause word is accepted, but a pause word that is listed and cannot be
  // added is a failure.
  return add_word_prons(list, dictionary, kPauseWord, &absent) || absent;
}

}  // namespace

int CreateForcedAlignmentDictSpecIfNecessary(DictSpec **sources) {
  // A specification already held is kept as it is, so repeated calls do not replace it.
  if (*sources != nullptr) return 1;
  *sources = DictSpecNew();
  if (*sources == nullptr) {
    report_nonfatal_error("CreateForcedAlignmentDictSpecIfNecessary",
                          "Couldn't create forced alignment dictionary specification object\n");
    return 0;
  }
  return 1;
}

Dictionary *LoadForcedAlignmentDictionary(const char *path) {
  DictSpec *sources = nullptr;
  // The result can be ignored because the check of sources below covers the failure.
  CreateForcedAlignmentDictSpecIfNecessary(&sources);
  if (sources == nullptr || path == nullptr || !DictSpecAddMergeFile(sources, path)) {
    report_nonfatal_error(kLoad, "Couldn't set forced alignment main dictionary \"%s\"\n",
                          path != nullptr ? path : "(null)");
    if (sources != nullptr) DictSpecFree(sources, 1);
    return nullptr;
  }
  Dictionary *dictionary = DictSpecLoad(sources);
  if (dictionary == nullptr) report_nonfatal_error(kLoad, "Couldn't load forced alignment pronunciation dictionaries\n");
  // The specification is needed only for loading, so it is freed whether or not a dictionary came
  // out.
  DictSpecFree(sources, 1);
  return dictionary;
}

Dictionary *LoadPackageForcedAlignmentDictionary(VoxiraConfig *config) {
  char location[kLocationSize];
  if (config == nullptr || VoxiraConfigGetStringParameter(config, "package.Location", location, kLocationSize) !=
                               VOXIRA_OK)
    return nullptr;
  std::string path = std::string(location) + "/" + "dictionary";
  // Most packages carry none: their handles simply start without one.
  std::FILE *probe = std::fopen(path.c_str(), "r");
  // Stopping here also avoids the error message that LoadForcedAlignmentDictionary would report
  // for a file that cannot be opened.
  if (probe == nullptr) return nullptr;
  std::fclose(probe);
  return LoadForcedAlignmentDictionary(path.c_str());
}

int SetupForcedAlignmentForSentence(ClientRecognizer *recognizer, Dictionary *dictionary, const char *grammar_name,
                                    const char *sentence) {
  if (recognizer == nullptr) {
    report_nonfatal_error(kSetup, "No input RecObject!");
    return 0;
  }
  if (dictionary == nullptr) {
    report_nonfatal_error(kSetup, "No input dictionary!");
    return 0;
  }
  if (grammar_name == nullptr || grammar_name[0] == '\0') {
    report_nonfatal_error(kSetup, "No grammar name provided!");
    return 0;
  }
  if (sentence == nullptr || sentence[0] == '\0') {
    report_nonfatal_error(kSetup, "No reference string provided!");
    return 0;
  }
  ListPtr list(WGILNew());
  if (!list) {
    report_nonfatal_error(kSetup, "Couldn't create forced alignment grammar because:  Couldn't create WGIL\n");
    return 0;
  }
  // The list gets the whole sentence as its grammar string, including words after a "-pau-" that
  // get no item.
  if (!WGILSetGrammarString(list.get(), sentence)) {
    report_nonfatal_error(kSetup,
                          "Couldn't create forced alignment grammar because:  Couldn't set WGIL grammar string\n");
    return 0;
  }
  // The reason has already been reported at the point of failure, so none is added here.
  if (!build_list(list.get(), dictionary, sentence)) return 0;
  const int status = recognizer->SetWordGrammar(list.get(), grammar_name);
  if (status != VOXIRA_OK) {
    report_nonfatal_error(kSetup, "Couldn't set forced alignment grammar for sentence \"%s\" because \"%s\"\n",
                          sentence, VoxiraStatusMessage(static_cast<VoxiraStatus>(status)));
    return 0;
  }
  return 1;
}
