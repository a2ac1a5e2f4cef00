// Missing, damaged and extreme arguments to the exports that the other robustness tests leave
// out, and a check that the robustness tests together call every name of the export list.

#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "client/mivra.h"
#include "robustness/mutator.h"
#include "support/capture.h"
#include "support/temp_dir.h"

namespace {

using mivra_robust::TerminatedWithin;

// These serve both as text buffer sizes and as sample counts. The largest, 7, equals the length of
// the samples array in the RMS test, so a larger entry here would make that test read past its
// array.
const int kSizes[] = {INT_MIN, -1, 0, 1, 2, 3, 4, 5, 6, 7};
// Index 1 is the one whose meaning depends on the test: it is inside the list of three items, but
// outside a segmentation with a single word.
const int kIndices[] = {INT_MIN, -1, 0, 1, INT_MAX};

// A buffer of `size` bytes (none when the size is not positive) with 16 guard bytes after it.
struct Guarded {
  // For size 3 this makes 19 bytes: 0 to 2 may be written and 3 to 18 are guards. For -1 or
  // INT_MIN the usable part is 0 and only the 16 guards remain, because a negative size is
  // replaced before the conversion to an unsigned type.
  explicit Guarded(int size) : bytes(static_cast<std::size_t>(size > 0 ? size : 0) + 16, '#'), size(size) {}
  char *data() { return bytes.data(); }
  // Checks the guards first, then the usable part, which must be either untouched (still '#' at
  // the front) or terminated inside its own room. With size 3, "ab" and its terminator pass, while
  // "abc" with no terminator fails.
  bool Sane() const {
    const std::size_t room = static_cast<std::size_t>(size > 0 ? size : 0);
    for (std::size_t i = room; i < bytes.size(); ++i)
      if (bytes[i] != '#') return false;
    // With no room, bytes[0] is itself a guard that the loop has already checked, so the text test
    // is skipped.
    return room == 0 || bytes[0] == '#' || TerminatedWithin(bytes.data(), room);
  }
  // Declared before size and so initialised first. The constructor's initialiser for it reads the
  // parameter called size, not the member, which has no value at that point.
  std::vector<char> bytes;
  int size;
};

// Zeroed storage stands for a damaged handle: never a deleted one, whose memory is gone.
struct alignas(16) Zeroed {
  // Far more than the 32 bytes reported for a RecResult below, so a reader that looks beyond the
  // first fields still finds zeros in memory the test owns. The 16-byte alignment makes the casts
  // to the handle types usable.
  unsigned char bytes[1024] = {};
};

class ExportedRemaining : public ::testing::Test {
 protected:
  // Runs before the body of each TEST_F, so a test added to this fixture gets the harness without
  // asking for it. The plain TEST at the end of the file does not.
  void SetUp() override { mivra_robust::InstallHarness(); }
};

TEST_F(ExportedRemaining, VersionsEncodingsAndRMS) {
  EXPECT_NE(VoxiraVersionNamePublicWrapper(), nullptr);
  EXPECT_GT(VoxiraVersionNumberPublicWrapper(), 0);
  EXPECT_NE(VoxiraVersionDatePublicWrapper(), nullptr);
  for (const char *text : {static_cast<const char *>(nullptr), "", "no-such-encoding", "LINEAR", "mu-law"}) {
    const AudioEncoding encoding = AudioEncodingFromStringPublicWrapper(text);
    // Only the range 0 to 3 is checked here, for known and unknown names alike. The exact value
    // for an unknown name is pinned by the long one below.
    EXPECT_TRUE(encoding >= 0 && encoding <= 3) << (text ? text : "NULL");
  }
  EXPECT_EQ(AudioEncodingFromStringPublicWrapper(std::string(100000, 'x').c_str()), 0);
  // The extremes make the sum of squares large: for all seven samples it is 4294836228, about
  // twice what a 32-bit int can hold, so the sum needs a wider type.
  short samples[7] = {SHRT_MIN, SHRT_MAX, 0, -1, 1, SHRT_MIN, SHRT_MAX};
  for (int count : kSizes) {
    SCOPED_TRACE(count);
    const double rms = AudioCheckComputeRMSPublicWrapper(samples, count);
    // With no samples there is no mean to take, and the answer is -1.0, which cannot be confused
    // with a real RMS because that is never negative. A null buffer gives the same answer, as does
    // a null buffer with a positive count after the loop.
    if (count < 1) {
      EXPECT_EQ(rms, -1.0);
      EXPECT_EQ(AudioCheckComputeRMSPublicWrapper(nullptr, count), -1.0);
    } else {
      // The root mean square of 16-bit samples cannot exceed 32768, so the upper bound of 65536
      // leaves room and still catches a sum that went wrong.
      EXPECT_TRUE(std::isfinite(rms) && rms >= 0.0 && rms <= 65536.0) << rms;
    }
  }
  EXPECT_EQ(AudioCheckComputeRMSPublicWrapper(nullptr, 7), -1.0);
}

TEST_F(ExportedRemaining, ConfigurationPrintAndFloatSetter) {
  mivra_test::OutputCapture quiet;
  VoxiraConfigPrintPublicWrapper(nullptr);
  // The list includes the ordinary value 0.0f, which shows that the refusal comes from the missing
  // configuration and not from the number.
  for (float value : {NAN, INFINITY, -INFINITY, 1e30f, -1e30f, 0.0f}) {
    EXPECT_NE(VoxiraConfigSetFloatParameterPublicWrapper(nullptr, "rec.Pruning", value), 0);
    EXPECT_NE(VoxiraConfigSetFloatParameterPublicWrapper(nullptr, nullptr, value), 0);
  }
  // The argument array has the form of argv: writable strings, closed by a null pointer that is
  // not included in count. That is why the text is copied into a char array instead of pointing at
  // a literal.
  char a0[] = "rec.Pruning=500";
  char *args[] = {a0, nullptr};
  int count = 1, status = -1;
  VoxiraConfig *config = VoxiraConfigFromStringArrayPublicWrapper(nullptr, &count, args, "host", 0, 0, 0, &status);
  ASSERT_NE(config, nullptr);
  // The statuses are left unchecked: null, empty and 5000-character names combined with odd values
  // only have to return. The configuration is live here, so the name is now the missing part.
  for (float value : {NAN, INFINITY, -1e30f}) {
    VoxiraConfigSetFloatParameterPublicWrapper(config, nullptr, value);
    VoxiraConfigSetFloatParameterPublicWrapper(config, "", value);
    VoxiraConfigSetFloatParameterPublicWrapper(config, std::string(5000, 'p').c_str(), value);
  }
  // Printing after the bad calls reads the configuration as they left it, so damage done by one of
  // them has a chance to show before it is freed.
  VoxiraConfigPrintPublicWrapper(config);
  quiet.Stop();
  VoxiraConfigFreePublicWrapper(config);
}

TEST_F(ExportedRemaining, ResultReadersOnMissingAndDamagedResults) {
  // Pins the reported size, so a change to it has to be made here as well.
  EXPECT_EQ(RecResultSizePublicWrapper(), 32);
  Zeroed zeroed;
  // This points at stack memory, so it may go to the readers but must never reach
  // RecResultDeletePublicWrapper. Only empty, which came from RecResultNewPublicWrapper, is
  // deleted.
  auto *damaged = reinterpret_cast<RecResult *>(&zeroed);
  RecResult *empty = RecResultNewPublicWrapper();
  ASSERT_NE(empty, nullptr);
  int status = -1;
  // A real NL result is passed along with the bad results below, so that a refusal is caused by
  // the RecResult and not by a missing output.
  NLResult *nl = NLInitializeResultPublicWrapper(&status);
  ASSERT_NE(nl, nullptr);
  mivra_test::OutputCapture quiet;
  for (RecResult *r : {damaged, static_cast<RecResult *>(nullptr)}) {
    int value = 0;
    EXPECT_EQ(RecResultConsistencyStatusPublicWrapper(r, &value), 31);
    // Index 0 is refused like the others, because a result that is null or zeroed is answered with
    // 31 whatever the index.
    for (int index : kIndices) {
      EXPECT_EQ(RecResultTotalProbabilityPublicWrapper(r, index, &value), 31);
      EXPECT_EQ(RecResultOverallConfidencePublicWrapper(r, index, &value), 31);
      EXPECT_EQ(RecResultNumWordsPublicWrapper(r, index, &value), 31);
      EXPECT_EQ(RecResultNLResultPublicWrapper(r, index, nl), 31);
      EXPECT_EQ(RecResultPrintSegmentInfoToStdoutPublicWrapper(r, index), 31);
      EXPECT_EQ(RecResultPrintSegmentInfoToStderrPublicWrapper(r, index), 31);
    }
    // There is no status to check: returning from the call is the whole test.
    RecResultPrintToStderrPublicWrapper(r);
  }
  // An empty result: indices refused, null outputs refused, never written through.
  for (int index : kIndices) {
    int value = 5;
    // An empty result holds no entry even at index 0, so each of the five indices fails. The
    // checks ask for any status other than 0, as the calls below can be refused for the index or
    // for the null output.
    EXPECT_NE(RecResultTotalProbabilityPublicWrapper(empty, index, &value), 0);
    EXPECT_NE(RecResultOverallConfidencePublicWrapper(empty, index, nullptr), 0);
    EXPECT_NE(RecResultNumWordsPublicWrapper(empty, index, nullptr), 0);
    EXPECT_NE(RecResultNLResultPublicWrapper(empty, index, nullptr), 0);
    EXPECT_NE(RecResultPrintSegmentInfoToStdoutPublicWrapper(empty, index), 0);
    EXPECT_NE(RecResultPrintSegmentInfoToStderrPublicWrapper(empty, index), 0);
  }
  EXPECT_NE(RecResultConsistencyStatusPublicWrapper(empty, nullptr), 0);
  RecResultPrintToStderrPublicWrapper(empty);
  quiet.Stop();
  EXPECT_EQ(RecResultDeletePublicWrapper(empty), 0);
  // The NL result was handed to the calls above as an output, so it is freed only after the last
  // of them.
  NLFreeResultPublicWrapper(nl);
}

TEST_F(ExportedRemaining, SegmentationReadersAndSetters) {
  Zeroed zeroed_info, zeroed_segment;
  auto *damaged_info = reinterpret_cast<SegmentInfo *>(&zeroed_info);
  auto *damaged_segment = reinterpret_cast<Segment *>(&zeroed_segment);
  SegmentInfo *info = SegmentInfoNewPublicWrapper(0);
  ASSERT_NE(info, nullptr);
  // The word carries the extreme numbers that the total further down has to cope with. It is given
  // the same 0 and 9 as the phone that follows, which makes word 0 with phone 0 the one pair a
  // lookup may find.
  ASSERT_EQ(SegmentInfoAddSegmentPublicWrapper(info, "word", 0, 1, 0, 9, INT_MIN, INT_MAX, 0, 0), 0);
  ASSERT_EQ(SegmentInfoAddSegmentPublicWrapper(info, "ph", 0, 2, 0, 9, 0, 0, 0, 0), 0);
  // The order is add, complete, then read: everything below works on a finished segmentation.
  ASSERT_EQ(SegmentInfoSetCompletePublicWrapper(info), 0);
  Segment *word = nullptr;
  // The segment is never freed here and is not used once info has been cleared, so keep all checks
  // on word above that call.
  ASSERT_EQ(SegmentInfoGetWordSegmentPublicWrapper(info, 0, &word), 0);
  for (SegmentInfo *i : {damaged_info, static_cast<SegmentInfo *>(nullptr)}) {
    int value = 0;
    Segment *segment = word;
    EXPECT_EQ(SegmentInfoNumSegmentsPublicWrapper(i, &value), 1);
    EXPECT_EQ(SegmentInfoGetStartFramePublicWrapper(i, &value), 1);
    EXPECT_EQ(SegmentInfoGetEndFramePublicWrapper(i, &value), 1);
    EXPECT_EQ(SegmentInfoGetDurationPublicWrapper(i, &value), 1);
    EXPECT_EQ(SegmentInfoGetProbabilityPublicWrapper(i, &value), 1);
    EXPECT_EQ(SegmentInfoGetGrammarProbabilityPublicWrapper(i, &value), 1);
    EXPECT_EQ(SegmentInfoGetConfidencePublicWrapper(i, &value), 1);
    EXPECT_EQ(SegmentInfoGetPosteriorPublicWrapper(i, &value), 1);
    // The setters are refused like the readers, so a bad handle is never written to.
    EXPECT_EQ(SegmentInfoSetConfidencePublicWrapper(i, INT_MIN), 1);
    EXPECT_EQ(SegmentInfoSetPosteriorPublicWrapper(i, INT_MAX), 1);
    EXPECT_EQ(SegmentInfoGetConfidenceNumWordsPublicWrapper(i, &value), 1);
    EXPECT_EQ(SegmentInfoHasWordsPublicWrapper(i, &value), 1);
    EXPECT_EQ(SegmentInfoHasPhonesPublicWrapper(i, &value), 1);
    EXPECT_EQ(SegmentInfoHasStatesPublicWrapper(i, &value), 1);
    EXPECT_EQ(SegmentInfoGetNumPhonesPublicWrapper(i, &value), 1);
    EXPECT_EQ(SegmentInfoGetNumStatesPublicWrapper(i, &value), 1);
    EXPECT_EQ(SegmentInfoGetNumPhonesInWordPublicWrapper(i, 0, &value), 1);
    EXPECT_EQ(SegmentInfoGetPhoneSegmentInWordPublicWrapper(i, 0, 0, &segment), 1);
    EXPECT_EQ(SegmentInfoClearPublicWrapper(i), 1);
  }
  // Null outputs on a live segmentation.
  EXPECT_EQ(SegmentInfoNumSegmentsPublicWrapper(info, nullptr), 1);
  EXPECT_EQ(SegmentInfoGetStartFramePublicWrapper(info, nullptr), 1);
  EXPECT_EQ(SegmentInfoGetEndFramePublicWrapper(info, nullptr), 1);
  EXPECT_EQ(SegmentInfoGetDurationPublicWrapper(info, nullptr), 1);
  EXPECT_EQ(SegmentInfoGetProbabilityPublicWrapper(info, nullptr), 1);
  EXPECT_EQ(SegmentInfoGetGrammarProbabilityPublicWrapper(info, nullptr), 1);
  EXPECT_EQ(SegmentInfoGetConfidencePublicWrapper(info, nullptr), 1);
  EXPECT_EQ(SegmentInfoGetPosteriorPublicWrapper(info, nullptr), 1);
  EXPECT_EQ(SegmentInfoGetConfidenceNumWordsPublicWrapper(info, nullptr), 1);
  EXPECT_EQ(SegmentInfoHasWordsPublicWrapper(info, nullptr), 1);
  EXPECT_EQ(SegmentInfoHasPhonesPublicWrapper(info, nullptr), 1);
  EXPECT_EQ(SegmentInfoHasStatesPublicWrapper(info, nullptr), 1);
  EXPECT_EQ(SegmentInfoGetNumPhonesPublicWrapper(info, nullptr), 1);
  EXPECT_EQ(SegmentInfoGetNumStatesPublicWrapper(info, nullptr), 1);
  // Word and phone indices at the edges.
  for (int w : kIndices) {
    for (int p : kIndices) {
      // Starts as a real segment, so finding null after a failed lookup proves that the call
      // cleared it and did not merely leave it alone.
      Segment *segment = word;
      int count = 0;
      const int found = SegmentInfoGetPhoneSegmentInWordPublicWrapper(info, w, p, &segment);
      // Of the 25 index pairs, 24 must fail with 1. Word 0 with phone 0 is the exception and may
      // succeed, in which case segment is not checked.
      EXPECT_TRUE(found == 1 || (w == 0 && p == 0)) << w << " " << p;
      if (found == 1) {
        EXPECT_EQ(segment, nullptr);
      }
      // The same lookup without an output, valid pair included. Its status is ignored because only
      // the return matters.
      SegmentInfoGetPhoneSegmentInWordPublicWrapper(info, w, p, nullptr);
      // Word 0 exists, so its phone count is not a refusal and is left out of this check.
      if (w != 0) {
        EXPECT_EQ(SegmentInfoGetNumPhonesInWordPublicWrapper(info, w, &count), 1) << w;
      }
    }
  }
  // Extreme sums of a segment's extreme probabilities do not overflow the totals' types.
  int total = 0;
  // Only the status is checked, not the sum itself.
  EXPECT_EQ(SegmentInfoGetProbabilityPublicWrapper(info, &total), 0);
  for (Segment *g : {damaged_segment, static_cast<Segment *>(nullptr)}) {
    int value = 0;
    EXPECT_EQ(SegmentGetModelPublicWrapper(g, &value), 1);
    EXPECT_EQ(SegmentGetTypePublicWrapper(g, &value), 1);
    EXPECT_EQ(SegmentGetEndPublicWrapper(g, &value), 1);
    EXPECT_EQ(SegmentGetProbPublicWrapper(g, &value), 1);
    EXPECT_EQ(SegmentGetGrammarProbPublicWrapper(g, &value), 1);
    EXPECT_EQ(SegmentGetConfidencePublicWrapper(g, &value), 1);
    EXPECT_EQ(SegmentGetPosteriorPublicWrapper(g, &value), 1);
    EXPECT_EQ(SegmentTypeIsPhonePublicWrapper(g, &value), 1);
    EXPECT_EQ(SegmentTypeIsStatePublicWrapper(g, &value), 1);
  }
  // From here the segment is valid and the output is what is missing, which the readers answer
  // with the same 1.
  EXPECT_EQ(SegmentGetModelPublicWrapper(word, nullptr), 1);
  EXPECT_EQ(SegmentGetTypePublicWrapper(word, nullptr), 1);
  EXPECT_EQ(SegmentGetEndPublicWrapper(word, nullptr), 1);
  EXPECT_EQ(SegmentGetProbPublicWrapper(word, nullptr), 1);
  EXPECT_EQ(SegmentGetGrammarProbPublicWrapper(word, nullptr), 1);
  EXPECT_EQ(SegmentGetConfidencePublicWrapper(word, nullptr), 1);
  EXPECT_EQ(SegmentGetPosteriorPublicWrapper(word, nullptr), 1);
  EXPECT_EQ(SegmentTypeIsPhonePublicWrapper(word, nullptr), 1);
  EXPECT_EQ(SegmentTypeIsStatePublicWrapper(word, nullptr), 1);
  // Clearing a live segmentation succeeds, where a bad handle gave 1 above. It empties info but
  // does not release it, so the delete is still needed.
  EXPECT_EQ(SegmentInfoClearPublicWrapper(info), 0);
  EXPECT_EQ(SegmentInfoDeletePublicWrapper(info), 0);
}

TEST_F(ExportedRemaining, WordGrammarItemsWithMissingAndExtremeArguments) {
  mivra_test::OutputCapture quiet;
  // Every item call with a null item.
  EXPECT_EQ(WGIClonePublicWrapper(nullptr), nullptr);
  EXPECT_EQ(WGIGetNLCommandPublicWrapper(nullptr), nullptr);
  // Calls without an expectation, here and below, only have to return when given nothing to work
  // on.
  WGIGetProbabilityPublicWrapper(nullptr);
  WGISetPronunciationPublicWrapper(nullptr, "p");
  WGISetNLCommandPublicWrapper(nullptr, "c");
  WGISetProbabilityPublicWrapper(nullptr, 0.5);
  WGICopyPublicWrapper(nullptr, nullptr);
  WGIIsEqualToPublicWrapper(nullptr, nullptr);
  WGISetFromStringPublicWrapper(nullptr, "a b 1.000000 c");
  WGIDeletePublicWrapper(nullptr);
  // A null name is allowed to yield an item or nothing. The delete accepts both, as the call above
  // with null shows, so the result can be passed straight on.
  WGIDeletePublicWrapper(WGINewPublicWrapper(nullptr));
  EXPECT_EQ(WGINewPublicWrapper("two words"), nullptr);
  WordGrammarInfo *item = WGINewPublicWrapper("word");
  ASSERT_NE(item, nullptr);
  // One side is null in each direction, and item must stay usable because the rest of the test
  // goes on with it.
  WGICopyPublicWrapper(item, nullptr);
  WGICopyPublicWrapper(nullptr, item);
  EXPECT_EQ(WGIIsEqualToPublicWrapper(item, nullptr), 0);
  WGISetPronunciationPublicWrapper(item, nullptr);
  WGISetNLCommandPublicWrapper(item, nullptr);
  for (double p : {static_cast<double>(NAN), static_cast<double>(INFINITY), -1.0, 1e308}) WGISetProbabilityPublicWrapper(item, p);
  WGISetProbabilityPublicWrapper(item, 0.25);
  // 0.25 has an exact binary form, so an exact comparison is sound. It also shows that the odd
  // values set just before leave nothing behind that blocks a normal one.
  EXPECT_EQ(WGIGetProbabilityPublicWrapper(item), 0.25);
  // The command has 39 characters, so the full text form is longer than every size in kSizes and
  // each buffer below is too small for it.
  WGISetNLCommandPublicWrapper(item, "a command longer than the small buffers");
  // Text forms into buffers of every small size: refused or terminated, never past the size.
  for (int size : kSizes) {
    SCOPED_TRACE(size);
    // A new buffer for each size, so that '#' marks overwritten in one round cannot affect the
    // next.
    Guarded buffer(size);
    const int fitted = WGIConvertToStringPublicWrapper(item, buffer.data(), size);
    EXPECT_TRUE(buffer.Sane());
    // Whether a shortened text counts as fitted is left open for positive sizes. With no room at
    // all the answer has to be 0.
    EXPECT_TRUE(fitted == 0 || size > 0);
    EXPECT_EQ(WGIConvertToStringPublicWrapper(item, nullptr, size), 0);
    EXPECT_EQ(WGIConvertToStringPublicWrapper(nullptr, buffer.data(), size), 0);
  }
  // Text forms that are damaged, empty or huge are refused or read, and the item stays usable.
  for (const char *text : {static_cast<const char *>(nullptr), "", "\"", "a \"b", "a b c", "a b notanumber c",
                           "a b 1e999 c", "\\", "<NULL> <NULL> 1.0 <NULL>"}) {
    // The status is not checked, since a text may be taken or refused. What counts is that the
    // item can still be written out afterwards, even after "a b 1e999 c", whose number is beyond
    // the range of a double.
    WGISetFromStringPublicWrapper(item, text);
    char form[4096];
    EXPECT_EQ(WGIConvertToStringPublicWrapper(item, form, sizeof form), 1) << (text ? text : "NULL");
    WGIGetNamePublicWrapper(item);
    WGIGetPronunciationPublicWrapper(item);
  }
  // The item keeps whatever this leaves, and the comparisons and the clone below then work on that
  // state.
  WGISetFromStringPublicWrapper(item, std::string(100000, 'w').c_str());
  // The comparator's arguments point at item pointers; null pointers in either place.
  WordGrammarInfo *none = nullptr;
  WordGrammarInfo *other = WGINewPublicWrapper("other");
  ASSERT_NE(other, nullptr);
  WGIComparePublicWrapper(&item, &other);
  WGIComparePublicWrapper(&none, &other);
  WGIComparePublicWrapper(&item, &none);
  WGIComparePublicWrapper(&none, &none);
  WGIComparePublicWrapper(nullptr, nullptr);
  WordGrammarInfo *clone = WGIClonePublicWrapper(item);
  ASSERT_NE(clone, nullptr);
  // The clone is equal to its source but separate from it: both are deleted on their own below,
  // and text shared between them would be released twice.
  EXPECT_EQ(WGIIsEqualToPublicWrapper(clone, item), 1);
  WGIDeletePublicWrapper(clone);
  WGIDeletePublicWrapper(other);
  WGIDeletePublicWrapper(item);
}

TEST_F(ExportedRemaining, WordGrammarListsWithMissingAndExtremeArguments) {
  mivra_test::OutputCapture quiet;
  mivra_test::TempDir dir;
  EXPECT_EQ(WGILClonePublicWrapper(nullptr), nullptr);
  WGILFlushPublicWrapper(nullptr);
  // A refused add gives 0, while a failed search gives -1, because 0 is a valid position in a
  // list.
  EXPECT_EQ(WGILAddItemPublicWrapper(nullptr, nullptr), 0);
  for (int index : kIndices) {
    EXPECT_EQ(WGILGetItemPublicWrapper(nullptr, index), nullptr);
    WGILDeleteItemPublicWrapper(nullptr, index);
  }
  EXPECT_EQ(WGILFindItemPublicWrapper(nullptr, nullptr), -1);
  WGILDeleteAllMatchingItemsPublicWrapper(nullptr, nullptr);
  WGILSetGrammarStringPublicWrapper(nullptr, "g");
  EXPECT_EQ(WGILGetGrammarStringPublicWrapper(nullptr), nullptr);
  WGILUpdateProbabilitiesInfoPublicWrapper(nullptr);
  WGILAllProbabilitiesAreEqualPublicWrapper(nullptr);
  WGILGetProbabilityPublicWrapper(nullptr);
  EXPECT_EQ(WGILLoadFromFilePublicWrapper(nullptr, "/dev/null"), 0);
  // The path could be written, so the refusal is caused by the missing list alone.
  EXPECT_EQ(WGILSaveToFilePublicWrapper(nullptr, (dir.path() / "x").c_str()), 0);
  WGILPrintPublicWrapper(nullptr, nullptr);
  WGILDeletePublicWrapper(nullptr);
  // Being able to open a path is not enough: /dev/null opens without trouble and still gives no
  // list, like the directory and the missing file.
  for (const char *path : {static_cast<const char *>(nullptr), "", "/", "/dev/null", "/no/such/file"}) {
    EXPECT_EQ(WGILNewFromFilePublicWrapper(path), nullptr) << (path ? path : "NULL");
  }

  WordGrammarInfoList *list = WGILNewPublicWrapper();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(WGILAddItemPublicWrapper(list, nullptr), 0);
  EXPECT_EQ(WGILFindItemPublicWrapper(list, nullptr), -1);
  EXPECT_EQ(WGILDeleteAllMatchingItemsPublicWrapper(list, nullptr), 0);
  WordGrammarInfo *item = WGINewPublicWrapper("item");
  ASSERT_NE(item, nullptr);
  // The same item goes in three times and counts as three entries. The list does not take it over:
  // the test uses item again later and deletes it itself at the end.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(WGILAddItemPublicWrapper(list, item), 1);
  for (int index : kIndices) {
    WordGrammarInfo *got = WGILGetItemPublicWrapper(list, index);
    // With three entries, only 0 and 1 out of kIndices name an existing one. The others give null.
    EXPECT_EQ(got != nullptr, index == 0 || index == 1) << index;
  }
  WGILDeleteItemPublicWrapper(list, INT_MIN);
  WGILDeleteItemPublicWrapper(list, INT_MAX);
  WGILDeleteItemPublicWrapper(list, -1);
  // None of the three deletes above named an entry, so nothing may have been removed.
  EXPECT_EQ(WGILGetNumItemsPublicWrapper(list), 3);
  WGILSetGrammarStringPublicWrapper(list, nullptr);
  WGILSetGrammarStringPublicWrapper(list, std::string(100000, 'g').c_str());
  WGILUpdateProbabilitiesInfoPublicWrapper(list);
  // All three entries come from one item and so have one probability among them.
  EXPECT_EQ(WGILAllProbabilitiesAreEqualPublicWrapper(list), 1);
  EXPECT_EQ(WGILGetProbabilityPublicWrapper(list), 1.0);
  for (const char *path : {static_cast<const char *>(nullptr), "", "/", "/no/such/dir/x"}) {
    EXPECT_EQ(WGILSaveToFilePublicWrapper(list, path), 0) << (path ? path : "NULL");
    // The failed loads must not cost the list its entries: the clone taken below still has three.
    EXPECT_EQ(WGILLoadFromFilePublicWrapper(list, path), 0) << (path ? path : "NULL");
  }
  WGILPrintPublicWrapper(list, nullptr);
  WGILPrintPublicWrapper(list, std::string(5000, 'l').c_str());
  WordGrammarInfoList *clone = WGILClonePublicWrapper(list);
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(WGILGetNumItemsPublicWrapper(clone), 3);
  // Matching is by content, not position, so one call removes all three duplicates and returns how
  // many went.
  EXPECT_EQ(WGILDeleteAllMatchingItemsPublicWrapper(clone, item), 3);
  EXPECT_EQ(WGILGetNumItemsPublicWrapper(clone), 0);
  // Flushing removes the entries but keeps the list itself, which is why it is still deleted
  // below.
  WGILFlushPublicWrapper(list);
  EXPECT_EQ(WGILGetNumItemsPublicWrapper(list), 0);
  WGILDeletePublicWrapper(clone);
  WGILDeletePublicWrapper(list);
  WGIDeletePublicWrapper(item);
}

// Damaged list files, whatever their lines hold, load or are refused; never past the data.
TEST_F(ExportedRemaining, WordGrammarListFilesThatAreDamaged) {
  mivra_test::OutputCapture quiet;
  mivra_test::TempDir dir;
  const std::string path = (dir.path() / "list").string();
  for (const char *text : {"", "\n\n", "@GRAMMAR-STRING:START@\n", "@GRAMMAR-STRING:END@\n", "a\n", "\"\n",
                           "a b c d e f g\n", "a b 1.0 c\n@GRAMMAR-STRING:START@\nx\n"}) {
    // The unnamed stream truncates the file, writes and closes it by the end of the statement, so
    // the reader below finds the complete text and nothing from the round before.
    std::ofstream(path) << text;
    WordGrammarInfoList *list = WGILNewFromFilePublicWrapper(path.c_str());
    // Both outcomes are accepted. A list that was loaded has to give a sensible count and be
    // freed.
    if (list != nullptr) {
      EXPECT_GE(WGILGetNumItemsPublicWrapper(list), 0);
      WGILDeletePublicWrapper(list);
    }
  }
  std::ofstream(path) << std::string(100000, 'x') << "\n";
  // Deleting null is allowed, as the list test shows, so it does not matter whether the long line
  // was accepted.
  WGILDeletePublicWrapper(WGILNewFromFilePublicWrapper(path.c_str()));
}

// Every exported name is called somewhere in the robustness tests.
TEST(ExportedArgumentsCoverage, EveryExportIsCalled) {
  std::ifstream list(MIVRA_EXPORT_LIST_FILE);
  std::set<std::string> names;
  std::string line;
  while (std::getline(list, line)) {
    std::istringstream words(line);
    std::string word;
    // Takes the first word of each line as the name and skips blank lines and those that start
    // with '#'. The set drops repeated names.
    if ((words >> word) && word[0] != '#') names.insert(word);
  }
  // The exact count stops the test when the list file is missing or cut short, since an empty set
  // would pass the loop at the end without checking anything. It has to be changed whenever a name
  // is added to the list or removed.
  ASSERT_EQ(names.size(), 261u);
  std::string sources;
  // The search reads the source text of these three files, this one included, so calls in a
  // further test file count only once it is named here.
  for (const char *file : {"exported_arguments_test.cpp", "exported_client_operations_test.cpp",
                           "exported_remaining_test.cpp"}) {
    std::ifstream in(std::string(MIVRA_TEST_DATA_DIR) + "/../robustness/" + file);
    ASSERT_TRUE(in.good()) << file;
    std::stringstream text;
    text << in.rdbuf();
    sources += text.str();
  }
  // A call is the name followed by "(", not the tail of a longer name.
  auto called = [&](const std::string &name) {
    for (std::size_t at = sources.find(name + "("); at != std::string::npos; at = sources.find(name + "(", at + 1)) {
      // A search for "ClonePublicWrapper(" would also hit "WGIClonePublicWrapper(", but the letter
      // before the hit rejects it and the search moves on by one. The test for position 0 comes
      // first because there is no character before it to look at.
      if (at == 0 || !(std::isalnum(static_cast<unsigned char>(sources[at - 1])) || sources[at - 1] == '_')) return true;
    }
    return false;
  };
  // EXPECT lets the loop run on, so one run names every export that is not called.
  for (const std::string &name : names) EXPECT_TRUE(called(name)) << name << " is not called by the robustness tests";
}

}  // namespace
