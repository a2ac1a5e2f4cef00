// The record-based front end and the feature classes, given the same data files and settings,
// compute the same cepstra.

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "asdf_fixture.h"
#include "front-end/front_end.h"
#include "support/config_ptr.h"
#include "utilities/config.h"

namespace asdf_test {
namespace {

// Two front ends are given the same window, filterbank, transform and samples, and their cepstra
// are compared frame by frame. The noise made here is reproducible within one standard library;
// another may map the generator's output to different values, but both sides still receive the
// same vector. Each case writes the shared data files, configures the record from a control text
// and the feature classes from named parameters, and feeds both before reading. A setting changed
// on one side must be changed on the other, or the comparison loses its meaning.
std::vector<short> seeded_noise(int n, unsigned seed) {
  std::mt19937 generator(seed);
  std::uniform_int_distribution<int> uniform(-6000, 6000);
  std::vector<short> out;
  // A slow offset as well, so that both DC removals matter.
  for (int i = 0; i < n; ++i) out.push_back(static_cast<short>(uniform(generator) + 500 + i / 10));
  return out;
}

TEST_F(AsdfTest, CepstraEqualThoseOfTheFeatureClasses) {
  struct Case {
    int fft;
    int advance;
    int rate;
    int channels;
    int cepstra;
    bool rasta;
  };
  // The first two cases both use a 32 ms window and a 10 ms advance: 256 and 80 samples at 8000
  // Hz, 512 and 160 at 16000 Hz. The third repeats the first with RASTA filtering on.
  for (const Case &c : {Case{256, 80, 8000, 20, 12, false}, Case{512, 160, 16000, 24, 12, false},
                        Case{256, 80, 8000, 20, 12, true}}) {
    SCOPED_TRACE(c.fft);
    // Cases one and three share the size 256, so the added r keeps their file names apart.
    const std::string tag = std::to_string(c.fft) + (c.rasta ? "r" : "");
    const std::string window = dir_.Write("hamming" + tag + ".txt", mivra_test::VectorFileText(hamming(c.fft)));
    // The filterbank is built for half the FFT size, 128 for an FFT of 256.
    const std::string filterbank = dir_.Write(
        "mel" + tag + ".txt", mivra_test::OffsetVectorsFileText(mel_filterbank(c.channels, c.fft / 2, c.rate)));
    const std::string transform =
        dir_.Write("dct" + tag + ".txt", mivra_test::VectorOfVectorsFileText(dct(c.cepstra, c.channels)));

    // The window is as long as the FFT, so frames need no zero padding. The same values appear in
    // the settings below in another spelling, such as 1 and 0 here for TRUE and FALSE there.
    ASDF *record = load("sampling_rate int " + std::to_string(c.rate) + "\nfft_size int " + std::to_string(c.fft) +
                            "\nframe_advance_num_samples int " + std::to_string(c.advance) + "\nwindow_size int " +
                            std::to_string(c.fft) +
                            "\npreemphasis float -0.97\npreemphasis_delay int 1\nrasta_filt int " +
                            (c.rasta ? "1" : "0") + "\nrasta_time_constant float 0.94\nwindow_filename string " +
                            window + "\nfilterbank_energy_integration_filename string " + filterbank +
                            "\nmel_cepstra_cosine_transform_filename string " + transform + "\n",
                        true, "fe" + tag + ".ctl");
    ASSERT_NE(record, nullptr);
    add_structures(record);

    mivra_test::ConfigPtr config(AllocConfigInternal());
    const std::vector<std::pair<std::string, std::string>> settings = {
        {"mp.Version", "2"},
        {"rec.SamplingRate", std::to_string(c.rate)},
        {"fe.WindowFilename", window},
        {"fe.FftSize", std::to_string(c.fft)},
        {"fe.WindowSize", std::to_string(c.fft)},
        {"fe.FrameAdvanceNumSamples", std::to_string(c.advance)},
        {"fe.Preemphasis", "-0.97"},
        {"fe.FilterbankEnergyIntegrationFilename", filterbank},
        {"fe.MelCepstraCosineTransformFilename", transform},
        {"fe.RastaFilt", c.rasta ? "TRUE" : "FALSE"},
        {"fe.RastaTimeConstant", "0.94"},
        {"fe.RastaAcrossSentences", "FALSE"},
        {"fe.DeltaCepstrumFrameDifference", "2"},
        {"fe.DeltaDeltaCepstrumFrameDifference", "2"},
    };
    for (const auto &[name, value] : settings) {
      // Zero means the parameter was accepted; stopping here names the one that was refused.
      ASSERT_EQ(AddParameterToConfiguration(config.get(), name.c_str(), value.c_str(), "test", 0), 0) << name;
    }
    disable_info_messages();
    // Being declared after the configuration, the front end is destroyed before it when the case
    // ends.
    std::unique_ptr<FrontEnd> front_end(FrontEnd::create(config.get(), &pool_, "fe.ctl"));
    ASSERT_NE(front_end, nullptr);
    const int cepstrum = front_end->get_feature_index("frame_cepstrum", 1, 0);
    enable_info_messages();
    ASSERT_GE(cepstrum, 0);
    // The inner loop below reads this many values from both sides, so the length is settled first.
    ASSERT_EQ(front_end->length(cepstrum), c.cepstra);

    const int frames = 40;
    // This is just enough for 40 frames: with 256 and 80, 3376 samples, the last frame starting at
    // 3120. The largest case has 6752 samples, whose drift peaks at 675, so values stay below 7200
    // and fit a short.
    const std::vector<short> samples = seeded_noise(c.fft + c.advance * (frames - 1), 1234);
    queue(record, samples);
    ASSERT_EQ(front_end->add_samples(static_cast<int>(samples.size()), samples.data()), 1);
    disable_info_messages();
    // Frames are read in ascending order, since the RASTA filter makes a frame depend on those
    // before it.
    for (int t = 0; t < frames; ++t) {
      const F_VECTOR *ours = read(record, "frame_cepstrum", t);
      const float *theirs = front_end->get_frame(cepstrum, t);
      ASSERT_NE(ours, nullptr) << t;
      ASSERT_NE(theirs, nullptr) << t;
      for (int k = 0; k < c.cepstra; ++k) ASSERT_NEAR(ours->values[k], theirs[k], 1e-4) << t << " " << k;
    }
    enable_info_messages();
    // Frame 40 would need one more advance of samples than was queued, so the record must answer
    // null and not a partial frame.
    EXPECT_EQ(read(record, "frame_cepstrum", frames), nullptr);
  }
}

}  // namespace
}  // namespace asdf_test
