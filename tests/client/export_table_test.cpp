// The export table as data, family by family: the counts, the list file, the library's dynamic
// symbols and dlsym must all agree with it; and the entry points with bodies of their own.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "client/mivra.h"
#include "client/shared_library.h"

namespace {

// Holds the library's export table as data and checks the build against it from several sides.
// Families() lists operations in groups, ExportName() turns each entry into its ELF symbol, and
// TableNames() gathers the results in a set. The tests compare that set in both directions with
// the names in the list file and with the symbols nm reports, then resolve each name with dlsym.
// The last tests call chosen entry points, some through looked-up pointers and some directly by
// name, and check the values they return.
struct Family {
  const char *name;
  // Kept by hand beside the list, so a name dropped from or added to `operations` alone fails
  // FamiliesHaveTheirCounts.
  int count;
  std::vector<std::string> operations;  // without the suffix; decorated names as published on Win32
};

// Built on the first call and returned by reference, so the loops over it copy nothing. A new
// entry also needs its family's count, the total in FamiliesHaveTheirCounts and a line in the list
// file, or the tests below fail.
const std::vector<Family> &Families() {
  static const std::vector<Family> families = {
    {"Audio encodings and formats", 8,
     {"AudioEncodingFromString", "AudioEncodingToString", "AudioFormatConvertToString", "AudioFormatSetFromString",
      "AudioFormatsAreIdentical", "AudioFormatsAreSimilar", "AudioFormatsIntersection", "AudioFormatsUnion"}},
    {"Signal-quality analysis", 2,
     {"AudioCheckAnalyzeBuffer", "AudioCheckComputeRMS"}},
    {"NL values and results", 46,
     {"NLAddFeatureValuePairToStructure", "NLAddItemToList", "NLClearResult", "NLClearSlot", "NLCopyValue",
      "NLFillSlotWithValue", "NLFreeResult", "NLFreeValue", "NLGetFeatureType", "NLGetFeatureValueAsString",
      "NLGetFeatureValue", "NLGetFloatFeatureValue", "NLGetFloatFromValue", "NLGetFloatSlotValue",
      "NLGetIntFeatureValue", "NLGetIntFromValue", "NLGetIntSlotValue", "NLGetInterpretationScore",
      "NLGetInterpretationString", "NLGetIthFeatureNameAndType", "NLGetIthSlotNameAndType",
      "NLGetIthValueAndTypeInList", "NLGetIthValueInList", "NLGetLengthOfList", "NLGetNumberOfFilledSlots",
      "NLGetNumberOfInterpretations", "NLGetReadableInterpretationString", "NLGetSlotNamesFromConfig",
      "NLGetSlotNamesFromPackage", "NLGetSlotType", "NLGetSlotValueAsString", "NLGetSlotValue",
      "NLGetStringFeatureValue", "NLGetStringFromValue", "NLGetStringSlotValue", "NLGetValueAsString",
      "NLGetValueType", "NLInitializeResult", "NLIsScorePerfect", "NLMakeIthInterpretationActive", "NLNewValue",
      "NLSetValueToEmptyList", "NLSetValueToEmptyStructure", "NLSetValueToFloat", "NLSetValueToInt",
      "NLSetValueToString"}},
    {"Configuration", 23,
     {"VoxiraConfigBuildFromCommandLine", "VoxiraConfigBuild", "VoxiraConfigBuildSetDebugLevel",
      "VoxiraConfigBuildSimple", "VoxiraConfigCopy", "VoxiraConfigFree", "VoxiraConfigFromFilename",
      "VoxiraConfigFromStringArray", "VoxiraConfigGetConfigForIthPackage", "VoxiraConfigGetFloatParameter",
      "VoxiraConfigGetIntParameter", "VoxiraConfigGetNumPackages", "VoxiraConfigGetParameterAsString",
      "VoxiraConfigGetParameterListForOwner", "VoxiraConfigGetParameterList", "VoxiraConfigGetParameterSource",
      "VoxiraConfigGetStringParameter", "VoxiraConfigParameterExists", "VoxiraConfigParameterIsFromSource",
      "VoxiraConfigPrint", "VoxiraConfigSetFloatParameter", "VoxiraConfigSetIntParameter",
      "VoxiraConfigSetStringParameter"}},
    {"Events, statuses and versions", 8,
     {"VoxiraEventName", "VoxiraStatusFromString", "VoxiraStatusIsValid", "VoxiraStatusMessage",
      "VoxiraStatusToString", "VoxiraVersionDate", "VoxiraVersionName", "VoxiraVersionNumber"}},
    {"API version", 1,
     {"MIVRAVersionNumber"}},
    {"Client", 45,
     {"RCAbort", "RCGetFloatParameter", "RCGetGrammar", "RCGetIntParameter", "RCGetNumGrammars", "RCGetRecResult",
      "RCGetStringParameter", "RCInitialize", "RCInterpret", "RCKillPlayback", "RCLoadForcedAlignmentDictionary",
      "RCNewAudioChannel", "RCPlayFile", "RCPlayFileSample", "RCPlayFileTime", "RCPlayLastUtterance",
      "RCRecognizeFile", "RCRecognize", "RCRecord", "RCRegisterCallback", "RCRegisterToolbookCallback",
      "RCSetClashPronsGrammar", "RCSetConsistencyPronsGrammar", "RCSetFloatParameter", "RCSetIntParameter",
      "RCSetStringParameter", "RCSetWordGrammar", "RCSetupForcedAlignmentForSentence", "RCStartRecognizing",
      "RCStartRecording", "RCStopRecognizing", "RCStopRecording", "RCTerminate",
      "_RCGetNumWordsInSentencePublicWrapper@8", "_RCGetPhraseScorePublicWrapper@16",
      "_RCGetSentenceDurationPublicWrapper@8", "_RCGetSentenceScorePublicWrapper@8",
      "_RCGetWordDurationPublicWrapper@12", "_RCGetWordEndPublicWrapper@12", "_RCGetWordScorePublicWrapper@12",
      "_RCGetWordStartPublicWrapper@12", "_RCPlayFileFramePublicWrapper@16",
      "_RCPlayLastUtteranceFramePublicWrapper@12", "_RCPlayLastUtteranceSamplePublicWrapper@12",
      "_RCPlayLastUtteranceTimePublicWrapper@12"}},
    {"Results", 21,
     {"RecResultClashStatus", "RecResultConsistencyStatus", "RecResultCopy", "RecResultDelete",
      "RecResultException", "RecResultNLResult", "RecResultNew", "RecResultNumAnswers", "RecResultNumFrames",
      "RecResultNumWords", "RecResultOverallConfidence", "RecResultPrintSegmentInfo",
      "RecResultPrintSegmentInfoToStderr", "RecResultPrintSegmentInfoToStdout", "RecResultPrintToStderr",
      "RecResultPrintToStdout", "RecResultSegmentInfo", "RecResultSize", "RecResultString",
      "RecResultTotalProbability", "RecResultWordConfidence"}},
    {"Segmentation", 50,
     {"SegmentInfoAddSegment", "SegmentInfoAddSegmentSegment", "SegmentInfoClear", "SegmentInfoCopy",
      "SegmentInfoDelete", "SegmentInfoGetConfidenceNumWords", "SegmentInfoGetConfidence", "SegmentInfoGetDuration",
      "SegmentInfoGetEndFrame", "SegmentInfoGetGrammarProbability", "SegmentInfoGetNumPhonesInWord",
      "SegmentInfoGetNumPhones", "SegmentInfoGetNumStatesInPhone", "SegmentInfoGetNumStates",
      "SegmentInfoGetNumWords", "SegmentInfoGetPhoneSegmentInWord", "SegmentInfoGetPosterior",
      "SegmentInfoGetProbability", "SegmentInfoGetSegment", "SegmentInfoGetStartFrame",
      "SegmentInfoGetStateSegmentInPhone", "SegmentInfoGetWordConfidence", "SegmentInfoGetWordSegment",
      "SegmentInfoHasPhones", "SegmentInfoHasStates", "SegmentInfoHasWords", "SegmentInfoIsValid",
      "SegmentInfoNewCopy", "SegmentInfoNew", "SegmentInfoNumSegments", "SegmentInfoPrintOldStyle",
      "SegmentInfoPrint", "SegmentInfoSetComplete", "SegmentInfoSetConfidenceNumWords", "SegmentInfoSetConfidence",
      "SegmentInfoSetPosterior", "SegmentInfoSetWordConfidence", "SegmentGetConfidence", "SegmentGetDuration",
      "SegmentGetEnd", "SegmentGetGrammarProb", "SegmentGetModel", "SegmentGetName", "SegmentGetPosterior",
      "SegmentGetProb", "SegmentGetStart", "SegmentGetType", "SegmentTypeIsPhone", "SegmentTypeIsState",
      "SegmentTypeIsWord"}},
    {"String copy", 1,
     {"StringNCopy"}},
    {"Token streams", 22,
     {"TokenStreamAppendDouble", "TokenStreamAppendInt", "TokenStreamAppendVoxiraStatus", "TokenStreamAppendString",
      "TokenStreamDelete", "TokenStreamGetEscapeChar", "TokenStreamGetIllegalChars",
      "TokenStreamGetNextStringLength", "TokenStreamGetString", "TokenStreamGrabDouble", "TokenStreamGrabInt",
      "TokenStreamGrabVoxiraStatus", "TokenStreamGrabString", "TokenStreamIsAtEOF", "TokenStreamNewFromFile",
      "TokenStreamNewFromString", "TokenStreamNew", "TokenStreamNextTokenIsDouble", "TokenStreamNextTokenIsInt",
      "TokenStreamNextTokenIsString", "TokenStreamRewind", "TokenStreamSaveToFile"}},
    {"Word grammars", 34,
     {"WGILAddItem", "WGILAllProbabilitiesAreEqual", "WGILClone", "WGILDeleteAllMatchingItems", "WGILDeleteItem",
      "WGILDelete", "WGILFindItem", "WGILFlush", "WGILGetGrammarString", "WGILGetItem", "WGILGetNumItems",
      "WGILGetProbability", "WGILLoadFromFile", "WGILNewFromFile", "WGILNew", "WGILPrint", "WGILSaveToFile",
      "WGILSetGrammarString", "WGILUpdateProbabilitiesInfo", "WGIClone", "WGICompare", "WGIConvertToString",
      "WGICopy", "WGIDelete", "WGIGetNLCommand", "WGIGetName", "WGIGetProbability", "WGIGetPronunciation",
      "WGIIsEqualTo", "WGINew", "WGISetFromString", "WGISetNLCommand", "WGISetProbability", "WGISetPronunciation"}},
  };
  return families;
}

// The ELF export of a table entry: the operation with the suffix; a decorated standard-call name
// ("_Name@bytes") is exported under its plain name, since '@' separates an ELF symbol version.
std::string ExportName(const std::string &entry) {
  // "_RCGetWordEndPublicWrapper@12" has its '@' at index 26, so substr(1, 25) keeps the 25
  // characters "RCGetWordEndPublicWrapper". The leading underscore is the only mark of a decorated
  // entry, so a plain operation must not begin with one.
  if (entry[0] == '_') return entry.substr(1, entry.find('@') - 1);
  // "NLCopyValue" becomes "NLCopyValuePublicWrapper". Decorated entries already carry this suffix
  // and have returned above.
  return entry + "PublicWrapper";
}

// The set swallows duplicates silently, which is why FamiliesHaveTheirCounts looks for them on its
// own.
std::set<std::string> TableNames() {
  std::set<std::string> names;
  for (const Family &f : Families())
    for (const std::string &op : f.operations) names.insert(ExportName(op));
  return names;
}

// Takes the first word of each line that is neither blank nor a '#' comment. A file that cannot be
// opened gives an empty set, and ListFileHoldsExactlyTheTable then reports each table name as not
// listed.
std::set<std::string> ListFileNames() {
  std::ifstream in(MIVRA_EXPORT_LIST_FILE);
  std::set<std::string> names;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string word;
    // The extraction fails on a blank line, and && then keeps word[0] from being looked at.
    // Extraction also skips leading blanks, so an indented '#' still starts a comment.
    if ((words >> word) && word[0] != '#') names.insert(word);
  }
  return names;
}

// Every defined dynamic symbol with its full text (a version suffix would show as "@...").
std::vector<std::string> DynamicSymbols() {
  // -D reads the dynamic symbol table, the one the loader uses, and --defined-only drops the
  // symbols the library merely imports. The quotes let the path contain spaces.
  std::string command = std::string("nm -D --defined-only '") + MIVRA_SHARED_LIBRARY + "'";
  // pclose is the deleter, so the pipe is closed on each way out; unique_ptr does not call it for
  // a null pointer. If popen fails, the result is an empty vector, which the caller must tell
  // apart from a library with no exports.
  std::unique_ptr<FILE, int (*)(FILE *)> pipe(popen(command.c_str(), "r"), pclose);
  std::vector<std::string> names;
  if (!pipe) return names;
  char line[1024];
  while (std::fgets(line, sizeof line, pipe.get()) != nullptr) {
    std::istringstream fields(line);
    std::vector<std::string> parts;
    std::string part;
    while (fields >> part) parts.push_back(part);
    // nm prints address, type and name, and the name comes last whether or not there is an
    // address, so the last field serves both layouts.
    if (!parts.empty()) names.push_back(parts.back());
  }
  return names;
}

// Guards the table itself before it is used as the reference for the other tests: sizes, total and
// uniqueness across families.
TEST(ExportTable, FamiliesHaveTheirCounts) {
  int total = 0;
  std::set<std::string> seen;
  for (const Family &f : Families()) {
    EXPECT_EQ(static_cast<int>(f.operations.size()), f.count) << f.name;
    // insert().second is false when the name was already there. Export names are compared instead
    // of raw entries, so a decorated and a plain entry that lead to the same symbol also count as
    // a duplicate.
    for (const std::string &op : f.operations) EXPECT_TRUE(seen.insert(ExportName(op)).second) << op;
    total += f.count;
  }
  EXPECT_EQ(Families().size(), 12u);
  EXPECT_EQ(total, 261);
  // Equal to the total only if no two entries share an export name: one duplicate would leave 260
  // here while the sum stayed 261.
  EXPECT_EQ(seen.size(), 261u);
}

// One loop for each direction, so a failure names the symbol and says which side lacks it, which a
// plain comparison of the two sets would not.
TEST(ExportTable, ListFileHoldsExactlyTheTable) {
  auto table = TableNames();
  auto listed = ListFileNames();
  for (const std::string &name : table) EXPECT_TRUE(listed.count(name)) << "not in exports.list: " << name;
  for (const std::string &name : listed) EXPECT_TRUE(table.count(name)) << "not in the table: " << name;
}

TEST(ExportTable, LibraryExportsExactlyTheTableAsPlainCSymbols) {
  auto table = TableNames();
  auto symbols = DynamicSymbols();
  // Stops here because the loop over an empty list would check nothing, and the last loop would
  // then report the whole table as missing when the real trouble is nm or the path.
  ASSERT_FALSE(symbols.empty()) << "nm gave no symbols";
  std::set<std::string> exported;
  for (const std::string &s : symbols) {
    // rfind with position 0 can match only at the very start, so this is a prefix test. "_Z" opens
    // a mangled C++ name, the sign of an export that lacks C linkage.
    EXPECT_EQ(s.rfind("_Z", 0), std::string::npos) << "C++ symbol exported: " << s;
    // DynamicSymbols() leaves any version suffix in place so that it can be caught here; cutting
    // it off earlier would hide a versioned export.
    EXPECT_EQ(s.find('@'), std::string::npos) << "versioned or decorated symbol: " << s;
    // Nothing outside the table is tolerated, so a helper or runtime symbol that leaks out of the
    // build fails here too.
    EXPECT_TRUE(table.count(s)) << "exported but not in the table: " << s;
    exported.insert(s);
  }
  for (const std::string &name : table) EXPECT_TRUE(exported.count(name)) << "not exported: " << name;
}

// Gives these tests a suite name of their own; the open library in handle_ and the Lookup helper
// come from the base fixture.
class ExportTableLibrary : public SharedLibraryTest {};

// Asks the loader itself, where the test above trusts nm's listing. dlsym with a handle also
// searches the library's dependencies, so it is the nm test that shows the symbols are defined in
// this library.
TEST_F(ExportTableLibrary, DlsymFindsEveryName) {
  for (const Family &f : Families()) {
    for (const std::string &op : f.operations) {
      EXPECT_NE(dlsym(handle_, ExportName(op).c_str()), nullptr) << f.name << ": " << ExportName(op);
      // The decorated spelling itself cannot be an ELF name.
      if (op[0] == '_') {
        // dlsym takes the whole string as the symbol name and does not split it at '@', so the
        // decorated spelling must find nothing even though the plain one has just been found.
        EXPECT_EQ(dlsym(handle_, op.c_str()), nullptr) << op;
      }
    }
  }
}

// dlsym knows nothing of types: the signatures given to Lookup are taken on trust and must match
// the library's functions, or the calls below are undefined.
TEST_F(ExportTableLibrary, BodiesOfTheirOwn) {
  auto toolbook = Lookup<int (*)(void)>("RCRegisterToolbookCallbackPublicWrapper");
  auto api_version = Lookup<int (*)(void)>("MIVRAVersionNumberPublicWrapper");
  auto result_size = Lookup<int (*)(void)>("RecResultSizePublicWrapper");
  auto version_name = Lookup<const char *(*)(void)>("VoxiraVersionNamePublicWrapper");
  auto version_number = Lookup<int (*)(void)>("VoxiraVersionNumberPublicWrapper");
  auto version_date = Lookup<const char *(*)(void)>("VoxiraVersionDatePublicWrapper");
  // Must be an ASSERT, since a missing symbol would otherwise be called through a null pointer a
  // few lines down.
  ASSERT_TRUE(toolbook && api_version && result_size && version_name && version_number && version_date);
  EXPECT_EQ(toolbook(), 1);
  EXPECT_EQ(api_version(), 1004);
  EXPECT_EQ(result_size(), 32);
  EXPECT_STREQ(version_name(), "v6.0NT");
  EXPECT_EQ(version_number(), 600);
  EXPECT_STREQ(version_date(), "Jul 17 1998");
}

// The toolbook stub touches no handle: a word grammar list and a result read the same before and
// after it.
TEST(ExportTableBodies, ToolbookStubChangesNothing) {
  // From here on the functions are called by name and not through looked-up pointers, so the
  // compiler checks the arguments against the header.
  WordGrammarInfoList *list = WGILNewPublicWrapper();
  WordGrammarInfo *item = WGINewPublicWrapper("seven");
  RecResult *result = RecResultNewPublicWrapper();
  ASSERT_TRUE(list && item && result);
  // Two return conventions meet in this test: adding an item and the toolbook call answer 1, while
  // the RecResult calls are expected to answer 0.
  ASSERT_EQ(WGILAddItemPublicWrapper(list, item), 1);
  // Both start at the same value, so the closing comparison means something only because both
  // reads are asserted to succeed.
  int answers_before = -1, answers_after = -1;
  ASSERT_EQ(RecResultNumAnswersPublicWrapper(result, &answers_before), 0);
  // Called twice to show that a repeated call gives the same answer as the first.
  EXPECT_EQ(RCRegisterToolbookCallbackPublicWrapper(), 1);
  EXPECT_EQ(RCRegisterToolbookCallbackPublicWrapper(), 1);
  EXPECT_EQ(WGILGetNumItemsPublicWrapper(list), 1);
  EXPECT_STREQ(WGIGetNamePublicWrapper(WGILGetItemPublicWrapper(list, 0)), "seven");
  ASSERT_EQ(RecResultNumAnswersPublicWrapper(result, &answers_after), 0);
  EXPECT_EQ(answers_after, answers_before);
  EXPECT_EQ(RecResultDeletePublicWrapper(result), 0);
  // The item was added to the list and is still deleted here by the test: adding it does not hand
  // it over to the list.
  WGIDeletePublicWrapper(item);
  WGILDeletePublicWrapper(list);
}

// The names that share one body in the original table each have their own function here, with
// the shared body's results: the first field (stream text, item name) and the second (item
// pronunciation, list count).
TEST(ExportTableBodies, SharedBodyNamesGiveTheirOwnObjectsFields) {
  // A null handle is valid input for these four getters: those that return text answer null, the
  // one that returns a count answers 0.
  EXPECT_EQ(TokenStreamGetStringPublicWrapper(nullptr), nullptr);
  EXPECT_EQ(WGIGetNamePublicWrapper(nullptr), nullptr);
  EXPECT_EQ(WGIGetPronunciationPublicWrapper(nullptr), nullptr);
  EXPECT_EQ(WGILGetNumItemsPublicWrapper(nullptr), 0);

  TokenStream *stream = TokenStreamNewPublicWrapper("\t\n", '|');
  ASSERT_NE(stream, nullptr);
  ASSERT_EQ(TokenStreamAppendIntPublicWrapper(stream, 42), 1);
  ASSERT_EQ(TokenStreamAppendStringPublicWrapper(stream, "forty two"), 1);
  const char *text = TokenStreamGetStringPublicWrapper(stream);
  ASSERT_NE(text, nullptr);
  // Searches the text instead of comparing it whole, so the test does not depend on what the
  // stream puts between or around its tokens. The string with a space must still appear unbroken.
  EXPECT_NE(std::string(text).find("42"), std::string::npos) << text;
  EXPECT_NE(std::string(text).find("forty two"), std::string::npos) << text;
  // The text pointer comes from the stream, so its last use has to be before this call.
  TokenStreamDeletePublicWrapper(stream);

  WordGrammarInfo *item = WGINewPublicWrapper("nine");
  ASSERT_NE(item, nullptr);
  // The name is set at creation and the pronunciation afterwards, with different strings, so a
  // getter that read the other's field would fail one of the next two checks.
  WGISetPronunciationPublicWrapper(item, "n ay n");
  EXPECT_STREQ(WGIGetNamePublicWrapper(item), "nine");
  EXPECT_STREQ(WGIGetPronunciationPublicWrapper(item), "n ay n");
  WordGrammarInfoList *list = WGILNewPublicWrapper();
  ASSERT_NE(list, nullptr);
  // A new list answers 0 just as a null one does, so the asserted pointer above is what tells the
  // two cases apart.
  EXPECT_EQ(WGILGetNumItemsPublicWrapper(list), 0);
  for (const char *name : {"one", "two", "three"}) {
    WordGrammarInfo *other = WGINewPublicWrapper(name);
    ASSERT_EQ(WGILAddItemPublicWrapper(list, other), 1);
    // Deleted straight after being added, while the list is still in use; the count below must
    // include it all the same.
    WGIDeletePublicWrapper(other);
  }
  ASSERT_EQ(WGILAddItemPublicWrapper(list, item), 1);
  // Three from the loop and "nine" make 4.
  EXPECT_EQ(WGILGetNumItemsPublicWrapper(list), 4);
  WGILDeletePublicWrapper(list);
  WGIDeletePublicWrapper(item);
}

}  // namespace
