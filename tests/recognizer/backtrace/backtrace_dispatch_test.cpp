/*
 * Checks the calls through which a recognizer and its search use a backtrace: adding and reading
 * tags, the periodic update, the argument checks and the n-best settings. These calls work through
 * a data pointer and a function table held in BACKTRACE, and report an error when a needed piece
 * is missing. An update takes no frame number, so backtrace_init_frame has to set the current
 * frame before update_backtrace runs. Search plays the search's part, lending its tags through one
 * callback and getting them back through another.
 */
#include "recognizer/backtrace/backtrace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recognizer/backtrace/backtrace_nbest_settings.h"
#include "recognizer/backtrace/backtrace_tag.h"
#include "recognizer/backtrace/nbest_backtrace_data.h"
#include "recognizer/backtrace/simple_backtrace.h"
#include "support/backtraces.h"
#include "support/capture.h"
#include "support/result_lists.h"
#include "utilities/messages.h"

using namespace mivra_test;

namespace {

bool Contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

class BacktraceDispatchTest : public ::testing::Test {
 protected:
  void SetUp() override { set_message_level(4); }
  ResourcePool pool_;
  // Declared after the pool it points to, so it is destroyed before it.
  ResourcePoolClient client_{&pool_};
};

// The search's side of an update: records the frames at which it was asked for its tags.
struct Search {
  std::vector<int> asked;
  std::vector<int> released;
  BACKTRACE *bt = nullptr;
  // A member and not a local of Get, because the update goes on using the array after Get has
  // returned, until Release.
  BacktraceTag *tags[1] = {nullptr};
  // The update takes plain functions, so this is static and finds its object through the untyped
  // pointer given to update_backtrace.
  static BacktraceTag **Get(void *self, int *count) {
    auto *search = static_cast<Search *>(self);
    search->asked.push_back(search->bt->current_frame);
    search->tags[0] = get_backtrace_initial_tag(search->bt);
    *count = 1;
    return search->tags;
  }
  static void Release(void *self, int count, BacktraceTag **tags) {
    auto *search = static_cast<Search *>(self);
    EXPECT_EQ(count, 1);
    // The update must hand back the very array it was lent, not a copy.
    EXPECT_EQ(tags, search->tags);
    search->released.push_back(search->bt->current_frame);
  }
};

// Runs one sentence over frames 0 to last, both included, and returns the frames at which the
// update asked for tags.
std::vector<int> RunFrames(BACKTRACE *bt, Search *search, int last) {
  // Must be set before the first update, since both callbacks read the current frame through it.
  search->bt = bt;
  backtrace_init_sentence(bt);
  for (int frame = 0; frame <= last; ++frame) {
    // Comes before the update because it sets the current frame, which decides whether an update
    // is due.
    backtrace_init_frame(bt, frame);
    update_backtrace(bt, Search::Get, Search::Release, search);
  }
  return search->asked;
}

TEST_F(BacktraceDispatchTest, AddKeepsWhatItIsGiven) {
  BacktracePtr bt = MakeBacktrace(&client_);
  ASSERT_NE(bt, nullptr);
  ASSERT_EQ(backtrace_init_sentence(bt.get()), 1);
  BacktraceTag *initial = get_backtrace_initial_tag(bt.get());
  ASSERT_NE(initial, nullptr);
  NODE node{};
  // One below the lowest accepted score: -400000001 makes no tag, and the previous tag comes back
  // in its place. The active count therefore stays at 1, the initial tag alone. The next call uses
  // -400000000, which is still accepted.
  EXPECT_EQ(add_backtrace(bt.get(), initial, 4, &node, 'w', -400000001, -3, 17), initial);
  EXPECT_EQ(simple_backtrace_active_count(bt.get()), 1);

  BacktraceTag *tag = add_backtrace(bt.get(), initial, 4, &node, 'w', -400000000, -3, 17);
  ASSERT_NE(tag, nullptr);
  ASSERT_NE(tag, initial);
  EXPECT_EQ(backtrace_frame(bt.get(), tag), 4);
  EXPECT_EQ(backtrace_node(bt.get(), tag), &node);
  EXPECT_EQ(backtrace_prev_tag(bt.get(), tag), initial);
  EXPECT_EQ(tag->score, -400000000);
  EXPECT_EQ(tag->grammar_score, -3);
  EXPECT_EQ(tag->extra, 17);
  EXPECT_EQ(tag->type, 'w');
  EXPECT_EQ(tag->nbest_link, nullptr);
  // The initial tag's frame is -1, read through the accessor as 0.
  EXPECT_EQ(initial->frame, -1);
  EXPECT_EQ(backtrace_frame(bt.get(), initial), 0);
}

TEST_F(BacktraceDispatchTest, UpdateRunsOnlyAtThePeriodAndTheFrameAfter) {
  BacktracePtr bt = MakeBacktrace(&client_, {{"rec.pass1.bt.UpdatePeriod", "10"}});
  ASSERT_NE(bt, nullptr);
  WordTable host;
  // The host has to be in place before the frames run, because the first update hands it the list
  // it makes.
  backtrace_set_host(bt.get(), &host);
  Search search;
  OutputCapture capture;
  // With a period of 10, frames 0 to 25 give updates at 10 and 20 and at the frames right after
  // them. Frame 0 is a multiple of 10 too, but neither it nor frame 1 brings an update.
  EXPECT_EQ(RunFrames(bt.get(), &search, 25), (std::vector<int>{10, 11, 20, 21}));
  capture.Stop();
  // Equal lists mean that each request for tags was matched by a release at the same frame.
  EXPECT_EQ(search.released, search.asked);
  // The first update found no partial-result list and gave one to the recognizer, once.
  ASSERT_EQ(host.adopted.size(), 1u);
  // Both sides hold the same list: the backtrace keeps pointing to the one the host adopted.
  EXPECT_EQ(bt->partial_list, host.adopted[0]);
  EXPECT_TRUE(Contains(capture.err(), "no partial result list, making a temp one, won't work with API!"));
}

TEST_F(BacktraceDispatchTest, NBestPassSwitchesTheUpdateOff) {
  BacktracePtr bt = MakeBacktrace(&client_, {{"rec.pass1.bt.UpdatePeriod", "5"}});
  ASSERT_NE(bt, nullptr);
  OutputCapture capture;
  backtrace_set_nbest(bt.get(), 1);
  // The second call is there to show that the warning is not repeated.
  backtrace_set_nbest(bt.get(), 1);
  Search search;
  // A period of 5 would have brought updates at frames 5, 6, 10, 11 and so on, so an empty list
  // means that the update is really off.
  RunFrames(bt.get(), &search, 25);
  capture.Stop();
  EXPECT_TRUE(search.asked.empty());
  const std::string warning = "WARNING: backtrace_set_nbest: Turning backtrace update (5) OFF since pass is n-best!";
  const std::string &err = capture.err();
  ASSERT_TRUE(Contains(err, warning)) << err;
  // The first and the last occurrence are at the same place, so the warning was printed exactly
  // once.
  EXPECT_EQ(err.find(warning), err.rfind(warning));
}

TEST_F(BacktraceDispatchTest, MissingSearchTagsStopTheUpdate) {
  BacktracePtr bt = MakeBacktrace(&client_, {{"rec.pass1.bt.UpdatePeriod", "2"}});
  ASSERT_NE(bt, nullptr);
  // Frame 4 is a multiple of the period 2, so the update is due and gets as far as asking for
  // tags.
  backtrace_init_frame(bt.get(), 4);
  OutputCapture capture;
  auto none = [](void *, int *count) -> BacktraceTag ** {
    *count = 0;
    return nullptr;
  };
  // The release callback can be null here, since the update gives up before there is anything to
  // release.
  EXPECT_EQ(update_backtrace(bt.get(), none, nullptr, nullptr), 0);
  capture.Stop();
  EXPECT_TRUE(Contains(capture.err(), "update_backtrace: couldn't get active tags, frame 4"));
}

TEST_F(BacktraceDispatchTest, ChecksNameTheCaller) {
  OutputCapture capture;
  EXPECT_EQ(add_backtrace(nullptr, nullptr, 0, nullptr, 'w', 0, 0, 0), nullptr);
  EXPECT_EQ(backtrace_init_sentence(nullptr), 0);
  EXPECT_EQ(backtrace_tracing_phones(nullptr), 0);
  EXPECT_EQ(backtrace_free(nullptr), 0);
  // All its pointers start out null. The steps below fill in one piece at a time, so each call
  // gets past one check and stops at the next.
  BACKTRACE empty{};
  EXPECT_EQ(backtrace_results(&empty, nullptr, nullptr), 0);
  int data = 0;
  // Any non-null address will do, as the calls stop at the missing table or function before they
  // use the data.
  empty.method_data = &data;
  EXPECT_EQ(backtrace_frame(&empty, nullptr), 0);
  BACKTRACE_METHODS methods{};
  empty.methods = &methods;
  EXPECT_EQ(backtrace_init_frame(&empty, 3), 0);
  // The frame is stored even though the call fails for want of a function.
  EXPECT_EQ(empty.current_frame, 3);
  EXPECT_EQ(BacktraceShouldWeGabageCollectNow(&empty), 0);
  capture.Stop();
  // The whole output is compared, so each call must give exactly one line, in the order of the
  // calls.
  EXPECT_EQ(capture.ErrLines(),
            (std::vector<std::string>{
                "NON-FATAL ERROR: add_backtrace: called with no BT!",
                "NON-FATAL ERROR: backtrace_init_sentence: called with no BT!",
                "NON-FATAL ERROR: backtrace_tracing_phones: NULL backtrace supplied!",
                "NON-FATAL ERROR: backtrace_free: called with no BT!",
                "NON-FATAL ERROR: backtrace_results: called with no internal BT method structure!",
                "NON-FATAL ERROR: backtrace_frame: called with no function pointer method structure!",
                "NON-FATAL ERROR: backtrace_init_frame: called with no init_frame function!",
                "NON-FATAL ERROR: BacktraceGarbageCollectNow: called with now BacktraceGarbageCollectNow function",
            }));
}

TEST_F(BacktraceDispatchTest, ResultsRefuseABadTag) {
  BacktracePtr bt = MakeBacktrace(&client_);
  ListPtr list(ResultListNew());
  OutputCapture capture;
  // The backtrace and the list are both real, so the null tag is the one thing left to refuse.
  EXPECT_EQ(backtrace_results(bt.get(), nullptr, list.get()), 0);
  capture.Stop();
  EXPECT_EQ(capture.ErrLines(), std::vector<std::string>{"NON-FATAL ERROR: backtrace_results: called with a BAD_TAG!"});
}

TEST_F(BacktraceDispatchTest, NBestSettingsNeedNBestData) {
  BacktracePtr bt = MakeBacktrace(&client_);
  ASSERT_NE(bt, nullptr);
  // Settings are found by their full configuration name. A name that is not an n-best setting,
  // such as the one for phones, gives -1.
  const int remove = BacktraceNBestSettingOf("rec.pass1.bt.NBestRemoveDuplicates");
  const int ratio = BacktraceNBestSettingOf("rec.pass1.bt.NBestNumAnswersRatio");
  ASSERT_EQ(remove, BT_NBEST_REMOVE_DUPLICATES);
  ASSERT_EQ(ratio, BT_NBEST_NUM_ANSWERS_RATIO);
  EXPECT_EQ(BacktraceNBestSettingOf("rec.pass1.bt.Phones"), -1);
  int value = -1;
  float ratio_value = -1;
  for (int setting = 0; setting < BT_NBEST_NUM_SETTINGS; ++setting) {
    // Each setting goes to the accessors of its own type, so the 47 comes from the absent n-best
    // data and not from a type mismatch, which gives 39 further down.
    if (BacktraceNBestSettingIsFloat(setting)) {
      EXPECT_EQ(BacktraceSetNBestFloat(bt.get(), setting, 2.5f), 47);
      EXPECT_EQ(BacktraceGetNBestFloat(bt.get(), setting, &ratio_value), 47);
    } else {
      EXPECT_EQ(BacktraceSetNBestInt(bt.get(), setting, 1), 47) << setting;
      EXPECT_EQ(BacktraceGetNBestInt(bt.get(), setting, &value), 47) << setting;
    }
  }
  // The refused reads must leave the caller's variable as it was.
  EXPECT_EQ(value, -1);

  // No tag is free yet, so without n-best data a collection is due.
  EXPECT_EQ(BacktraceShouldWeGabageCollectNow(bt.get()), 1);
  NBestBacktraceData data{};
  simple_backtrace_set_nbest(bt.get(), &data);
  EXPECT_EQ(BacktraceSetNBestInt(bt.get(), BT_NBEST_PRUNING_THRESHOLD, 1500), 0);
  EXPECT_EQ(BacktraceGetNBestInt(bt.get(), BT_NBEST_PRUNING_THRESHOLD, &value), 0);
  EXPECT_EQ(value, 1500);
  // The value lands in the attached structure itself, so the backtrace works on the caller's data
  // and not on a copy.
  EXPECT_EQ(data.pruning_threshold, 1500);
  EXPECT_EQ(BacktraceSetNBestFloat(bt.get(), ratio, 2.5f), 0);
  EXPECT_EQ(data.num_answers_ratio, 2.5f);
  // A float setting is not an int one.
  EXPECT_EQ(BacktraceSetNBestInt(bt.get(), ratio, 3), 39);
  // With n-best data, tags are never collected.
  EXPECT_EQ(BacktraceShouldWeGabageCollectNow(bt.get()), 0);
  // The data is declared after the backtrace and so is destroyed first. Detaching it keeps the
  // backtrace from holding a dangling pointer while it is being freed.
  simple_backtrace_set_nbest(bt.get(), nullptr);
}

}  // namespace
