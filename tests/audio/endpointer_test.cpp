// The endpointer's object, settings, sample loop and results, on synthetic frame-aligned signals.

#include "audio/endpointer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "audio/endpointer_frame.h"
#include "endpointer_signals.h"
#include "support/capture.h"

using ep_test::Burst;
using ep_test::EpPtr;
using ep_test::Fed;
using ep_test::Feed;
using ep_test::Make;
using ep_test::MakeSignal;
using mivra_test::OutputCapture;

namespace {

// Wraps Make, which also starts the first utterance, so the result can take samples at once. It is
// null when the rate is refused, hence the ASSERT_TRUE in the tests that loop over rates.
EpPtr MakeDefault(int rate) { return Make(EpSettings{}, rate); }

// Expected figures of the burst (1 s silence, 1 s noise, 1.5 s silence) with the built-in
// settings. The burst starts at frame 50; the third speech frame (52) declares the start with the
// first speech frame 12 entries into the 15 newest of the 17-entry window, so the start is at the
// burst's first sample. The 17th silent frame (116) declares the end, which lies
// trunc(rate x 0.35f) samples (0.35 in single precision, just below 0.35) before the end of
// frame 116.
struct BurstCase {
  // Sampling rate in Hz. The indices below count samples from the first sample of the utterance,
  // so they match the position in the burst vector.
  int rate;
  int start_index;
  // The start moved back by the default additional start silence of 0.3 seconds, for example 8000
  // - 2400 = 5600 at 8000 Hz.
  int safe_start_index;
  int end_index;
  // The end moved forward by the additional end silence. It still lies before the end of frame
  // 116, for example 18321 against 18720 at 8000 Hz, so the samples it covers have already been
  // read when the end is declared.
  int safe_end_index;
};

// The figures are left as sums so that the frame count and the truncated durations stay visible.
// At 22050 Hz they come to 51597 - 7717 = 43880 for the end and 43880 + 6615 = 50495 for the safe
// end.
const BurstCase kBurstCases[] = {
    // 8000: 117 x 160 - 2799 = 15921; safe end 15921 + 2400.
    {8000, 8000, 8000 - 2400, 117 * 160 - 2799, 117 * 160 - 2799 + 2400},
    // 16000: trunc(16000 x 0.35f) = 5599.
    {16000, 16000, 16000 - 4800, 117 * 320 - 5599, 117 * 320 - 5599 + 4800},
    // 22050: 441-sample frames, trunc(22050 x 0.3f) = 6615, trunc(22050 x 0.35f) = 7717.
    {22050, 22050, 22050 - 6615, 117 * 441 - 7717, 117 * 441 - 7717 + 6615},
};

// Passes the whole signal in one call, so start and end are decided in the same packet. The kept
// samples can then be a plain pointer into the caller's signal, and no backup from the history is
// needed. At 8000 Hz that is 18321 - 5600 = 12721 samples from index 5600.
TEST(EndpointerBurst, OnePacketGivesStartAndEndWithMargins) {
  for (const BurstCase &c : kBurstCases) {
    SCOPED_TRACE(c.rate);
    EpPtr ep = MakeDefault(c.rate);
    ASSERT_TRUE(ep);
    std::vector<int16_t> signal = Burst(c.rate);
    EpResult r{};
    ASSERT_EQ(EpEndpointLinearSamples(ep.get(), signal.data(), static_cast<int>(signal.size()), &r), 1);
    EXPECT_EQ(r.start_found, 1);
    EXPECT_EQ(r.start_index, c.start_index);
    EXPECT_EQ(r.safe_start_index, c.safe_start_index);
    EXPECT_EQ(r.end_found, 1);
    EXPECT_EQ(r.end_index, c.end_index);
    EXPECT_EQ(r.safe_end_index, c.safe_end_index);
    EXPECT_EQ(r.backup_count, 0);
    EXPECT_EQ(r.backup_samples, nullptr);
    EXPECT_EQ(r.main_samples, signal.data() + c.safe_start_index);
    // The safe end is an inclusive index but the count stops before it.
    EXPECT_EQ(r.main_count, c.safe_end_index - c.safe_start_index);
    // Processing stopped with the sample that completed the deciding frame.
    EXPECT_EQ(ep->current_index, 117 * ep->samples_per_frame - 1);
    EXPECT_EQ(ep->state, EP_ENDED);

    // After the end, a further call is accepted with status 1 but does nothing. The result is
    // filled with 99 beforehand to show that the call clears the old contents instead of leaving
    // them in place.
    EpResult after{};
    after.main_count = 99;
    EXPECT_EQ(EpEndpointLinearSamples(ep.get(), signal.data(), 800, &after), 1);
    EXPECT_EQ(after.start_found + after.end_found + after.main_count + after.backup_count, 0);
    EXPECT_EQ(after.main_samples, nullptr);
  }
}

// Feeds the same burst in packets that do not line up with frames at 22050 Hz. The safe start then
// lies in packets that have already gone by, so those samples have to come from the endpointer's
// own history, ahead of the packet in which the start is declared.
TEST(EndpointerBurst, PacketsOf800BackUpFromTheHistory) {
  for (const BurstCase &c : kBurstCases) {
    SCOPED_TRACE(c.rate);
    EpPtr ep = MakeDefault(c.rate);
    ASSERT_TRUE(ep);
    std::vector<int16_t> signal = Burst(c.rate);
    Fed fed = Feed(ep.get(), signal, 800);
    const int frame = ep->samples_per_frame;
    // The start is declared by the sample that completes frame 52, the end by frame 116.
    const int start_base = (53 * frame - 1) / 800 * 800;
    // Rounds the index of the deciding sample down to a packet border. At 8000 Hz, sample 53 x 160
    // - 1 = 8479 falls in the packet at 8000, and sample 117 x 160 - 1 = 18719 in the packet at
    // 18400.
    const int end_base = (117 * frame - 1) / 800 * 800;
    int starts = 0;
    int ends = 0;
    for (const ep_test::Call &call : fed.calls) {
      SCOPED_TRACE(call.base);
      const EpResult &r = call.result;
      EXPECT_EQ(call.status, 1);
      starts += r.start_found;
      ends += r.end_found;
      if (call.base < start_base) {
        EXPECT_EQ(r.main_count + r.backup_count, 0);
      } else if (call.base == start_base) {
        EXPECT_EQ(r.start_found, 1);
        EXPECT_EQ(r.start_index, c.start_index);
        EXPECT_EQ(r.safe_start_index, c.safe_start_index);
        // The backup covers the gap between the safe start and this packet: 8000 - 5600 = 2400
        // samples at 8000 Hz, and 16800 - 11200 = 5600 at 16000 Hz. Both fit in the history, which
        // holds 4800 and 9600 samples at these rates.
        EXPECT_EQ(r.backup_count, start_base - c.safe_start_index);
        EXPECT_EQ(r.main_count, 800);
        EXPECT_EQ(r.main_samples, signal.data() + call.base);
      } else if (call.base < end_base) {
        EXPECT_EQ(r.backup_count, 0);
        // Between start and end the whole packet is passed on, with no backup, because the packets
        // before it have already been handed over.
        EXPECT_EQ(r.main_count, 800);
      } else {
        EXPECT_EQ(r.end_found, 1);
        EXPECT_EQ(r.end_index, c.end_index);
        // The safe end lies before this packet, so no samples of it are kept.
        EXPECT_EQ(r.safe_end_index, c.safe_end_index);
        // Packets between the safe end and the end packet have been handed out before the end was
        // known. The caller therefore holds slightly more than the safe end asks for: 18400
        // against 18321 at 8000 Hz.
        EXPECT_LT(r.safe_end_index, call.base);
        EXPECT_EQ(r.main_count, 0);
      }
    }
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(ends, 1);
    // Feed stops at the packet that reports the end, so the last call recorded must be the one
    // worked out above.
    ASSERT_EQ(fed.calls.back().base, end_base);
    // Everything from the safe start up to the end packet, in order, and nothing else.
    std::vector<int16_t> expected(signal.begin() + c.safe_start_index, signal.begin() + end_base);
    EXPECT_EQ(fed.kept, expected);
    // 18400 - 5600 = 12800, a fixed figure that does not depend on the sums used for the expected
    // range.
    if (c.rate == 8000) {
      EXPECT_EQ(fed.kept.size(), 12800u);
    }
    EpResult after{};
    EXPECT_EQ(EpEndpointLinearSamples(ep.get(), signal.data(), 800, &after), 1);
    EXPECT_EQ(after.end_found + after.main_count, 0);
  }
}

// Runs two utterances through one endpointer. EpNewUtterance is needed in between, because once an
// end has been found further samples are ignored.
TEST(EndpointerBurst, NextUtteranceCarriesNoiseStatisticsAndFindsTheBurstAgain) {
  EpPtr ep = MakeDefault(8000);
  std::vector<int16_t> signal = Burst(8000);
  Fed first = Feed(ep.get(), signal, 800);
  ASSERT_EQ(first.kept.size(), 12800u);
  ASSERT_EQ(EpNewUtterance(ep.get()), 1);
  // The sample count and the history restart with the utterance, so the indices of the second
  // result are again relative to its own first sample. The utterance count is 2 because Make began
  // the first one.
  EXPECT_EQ(ep->current_index, 0);
  EXPECT_EQ(ep->sample_buffer_num, 0);
  EXPECT_EQ(ep->num_utt_processed, 2);
  EpResult r{};
  ASSERT_EQ(EpEndpointLinearSamples(ep.get(), signal.data(), static_cast<int>(signal.size()), &r), 1);
  EXPECT_EQ(r.start_index, 8000);
  EXPECT_EQ(r.end_found, 1);
}

// Half a second is exact in binary, so this end has no rounding, unlike the default 0.35, where
// 2799 samples are subtracted instead of 2800.
TEST(EndpointerSetters, EndSecondsAtRunTimeShowsTheTruncationOf035) {
  EpPtr ep = MakeDefault(8000);
  ASSERT_EQ(_internal_EpSetFloat_ep_EndSeconds(ep.get(), 0.5f), 0);
  // 0.5 x 50 frames per second gives 25. That exceeds the 17 entries of the status window, so the
  // window has to grow with it.
  EXPECT_EQ(ep->nframes_needed_for_end, 25);
  EXPECT_EQ(ep->status_window, 25);
  float value = 0;
  EXPECT_EQ(_internal_EpGetFloat_ep_EndSeconds(ep.get(), &value), 0);
  EXPECT_EQ(value, 0.5f);
  std::vector<int16_t> signal = Burst(8000);
  EpResult r{};
  ASSERT_EQ(EpEndpointLinearSamples(ep.get(), signal.data(), static_cast<int>(signal.size()), &r), 1);
  EXPECT_EQ(r.start_index, 8000);
  // 25 silent frames (100 to 124) end at sample 20000; 0.5 s is exactly 4000 samples.
  EXPECT_EQ(r.end_index, 16000);
  // The end margin is unchanged by the setter: 16000 + 0.3 x 8000 = 18400.
  EXPECT_EQ(r.safe_end_index, 18400);
}

// A longer start window needs more speech frames and so declares the start later, but the start is
// placed at the first speech frame in the window, which leaves the index at 8000.
TEST(EndpointerSetters, StartSecondsAtRunTimeKeepsTheStart) {
  EpPtr ep = MakeDefault(8000);
  ASSERT_EQ(_internal_EpSetFloat_ep_StartSeconds(ep.get(), 0.5f), 0);
  EXPECT_EQ(ep->nfrs_needed_for_start, 25);
  EXPECT_EQ(ep->status_window, 25);
  std::vector<int16_t> signal = Burst(8000);
  EpResult r{};
  ASSERT_EQ(EpEndpointLinearSamples(ep.get(), signal.data(), static_cast<int>(signal.size()), &r), 1);
  // Four speech frames of 25 (3.75 needed) declare the start at frame 53.
  EXPECT_EQ(r.start_index, 8000);
  EXPECT_EQ(r.safe_start_index, 5600);
  // The window now has 25 entries, yet the end still needs its own 17 silent frames, so the end
  // index is the same as with the default settings.
  EXPECT_EQ(r.end_index, 15921);
}

// The status window follows the longest duration set so far, and its buffer must hold it. Ten
// seconds give 500 entries, which just fit the initial capacity; twenty seconds give 1000 and
// force the buffer to grow.
TEST(EndpointerSetters, WindowGrowsPastTheStatusBufferAndNeverShrinks) {
  EpPtr ep = MakeDefault(8000);
  ASSERT_EQ(ep->speech_status_capacity, 500);
  ASSERT_EQ(_internal_EpSetFloat_ep_EndSeconds(ep.get(), 10.0f), 0);
  EXPECT_EQ(ep->nframes_needed_for_end, 500);
  EXPECT_EQ(ep->speech_status_capacity, 500);
  ASSERT_EQ(_internal_EpSetFloat_ep_EndSeconds(ep.get(), 20.0f), 0);
  EXPECT_EQ(ep->status_window, 1000);
  EXPECT_GE(ep->speech_status_capacity, 1000);
  ASSERT_EQ(_internal_EpSetFloat_ep_EndSeconds(ep.get(), 0.35f), 0);
  // Shortening the duration lowers the number of frames needed for the end but leaves the window
  // at 1000 entries, so the frame count and the window size must not be taken as equal.
  EXPECT_EQ(ep->nframes_needed_for_end, 17);
  EXPECT_EQ(ep->status_window, 1000);
  // The long window still finds the burst (ASan checks the shifts stay inside the buffer).
  EpNewUtterance(ep.get());
  std::vector<int16_t> signal = Burst(8000);
  EpResult r{};
  ASSERT_EQ(EpEndpointLinearSamples(ep.get(), signal.data(), static_cast<int>(signal.size()), &r), 1);
  EXPECT_EQ(r.start_found, 1);
}

// Sets values that differ from the defaults, reads them back, then checks that they reach the
// result. The start seconds were not changed, so that getter still gives 0.3.
TEST(EndpointerSetters, OtherSettersAndGetters) {
  EpPtr ep = MakeDefault(8000);
  EXPECT_EQ(_internal_EpSetFloat_ep_AdditionalStartSilence(ep.get(), 0.5f), 0);
  EXPECT_EQ(_internal_EpSetFloat_ep_AdditionalEndSilence(ep.get(), 0.25f), 0);
  EXPECT_EQ(_internal_EpSetInt_ep_ThresholdSnr(ep.get(), 20), 0);
  float f = 0;
  int i = 0;
  EXPECT_EQ(_internal_EpGetFloat_ep_AdditionalStartSilence(ep.get(), &f), 0);
  EXPECT_EQ(f, 0.5f);
  EXPECT_EQ(_internal_EpGetFloat_ep_AdditionalEndSilence(ep.get(), &f), 0);
  EXPECT_EQ(f, 0.25f);
  EXPECT_EQ(_internal_EpGetFloat_ep_StartSeconds(ep.get(), &f), 0);
  EXPECT_EQ(f, 0.3f);
  EXPECT_EQ(_internal_EpGetInt_ep_ThresholdSnr(ep.get(), &i), 0);
  EXPECT_EQ(i, 20);
  std::vector<int16_t> signal = Burst(8000);
  EpResult r{};
  ASSERT_EQ(EpEndpointLinearSamples(ep.get(), signal.data(), static_cast<int>(signal.size()), &r), 1);
  EXPECT_EQ(r.start_index, 8000);
  // The new margins in samples are 0.5 x 8000 = 4000 before the start and 0.25 x 8000 = 2000 after
  // the end. The start and end themselves do not move.
  EXPECT_EQ(r.safe_start_index, 4000);
  EXPECT_EQ(r.safe_end_index, 15921 + 2000);
}

// A refused value must give code 46, print one line and leave the old setting in force. NaN has
// its own case because comparing it with a limit is false either way, so a check written as "below
// 0 or above 100" would let it through.
TEST(EndpointerSetters, RefusesDurationsItCannotUse) {
  EpPtr ep = MakeDefault(8000);
  struct Case {
    // Setter under test; the four share one signature, which lets the table hold them as plain
    // function pointers.
    int (*set)(EpStruct *, float);
    float value;
    std::string line;
  };
  const Case cases[] = {
      {_internal_EpSetFloat_ep_StartSeconds, -0.5f,
       "NON-FATAL ERROR: _internal_EpSetFloat_ep_StartSeconds: ep.StartSeconds -0.500000 outside 0 to 100 seconds"},
      {_internal_EpSetFloat_ep_EndSeconds, 1.0e9f,
       "NON-FATAL ERROR: _internal_EpSetFloat_ep_EndSeconds: ep.EndSeconds 1000000000.000000 outside 0 to 100 seconds"},
      {_internal_EpSetFloat_ep_AdditionalStartSilence, NAN,
       "NON-FATAL ERROR: _internal_EpSetFloat_ep_AdditionalStartSilence: ep.AdditionalStartSilence nan outside 0 to "
       "100 seconds"},
      {_internal_EpSetFloat_ep_AdditionalEndSilence, -1.0f,
       "NON-FATAL ERROR: _internal_EpSetFloat_ep_AdditionalEndSilence: ep.AdditionalEndSilence -1.000000 outside 0 "
       "to 100 seconds"},
  };
  for (const Case &c : cases) {
    OutputCapture capture;
    EXPECT_EQ(c.set(ep.get(), c.value), 46);
    capture.Stop();
    // Comparing the whole list also proves that nothing else was printed for the refusal.
    EXPECT_EQ(capture.ErrLines(), std::vector<std::string>{c.line});
  }
  // The values derived from the settings are checked too: a setter that stored first and tested
  // afterwards would leave 15 or 17 changed even if it returned an error.
  EXPECT_EQ(ep->settings.start_seconds, 0.3f);
  EXPECT_EQ(ep->nfrs_needed_for_start, 15);
  EXPECT_EQ(ep->nframes_needed_for_end, 17);
  EXPECT_EQ(ep->settings.additional_end_silence, 0.3f);
}

// Passes a record with a wiped tag, and a null pointer, to the entry points. Failure is 0 for most
// of them, a null text for the print function and 33 for the setters and getters.
TEST(EndpointerObject, InvalidRecordsAreRefused) {
  EpPtr ep = MakeDefault(8000);
  // A member-by-member copy on the stack, not an object from the endpointer's own allocation.
  // EpFree has to reject it by its tag before releasing anything, because ep still owns the real
  // object and frees it when the test ends.
  EpStruct copy = *ep;
  std::memset(copy.tag, 0, sizeof copy.tag);
  OutputCapture capture;
  EXPECT_EQ(EpFree(&copy), 0);
  EXPECT_EQ(EpReset(&copy), 0);
  EXPECT_EQ(EpNewUtterance(&copy), 0);
  EXPECT_EQ(EpNewAudioChannel(&copy), 0);
  EXPECT_EQ(EpPrepareForBargeIn(&copy), 0);
  EXPECT_EQ(EpPrintConfiguration(&copy), nullptr);
  EXPECT_EQ(EpFree(nullptr), 0);
  EXPECT_EQ(_internal_EpSetFloat_ep_StartSeconds(&copy, 0.5f), 33);
  float f;
  EXPECT_EQ(_internal_EpGetFloat_ep_EndSeconds(&copy, &f), 33);
  capture.Stop();
  std::vector<std::string> lines = capture.ErrLines();
  // One name per refused call, in call order. EpFree appears twice, for the wiped copy and for the
  // null pointer.
  const char *names[] = {"EpFree", "EpReset", "EpNewUtterance", "EpNewAudioChannel", "EpPrepareForBargeIn",
                         "EpPrintConfiguration", "EpFree", "_internal_EpSetFloat_ep_StartSeconds",
                         "_internal_EpGetFloat_ep_EndSeconds"};
  ASSERT_EQ(lines.size(), std::size(names));
  for (std::size_t i = 0; i < lines.size(); i++) {
    // Only the start of the line is compared, up to the opening bracket, since what follows in the
    // brackets is not fixed by this test. rfind with position 0 matches at the beginning of the
    // line and nowhere else.
    EXPECT_EQ(lines[i].rfind(std::string("NON-FATAL ERROR: ") + names[i] + ": Invalid EP struct (", 0), 0u) << lines[i];
  }
}

// A null pointer is refused when samples are promised, and so is a negative count. A null pointer
// with a count of 0 is a valid empty packet: it returns 1 and prints nothing, which is why two
// lines are expected for three calls.
TEST(EndpointerObject, BadSampleArgumentsAreRefused) {
  EpPtr ep = MakeDefault(8000);
  EpResult r{};
  OutputCapture capture;
  EXPECT_EQ(EpEndpointLinearSamples(ep.get(), nullptr, 10, &r), 0);
  int16_t one = 0;
  EXPECT_EQ(EpEndpointLinearSamples(ep.get(), &one, -1, &r), 0);
  EXPECT_EQ(EpEndpointLinearSamples(ep.get(), nullptr, 0, &r), 1);
  capture.Stop();
  EXPECT_EQ(capture.ErrLines().size(), 2u);
  // Neither the refused calls nor the empty packet may advance the position in the utterance.
  EXPECT_EQ(ep->current_index, 0);
}

// Checks the values derived from the rate and the default settings. A frame is rate / 50 samples,
// and the transform size is the next power of two that holds it, so 441 samples share the size 512
// with 320.
TEST(EndpointerCreation, RatesAndDefaults) {
  {
    OutputCapture capture;
    EXPECT_EQ(EpInitializeWithSettings(EpSettings{}, 11025), nullptr);
    capture.Stop();
    EXPECT_EQ(capture.ErrLines(), std::vector<std::string>{"NON-FATAL ERROR: epNew: Illegal sampling rate! (11025)"});
  }
  struct Derived {
    // The history figures equal 0.6 seconds of samples, for example 0.6 x 22050 = 13230.
    int rate, frame, fft, history;
  };
  for (const Derived &d : {Derived{8000, 160, 256, 4800}, Derived{16000, 320, 512, 9600},
                           Derived{22050, 441, 512, 13230}}) {
    SCOPED_TRACE(d.rate);
    OutputCapture capture;
    EpPtr ep = MakeDefault(d.rate);
    capture.Stop();
    ASSERT_TRUE(ep);
    EXPECT_EQ(capture.err(), "");
    EXPECT_EQ(ep->samples_per_frame, d.frame);
    EXPECT_EQ(ep->fft_size, d.fft);
    // 0.3 x 50 gives 15 frames for the start, and 0.35 x 50 = 17.5 is cut to 17 for the end. The
    // status window takes the larger of the two.
    EXPECT_EQ(ep->nfrs_needed_for_start, 15);
    EXPECT_EQ(ep->nframes_needed_for_end, 17);
    EXPECT_EQ(ep->status_window, 17);
    EXPECT_EQ(ep->speech_status_capacity, 500);
    // 10 seconds x 50 frames / 10 gives 50 readings per set, and the full weight count is twice
    // that.
    EXPECT_EQ(ep->readings_per_set, 50);
    EXPECT_EQ(ep->full_weight_count, 100);
    EXPECT_EQ(ep->vote_score_needed, 30);
    EXPECT_EQ(ep->double_frame_buffer, nullptr);
    EXPECT_EQ(ep->frame_speech_prob, nullptr);
    // The history is made at its first use.
    EXPECT_EQ(ep->sample_buffer, nullptr);
    std::vector<int16_t> silence(800, 0);
    EpResult r{};
    EpEndpointLinearSamples(ep.get(), silence.data(), 800, &r);
    EXPECT_EQ(ep->sample_buffer_capacity, d.history);
    EXPECT_EQ(ep->sample_buffer_num, 800);
  }
}

// Each row changes one thing in the default settings and gives the exact output expected. An error
// goes with a null result, while a warning goes with a usable endpointer whose setting was capped.
// Limits are tested on both sides where that matters, such as 99 and 100 for the voice bin.
TEST(EndpointerCreation, RefusalsAndWarnings) {
  struct Case {
    const char *what;
    void (*change)(EpSettings &);
    int rate;
    bool created;
    // Expected error output in full; empty when the settings are accepted without remark.
    std::vector<std::string> lines;
  };
  // The frame rate limit comes from whole samples per frame: 8000 / 501 is cut to 15, below the 16
  // needed, while 8000 / 500 is exactly 16. That accepted rate still draws a warning, because 10 x
  // 500 / 10 = 500 readings exceed 255.
  const Case cases[] = {
      {"voice bin 100", [](EpSettings &s) { s.initial_voice_bin = 100; }, 8000, false,
       {"NON-FATAL ERROR: ep_initialize: ep->initial_voice_bin 100 out of bound 0 100"}},
      {"voice bin -1", [](EpSettings &s) { s.initial_voice_bin = -1; }, 8000, false,
       {"NON-FATAL ERROR: ep_initialize: ep->initial_voice_bin -1 out of bound 0 100"}},
      {"voice bin 99", [](EpSettings &s) { s.initial_voice_bin = 99; }, 8000, true, {}},
      {"noise period 60", [](EpSettings &s) { s.noise_period = 60; }, 8000, true,
       {"WARNING: ep_initialize: Bad readings_per_set (300 = 60.000000 * 50 / 10) - using 255!"}},
      {"noise period 0", [](EpSettings &s) { s.noise_period = 0; }, 8000, false,
       {"NON-FATAL ERROR: ep_initialize: ep.NoisePeriod 0 gives 0 readings per noise set, fewer than 1"}},
      {"frame rate 0", [](EpSettings &s) { s.frame_rate = 0; }, 8000, false,
       {"NON-FATAL ERROR: ep_initialize: ep.FrameRate 0 must be at least 1"}},
      {"frame rate -50", [](EpSettings &s) { s.frame_rate = -50; }, 8000, false,
       {"NON-FATAL ERROR: ep_initialize: ep.FrameRate -50 must be at least 1"}},
      {"frame rate 501", [](EpSettings &s) { s.frame_rate = 501; }, 8000, false,
       {"NON-FATAL ERROR: ep_initialize: ep.FrameRate 501 leaves 15 samples per frame at 8000 Hz, fewer than 16"}},
      {"frame rate 500", [](EpSettings &s) { s.frame_rate = 500; }, 8000, true,
       {"WARNING: ep_initialize: Bad readings_per_set (500 = 10.000000 * 500 / 10) - using 255!"}},
      {"dc offset 0", [](EpSettings &s) { s.dc_offset_num_samples = 0.0f; }, 8000, false,
       {"NON-FATAL ERROR: ep_initialize: ep.DcOffsetNumSamples 0.000000 must be a number of samples of at least 1"}},
      {"dc offset nan", [](EpSettings &s) { s.dc_offset_num_samples = NAN; }, 8000, false,
       {"NON-FATAL ERROR: ep_initialize: ep.DcOffsetNumSamples nan must be a number of samples of at least 1"}},
      {"votes upto 9", [](EpSettings &s) { s.voice_count_votes_upto = 9; }, 8000, false,
       {"NON-FATAL ERROR: ep_initialize: ep.VoiceCountVotesUpto 9 exceeds the 8 bands"}},
      {"votes upto 8", [](EpSettings &s) { s.voice_count_votes_upto = 8; }, 8000, true, {}},
      {"percentile 101", [](EpSettings &s) { s.percentile = 101; }, 8000, false,
       {"NON-FATAL ERROR: ep_initialize: ep.Percentile 101 outside 0 to 100"}},
      {"percentile -1", [](EpSettings &s) { s.percentile = -1; }, 8000, false,
       {"NON-FATAL ERROR: ep_initialize: ep.Percentile -1 outside 0 to 100"}},
      {"start seconds -1", [](EpSettings &s) { s.start_seconds = -1.0f; }, 8000, false,
       {"NON-FATAL ERROR: ep_initialize: ep.StartSeconds -1.000000 outside 0 to 100 seconds"}},
      {"end seconds inf", [](EpSettings &s) { s.end_seconds = INFINITY; }, 16000, false,
       {"NON-FATAL ERROR: ep_initialize: ep.EndSeconds inf outside 0 to 100 seconds"}},
      {"prompt ratio nan", [](EpSettings &s) { s.barge_in_prompt_adjustment_ratio = NAN; }, 8000, false,
       {"NON-FATAL ERROR: ep_initialize: ep.BargeInPromptAdjustmentRatio nan must be a finite number"}},
      {"prompt ratio inf", [](EpSettings &s) { s.barge_in_prompt_adjustment_ratio = -INFINITY; }, 8000, false,
       {"NON-FATAL ERROR: ep_initialize: ep.BargeInPromptAdjustmentRatio -inf must be a finite number"}},
      {"silences 0", [](EpSettings &s) { s.additional_start_silence = 0.0f; s.start_seconds = 0.0f; }, 8000, true, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EpSettings s;
    c.change(s);
    OutputCapture capture;
    // Calls the initializer directly instead of Make, so that the null result and the return value
    // of EpFree can be checked. The utterance then has to be started by hand.
    EpStruct *ep = EpInitializeWithSettings(s, c.rate);
    capture.Stop();
    EXPECT_EQ(ep != nullptr, c.created);
    EXPECT_EQ(capture.ErrLines(), c.lines);
    if (ep) {
      // Every accepted setting must survive a burst.
      EpNewUtterance(ep);
      std::vector<int16_t> signal = Burst(c.rate);
      EpResult r{};
      OutputCapture quiet;
      // Either status passes here. Unusual durations can place the end before the start, which
      // gives 0 with a warning, and this test asks only that the run completes.
      EXPECT_GE(EpEndpointLinearSamples(ep, signal.data(), static_cast<int>(signal.size()), &r), 0);
      quiet.Stop();
      EXPECT_EQ(EpFree(ep), 1);
    }
  }
}

// Signed overflow is undefined in C++, and negating INT_MIN or adding to INT_MAX causes it, so the
// rows put such values into sums and comparisons. The expected start shows that the result has the
// right sense and did not wrap round.
TEST(EndpointerCreation, ExtremeIntegerSettingsStayWithinRange) {
  // Thresholds, floors and weights at the ends of the int range must not overflow (the sanitizer
  // build halts on signed overflow) and must act as thresholds that cannot be passed or weights
  // that always suffice.
  struct Case {
    const char *what;
    void (*change)(EpSettings &);
    // Whether the endpointer is prepared for barge-in before the burst is fed; the barge-in
    // settings are tested in that mode.
    bool barge_in;
    bool start;
  };
  const Case cases[] = {
      {"voice threshold", [](EpSettings &s) { s.voice_threshold = INT_MIN; }, false, false},
      {"spectral match", [](EpSettings &s) { s.spectral_match_threshold = INT_MIN; }, false, false},
      {"barge-in snr", [](EpSettings &s) { s.threshold_snr = INT_MAX; }, true, false},
      {"barge-in weights", [](EpSettings &s) {
         s.barge_in_low_freq_weight = INT_MAX;
         s.barge_in_high_freq_weight = INT_MAX;
       }, true, true},
      {"barge-in floor", [](EpSettings &s) { s.barge_in_initial_noise_floor = INT_MAX; }, true, false},
      {"barge-in floor low", [](EpSettings &s) { s.barge_in_initial_noise_floor = INT_MIN; }, true, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EpSettings s;
    c.change(s);
    EpPtr ep = Make(s, 8000);
    ASSERT_TRUE(ep);
    // Prepares for barge-in, changes the audio channel, then prepares again. The channel change
    // does arithmetic on the extreme floors, and the second call makes barge-in the last state set
    // before the burst arrives.
    if (c.barge_in) {
      ASSERT_EQ(EpPrepareForBargeIn(ep.get()), 1);
      // Blends the barge-in floors with 20.
      OutputCapture capture;
      ASSERT_EQ(EpNewAudioChannel(ep.get()), 1);
      capture.Stop();
      ASSERT_EQ(EpPrepareForBargeIn(ep.get()), 1);
    }
    std::vector<int16_t> signal = Burst(8000);
    EpResult r{};
    ASSERT_EQ(EpEndpointLinearSamples(ep.get(), signal.data(), static_cast<int>(signal.size()), &r), 1);
    EXPECT_EQ(r.start_found, c.start ? 1 : 0);
  }
}

// 60 x 50 / 10 = 300 readings are cut to 255. The full weight count must be taken from the capped
// value, 2 x 255 = 510, and not from 300, which would give 600.
TEST(EndpointerCreation, ReadingsPerSetCappedAt255) {
  EpSettings s;
  s.noise_period = 60;
  OutputCapture capture;
  EpPtr ep = Make(s, 8000);
  capture.Stop();
  ASSERT_TRUE(ep);
  EXPECT_EQ(ep->readings_per_set, 255);
  EXPECT_EQ(ep->full_weight_count, 510);
}

// The order of the 37 lines, the quotes around ep.SamplingRate and the different number formats
// (0.3, 0.150, 0.000000) are all part of the expected text. Other print tests pick lines by their
// zero-based position here, so a new line in the middle shifts their indices.
const char kDefaultPrint8000[] =
    "ep.AdditionalEndSilence = 0.3\n"
    "ep.AdditionalStartSilence = 0.3\n"
    "ep.DcOffsetNumSamples = 65536\n"
    "ep.EndSeconds = 0.35\n"
    "ep.EnergyPreemphasis = 0.95\n"
    "ep.FrameRate = 50\n"
    "ep.NoisePeriod = 10\n"
    "ep.Percentile = 20\n"
    "\"ep.SamplingRate\" = 8000\n"
    "ep.StartSeconds = 0.3\n"
    "ep.ThresholdSnr = 10\n"
    "ep.BargeInInitialNoiseFloor = 50\n"
    "ep.BargeInMinNoiseFloor = 10\n"
    "ep.BargeInLowFreqWeight = 7\n"
    "ep.BargeInHighFreqWeight = 3\n"
    "ep.BargeInDivideNum = 4\n"
    "ep.BargeInMinVoteScore = 25\n"
    "ep.BargeInPromptAdjustmentRatio = 0.000000\n"
    "ep.BargeInPromptReturnPathDB = -15\n"
    "ep.DontAveragePercentile = 0\n"
    "ep.Verbosity = 0\n"
    "ep.UsePercentage = 1\n"
    "ep.StartPercentage = 0.150\n"
    "ep.EndPercentage = 1.000\n"
    "ep.UseVoiceHistogram = 1\n"
    "ep.VoiceThreshold = 5\n"
    "ep.InSpeechVoiceThreshold = 9\n"
    "ep.VoicePercentile = 50\n"
    "ep.VoiceVotesRequired = 3\n"
    "ep.VoiceCountVotesUpto = 3\n"
    "ep.VoiceHistogramFilterCoeff = 1.000\n"
    "ep.SpectralMatchThreshold = 90\n"
    "ep.InitialVoiceBin = 30\n"
    "ep.InitialVoiceCount = 15.000000\n"
    "ep.StricterUntilNumUtt = 0\n"
    "ep.MinProbPassed = 1.000000\n"
    "ep.AdditionalStartPercentage = 0.300000\n";

// The first text is compared before the second print, because printing again reuses the
// endpointer's message buffer.
TEST(EndpointerPrint, DefaultsAgainstGoldenText) {
  EpPtr ep = MakeDefault(8000);
  const char *text = EpPrintConfiguration(ep.get());
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::string(text), kDefaultPrint8000);
  // Printing again starts from an empty buffer.
  EXPECT_EQ(std::string(EpPrintConfiguration(ep.get())), kDefaultPrint8000);
}

// Picks values that show the format of individual lines: 1000.5 keeps its fraction where 65536 has
// none, and 0.1234 is cut to three decimals. The end seconds are changed after creation, so the
// print has to reflect the current value and not the one given at creation.
TEST(EndpointerPrint, ChangedSettingsAndRunTimeValues) {
  EpSettings s;
  s.dc_offset_num_samples = 1000.5f;
  s.barge_in_prompt_adjustment_ratio = 0.25f;
  s.start_percentage = 0.1234f;
  s.voice_histogram_filter_coeff = 0.9995f;
  s.min_prob_passed = 0.8333333f;
  s.verbosity = 2;
  s.min_pitch_period = 30;  // not printed
  EpPtr ep = Make(s, 16000);
  ASSERT_EQ(_internal_EpSetFloat_ep_EndSeconds(ep.get(), 1.5f), 0);
  std::string text = EpPrintConfiguration(ep.get());
  std::vector<std::string> lines = mivra_test::SplitLines(text);
  ASSERT_EQ(lines.size(), 37u);
  EXPECT_EQ(lines[2], "ep.DcOffsetNumSamples = 1000.5");
  EXPECT_EQ(lines[3], "ep.EndSeconds = 1.5");
  EXPECT_EQ(lines[8], "\"ep.SamplingRate\" = 16000");
  EXPECT_EQ(lines[17], "ep.BargeInPromptAdjustmentRatio = 0.250000");
  EXPECT_EQ(lines[20], "ep.Verbosity = 2");
  EXPECT_EQ(lines[22], "ep.StartPercentage = 0.123");
  // 0.9995 in single precision lies just below 0.9995.
  EXPECT_EQ(lines[30], "ep.VoiceHistogramFilterCoeff = 0.999");
  EXPECT_EQ(lines[35], "ep.MinProbPassed = 0.833333");
  EXPECT_EQ(text.find("Pitch"), std::string::npos);
}

// Each of these values prints with 31 digits before the point, enough to push the text past 1024
// bytes. The buffer then doubles to 2048, and checking the first and last lines shows that the
// text written before the growth survived it.
TEST(EndpointerPrint, LongValuesGrowTheMessageBuffer) {
  EpSettings s;
  s.initial_voice_count = 1.0e30f;
  s.min_prob_passed = 1.0e30f;
  s.additional_start_percentage = 1.0e30f;
  EpPtr ep = Make(s, 8000);
  ASSERT_EQ(ep->message_buffer_size, 1024);
  std::string text = EpPrintConfiguration(ep.get());
  EXPECT_GT(text.size(), 1024u);
  EXPECT_EQ(ep->message_buffer_size, 2048);
  std::vector<std::string> lines = mivra_test::SplitLines(text);
  ASSERT_EQ(lines.size(), 37u);
  EXPECT_EQ(lines[0], "ep.AdditionalEndSilence = 0.3");
  EXPECT_EQ(lines[36], "ep.AdditionalStartPercentage = 1000000015047466219876688855040.000000");
}

// Under a German locale the printf family writes a decimal comma, which would turn 0.3 into 0,3
// and break the golden text. Both the configuration text and the warning with its 60.000000 are
// produced while that locale is set.
TEST(EndpointerPrint, NumbersDoNotFollowTheProcessLocale) {
  if (!std::setlocale(LC_ALL, "de_DE.utf8")) GTEST_SKIP() << "no German locale";
  EpPtr ep = MakeDefault(8000);
  std::string text = EpPrintConfiguration(ep.get());
  EpSettings s;
  s.noise_period = 60;
  OutputCapture capture;
  EpPtr warned = Make(s, 8000);
  capture.Stop();
  // The locale belongs to the whole process, so it is put back before the comparisons. No ASSERT
  // stands between setting and restoring it, since an early return would leave the later tests in
  // the German locale.
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(text, kDefaultPrint8000);
  EXPECT_EQ(capture.ErrLines(),
            std::vector<std::string>{"WARNING: ep_initialize: Bad readings_per_set (300 = 60.000000 * 50 / 10) - using 255!"});
}

// Checks the verbose output on both streams. The first ten lines describe the first frame, which
// is silent, so its 17 window entries are zero.
TEST(EndpointerVerbose, DiagnosticLinesOfThePercentageMethod) {
  EpSettings s;
  s.verbosity = 1;
  EpPtr ep = Make(s, 8000);
  std::vector<int16_t> signal = Burst(8000);
  EpResult r{};
  OutputCapture capture;
  ASSERT_EQ(EpEndpointLinearSamples(ep.get(), signal.data(), static_cast<int>(signal.size()), &r), 1);
  capture.Stop();
  EXPECT_EQ(r.start_index, 8000);
  std::vector<std::string> out = capture.OutLines();
  // Per frame: eight band lines, the votes, then the status window.
  ASSERT_GE(out.size(), 10u);
  EXPECT_EQ(out[0], "Band 0   0  20");
  EXPECT_EQ(out[7], "Band 7   0  20");
  EXPECT_EQ(out[8], "votes   0");
  std::string window;
  for (int i = 0; i < 17; i++) window += "0.00 ";
  EXPECT_EQ(out[9], window);
  // Looks for a complete line anywhere in the output; the order of the lines found this way is not
  // checked.
  auto has = [](const std::vector<std::string> &lines, const std::string &line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  EXPECT_TRUE(has(out, "ep->sampling_rate 8000 ep->start_seconds 0.300000 result->start_index 8000 "
                       "ep->current_index 8479 ep->additional_start_silence 0.300000"));
  std::vector<std::string> err = capture.ErrLines();
  // The offset is the 12 window entries before the first speech frame, 12 x 160 = 1920 samples.
  // The start follows as 8479 + 1 - 2400 + 1920 = 8000. The end has offset 0, as its 17 newest
  // entries are silent from the first one on.
  EXPECT_TRUE(has(err, "INFO: ep_detect_start_percentage: start found offset 1920"));
  EXPECT_TRUE(has(err, "INFO: ep_detect_end_percentage: end found offset 0"));
  // Entry 14 is counted in the full 17-entry window, so it is 12 in the 15 newest. The sum of 3
  // speech frames passes the 0.15 x 15 = 2.25 required.
  EXPECT_TRUE(has(err, "INFO: ep_detect_start_percentage: current_index 8479 first_speech_frame 14 sum_sp_fr "
                       "3.000000 ep->start_per 0.150000 ep->nfrs_needed_for_start 15"));
}

TEST(EndpointerVerbose, DiagnosticLinesOfTheConsecutiveMethod) {
  EpSettings s;
  s.verbosity = 1;
  s.use_percentage = 0;
  EpPtr ep = Make(s, 8000);
  std::vector<int16_t> signal = Burst(8000);
  EpResult r{};
  OutputCapture capture;
  // 8320 samples are 52 frames, 50 silent and 2 of noise, so the last line printed must show a run
  // of 2 ending at index 8319.
  ASSERT_EQ(EpEndpointLinearSamples(ep.get(), signal.data(), 8320, &r), 1);
  capture.Stop();
  std::vector<std::string> out = capture.OutLines();
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back(), "ep->cons_high_frames 2 low_frames 0 current_index 8319");
}

// Bursts of n noise frames between silences, for the consecutive-frame method.
std::vector<int16_t> FrameBursts(const std::vector<std::pair<int, int>> &frames, int frame = 160) {
  std::vector<ep_test::Piece> pieces;
  // Lengths are whole frames, so a frame is entirely noise or entirely silence and the expected
  // frame numbers can be counted exactly. The default of 160 samples fits 8000 Hz.
  for (auto [count, amplitude] : frames) pieces.push_back({count * frame, amplitude});
  return MakeSignal(pieces);
}

// The run of speech frames has to exceed 15, not just reach it. With 16 frames the start is 10560
// - 2400 = 8160, one frame after the true beginning of the burst, because this method counts back
// a fixed window and does not look for the first speech frame.
TEST(EndpointerConsecutive, ThresholdAt15And16Frames) {
  EpSettings s;
  s.use_percentage = 0;
  struct Case {
    int speech_frames;
    bool start;
  };
  for (const Case &c : {Case{15, false}, Case{16, true}}) {
    SCOPED_TRACE(c.speech_frames);
    EpPtr ep = Make(s, 8000);
    std::vector<int16_t> signal = FrameBursts({{50, 0}, {c.speech_frames, 10000}, {60, 0}});
    EpResult r{};
    ASSERT_EQ(EpEndpointLinearSamples(ep.get(), signal.data(), static_cast<int>(signal.size()), &r), 1);
    EXPECT_EQ(r.start_found, c.start ? 1 : 0);
    if (c.start) {
      // Declared by the 16th speech frame (frame 65); no offset in this method.
      EXPECT_EQ(r.start_index, 66 * 160 - 2400);
      EXPECT_EQ(r.safe_start_index, 66 * 160 - 4800);
      // 18 silent frames (17.4999997 needed) end it: frames 66 to 83.
      EXPECT_EQ(r.end_found, 1);
      EXPECT_EQ(r.end_index, 84 * 160 - 2799);
    } else {
      // A burst that is too short leaves the endpointer waiting, and no samples are handed out
      // even though the following silence is long enough for an end.
      EXPECT_EQ(r.main_count, 0);
      EXPECT_EQ(ep->state, EP_WAITING_FOR_START);
    }
  }
}

// The run of speech frames is reduced by a silent frame instead of being reset. After 12 frames,
// 12 - 5 = 7 remain and 9 more reach 16; after 5 frames none remain and 16 more are needed. Both
// add up to frame 71, so both starts are at 72 x 160 - 2400 = 9120.
TEST(EndpointerConsecutive, ASilentFrameCostsFiveFrames) {
  EpSettings s;
  s.use_percentage = 0;
  struct Case {
    int before, gap;
    int start_frame;  // frame whose completion declares the start
  };
  // 12 speech frames, one silent frame, then speech: 7 are left, so 9 more are needed. A run of 5
  // or fewer is wiped out by a silent frame.
  for (const Case &c : {Case{12, 1, 50 + 12 + 1 + 9 - 1}, Case{5, 1, 50 + 5 + 1 + 16 - 1}}) {
    SCOPED_TRACE(c.before);
    EpPtr ep = Make(s, 8000);
    std::vector<int16_t> signal = FrameBursts({{50, 0}, {c.before, 10000}, {c.gap, 0}, {30, 10000}, {40, 0}});
    EpResult r{};
    ASSERT_EQ(EpEndpointLinearSamples(ep.get(), signal.data(), static_cast<int>(signal.size()), &r), 1);
    ASSERT_EQ(r.start_found, 1);
    EXPECT_EQ(r.start_index, (c.start_frame + 1) * 160 - 2400);
  }
}

// The 1600 samples are shorter than the 2400 of the start window, so counting the window back from
// one of these frames leads to before the first sample. Both indices must stop at 0, or
// main_samples would point before the caller's buffer.
TEST(EndpointerPercentage, StartInTheFirstFramesIsNotNegative) {
  EpSettings s;
  s.start_percentage = 0.0f;  // any frame declares a start, even without speech
  EpPtr ep = Make(s, 8000);
  std::vector<int16_t> signal(1600, 0);
  EpResult r{};
  ASSERT_EQ(EpEndpointLinearSamples(ep.get(), signal.data(), 1600, &r), 1);
  EXPECT_EQ(r.start_found, 1);
  EXPECT_EQ(r.start_index, 0);
  EXPECT_EQ(r.safe_start_index, 0);
  EXPECT_EQ(r.main_samples, signal.data());
  // Ten silent frames are fewer than the 17 needed for an end, so the packet is kept in full.
  EXPECT_EQ(r.main_count, 1600);
}

// A stricter share delays the decision but must not move the start. Five frames put the first
// speech frame at entry 10, and 55 x 160 - 2400 + 1600 = 8000; three frames put it at entry 12,
// and 53 x 160 - 2400 + 1920 = 8000.
TEST(EndpointerPercentage, StricterStartForTheFirstUtterances) {
  EpSettings s;
  s.stricter_until_num_utt = 2;
  EpPtr ep = Make(s, 8000);  // utterance 1 of 2: share 0.15 + 0.5 x 0.3 = 0.3, 4.5 of 15 frames
  std::vector<int16_t> signal = Burst(8000);
  EpResult r{};
  ASSERT_EQ(EpEndpointLinearSamples(ep.get(), signal.data(), static_cast<int>(signal.size()), &r), 1);
  // Five speech frames declare it at frame 54; the first speech frame is 10 entries into the 15.
  EXPECT_EQ(r.start_index, 8000);
  EXPECT_EQ(ep->num_utt_processed, 1);
  // From the second utterance on the share is the plain 0.15 again.
  EpNewUtterance(ep.get());
  ASSERT_EQ(EpEndpointLinearSamples(ep.get(), signal.data(), static_cast<int>(signal.size()), &r), 1);
  EXPECT_EQ(r.start_index, 8000);
}

// A packet of 8000 samples exceeds the 4800 the history can hold, so only its newest 4800 are
// kept, from sample 3200 on. The next packet then declares a start whose margin reaches back
// further than that.
TEST(EndpointerHistory, PacketLongerThanTheHistoryReplacesIt) {
  EpPtr ep = MakeDefault(8000);
  std::vector<int16_t> signal = Burst(8000);
  EpResult r{};
  // 8000 samples of silence (with a marker pattern so that the history content shows).
  std::vector<int16_t> first(8000);
  // Values from -3 to 3 are too quiet to count as speech, and the period of 7 makes a history
  // shifted by a few samples show up in the comparison.
  for (int i = 0; i < 8000; i++) first[i] = static_cast<int16_t>(i % 7 - 3);
  ASSERT_EQ(EpEndpointLinearSamples(ep.get(), first.data(), 8000, &r), 1);
  EXPECT_EQ(r.main_count, 0);
  EXPECT_EQ(ep->sample_buffer_num, 4800);
  EXPECT_EQ(std::vector<int16_t>(ep->sample_buffer, ep->sample_buffer + 4800),
            std::vector<int16_t>(first.begin() + 3200, first.end()));
  // Asking for more than the history holds (the start margin is now a whole second) gives all of
  // it, with a warning.
  ASSERT_EQ(_internal_EpSetFloat_ep_AdditionalStartSilence(ep.get(), 1.0f), 0);
  OutputCapture capture;
  ASSERT_EQ(EpEndpointLinearSamples(ep.get(), signal.data() + 8000, 800, &r), 1);
  capture.Stop();
  EXPECT_EQ(capture.ErrLines(),
            std::vector<std::string>{"WARNING: ep_set_result_backup_buffer: rel_start = -8000, but "
                                     "ep->sample_buffer_num = 4800"});
  EXPECT_EQ(r.start_index, 8000);
  EXPECT_EQ(r.safe_start_index, 0);
  EXPECT_EQ(r.backup_count, 4800);
  EXPECT_EQ(std::vector<int16_t>(r.backup_samples, r.backup_samples + 4800),
            std::vector<int16_t>(first.begin() + 3200, first.end()));
  EXPECT_EQ(r.main_count, 800);
}

// Covers the two ways of adding a short packet: 3000 + 1000 samples fit and are appended, while
// another 2000 would make 6000, so the oldest 1200 are dropped to stay at 4800.
TEST(EndpointerHistory, ShortPacketsAppendThenDropTheOldest) {
  EpPtr ep = MakeDefault(8000);
  std::vector<int16_t> samples(3000);
  for (int i = 0; i < 3000; i++) samples[i] = static_cast<int16_t>(i % 100);
  EpResult r{};
  EpEndpointLinearSamples(ep.get(), samples.data(), 3000, &r);
  EXPECT_EQ(ep->sample_buffer_num, 3000);
  EpEndpointLinearSamples(ep.get(), samples.data(), 1000, &r);
  EXPECT_EQ(ep->sample_buffer_num, 4000);
  EpEndpointLinearSamples(ep.get(), samples.data() + 1000, 2000, &r);
  ASSERT_EQ(ep->sample_buffer_num, 4800);
  // Newest 2800 of the 4000 before, then the whole packet.
  std::vector<int16_t> before(samples.begin(), samples.end());
  before.insert(before.end(), samples.begin(), samples.begin() + 1000);  // 4000 samples
  std::vector<int16_t> want(before.end() - 2800, before.end());
  // 2800 old samples followed by the 2000 new ones fill the history exactly, oldest first.
  want.insert(want.end(), samples.begin() + 1000, samples.end());
  EXPECT_EQ(std::vector<int16_t>(ep->sample_buffer, ep->sample_buffer + 4800), want);
}

// Status 0 does not mean an empty result here: the indices are still filled in, but the safe end
// of 3680 lies before the safe start of 5600, so no samples are handed out and a warning is
// printed. Callers have to check the status before taking the indices as a range.
TEST(EndpointerHistory, EndBeforeStartIsReportedWithoutSamples) {
  // A one-second start window (50 entries) with no end window: the end is declared by the frame
  // after the start, with an offset of 51 entries back, before the safe start.
  EpSettings s;
  s.start_seconds = 1.0f;
  s.end_seconds = 0.0f;
  EpPtr ep = Make(s, 8000);
  std::vector<int16_t> signal = Burst(8000);
  EpResult r{};
  OutputCapture capture;
  // The status is stored and checked after the capture has stopped, so a failure message would not
  // end up in the captured output.
  int status = EpEndpointLinearSamples(ep.get(), signal.data(), static_cast<int>(signal.size()), &r);
  capture.Stop();
  EXPECT_EQ(status, 0);
  // 8 of 50 frames (7.5 needed) declare the start at frame 57.
  EXPECT_EQ(r.start_index, 8000);
  EXPECT_EQ(r.safe_start_index, 5600);
  // Frame 58: (-1 + 0 - 50) x 160 + 59 x 160 = 1280.
  EXPECT_EQ(r.end_found, 1);
  EXPECT_EQ(r.end_index, 1280);
  EXPECT_EQ(r.safe_end_index, 3680);
  EXPECT_EQ(r.main_count, 0);
  EXPECT_EQ(r.main_samples, nullptr);
  EXPECT_EQ(r.backup_count, 0);
  EXPECT_EQ(capture.ErrLines(),
            std::vector<std::string>{"WARNING: ep_process_samples: end (3680) seems to have happened before start (5600)"});
}

}  // namespace
