// The repository's front-end data files: a few values against the formulas they were made from,
// and the whole chain from samples to the single feature over them at 8 and 16 kHz.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>

#include "front-end/dsp/float_vectors.h"
#include "front-end/features/front_end.h"
#include "front-end/features/front_end_factory.h"
#include "support/config_ptr.h"
#include "support/front_end_data.h"
#include "utilities/config.h"
#include "utilities/messages.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
const std::string kData = std::string(MIVRA_TEST_DATA_DIR) + "/front-end/";

// mel() and hz() are inverses of each other, so corners can be spaced evenly in mel and brought
// back to hertz. For example, mel(1000) is about 1000 and hz(0) is exactly 0.
double mel(double hz) { return 2595.0 * std::log10(1.0 + hz / 700.0); }
double hz(double m) { return 700.0 * (std::pow(10.0, m / 2595.0) - 1.0); }

using Rate = mivra_test::FrontEndDataSet;

TEST(FrontEndDataSet, FilesHoldTheirFormulas) {
  for (const Rate &r : mivra_test::kFrontEndDataSets) {
    const std::string dir = kData + r.dir;
    std::unique_ptr<FVector> window(FVector::read((dir + "/window.txt").c_str()));
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->Count(), r.fft);
    for (int i : {0, 1, r.fft / 3, r.fft / 2, r.fft - 1}) {
      // Dividing by fft - 1 makes the window symmetric: the first and the last value are both 0.54
      // - 0.46 = 0.08.
      EXPECT_FLOAT_EQ((*window)[i], static_cast<float>(0.54 - 0.46 * std::cos(2 * kPi * i / (r.fft - 1)))) << i;
    }

    std::unique_ptr<VectorOfOffsetFVector> bank(VectorOfOffsetFVector::read((dir + "/filterbank.txt").c_str()));
    ASSERT_NE(bank, nullptr);
    ASSERT_EQ(bank->Count(), r.channels);
    const double top = mel(r.rate / 2.0);
    for (int m : {1, r.channels / 2, r.channels}) {
      const OffsetFVector &channel = (*bank)[m - 1];
      // Channel m rises from corner m - 1 to corner m, with channels + 1 equal mel steps up to
      // half the sampling rate. Channel 1 therefore starts at 0 Hz, and its first bin is 0 + 1 =
      // 1.
      const double low = hz((m - 1) * top / (r.channels + 1)), centre = hz(m * top / (r.channels + 1));
      // The first bin above the lower corner, on the rising side.
      const int first = static_cast<int>(std::floor(low * r.fft / r.rate)) + 1;
      EXPECT_EQ(channel.offset, first) << m;
      const double f = static_cast<double>(first) * r.rate / r.fft;
      // The expected weight is taken from the rising line, which holds as long as the first bin is
      // not past the centre.
      EXPECT_FLOAT_EQ(channel[0], static_cast<float>((f - low) / (centre - low))) << m;
      EXPECT_LE(channel.offset + channel.Count(), r.fft / 2);
    }

    std::unique_ptr<VectorOfFVector> transform(VectorOfFVector::read((dir + "/transform.txt").c_str()));
    ASSERT_NE(transform, nullptr);
    ASSERT_EQ(transform->Count(), 12);
    for (int row : {0, 5, 11}) {
      ASSERT_EQ((*transform)[row].Count(), r.channels);
      for (int j : {0, 7, r.channels - 1}) {
        // The row number is raised by one, so row 0 is already the first cosine and the file has
        // no constant row.
        EXPECT_FLOAT_EQ((*transform)[row][j],
                        static_cast<float>(std::sqrt(2.0 / r.channels) * std::cos(kPi * (row + 1) * (j + 0.5) / r.channels)));
      }
    }
  }
}

TEST(FrontEndDataSet, SamplesBecomeSingleFeaturesAtBothRates) {
  for (const Rate &r : mivra_test::kFrontEndDataSets) {
    // Declared before the pool and the front end, so that it is destroyed after both.
    mivra_test::ConfigPtr config(mivra_test::FrontEndDataConfig(r, MIVRA_TEST_DATA_DIR));
    ResourcePool pool;
    disable_info_messages();
    std::unique_ptr<FrontEnd> front_end(FrontEndCreate(config.get(), &pool, "fe.ctl"));
    enable_info_messages();
    ASSERT_NE(front_end, nullptr);
    const int single = front_end->get_feature_index("frame_single_feature", 1, 0);
    ASSERT_GE(single, 0);
    ASSERT_EQ(front_end->length(single), 39);
    // Two seconds of a rising tone over a little noise, fed in chunks of 10 ms.
    const int total = 2 * r.rate;
    std::mt19937 generator(4);
    std::normal_distribution<double> noise(0, 30);
    std::vector<short> samples(static_cast<std::size_t>(total));
    double phase = 0;
    for (int n = 0; n < total; ++n) {
      // The phase is summed step by step because the frequency moves, from 200 Hz to just under
      // 1700 Hz. The tone has no jumps and stays below half of either rate.
      phase += 2 * kPi * (200.0 + 1500.0 * n / total) / r.rate;
      samples[static_cast<std::size_t>(n)] = static_cast<short>(std::lround(6000 * std::sin(phase) + noise(generator)));
    }
    int delivered = 0;
    double largest = 0;
    for (int at = 0; at < total; at += r.rate / 100) {
      ASSERT_EQ(front_end->add_samples(r.rate / 100, samples.data() + at), 1);
      // Null means that the next frame is not ready yet. delivered is both the count so far and
      // the number of the next frame, so frames are requested strictly in order.
      while (const float *v = front_end->get_frame(single, delivered)) {
        for (int i = 0; i < 39; ++i) {
          ASSERT_TRUE(std::isfinite(v[i])) << delivered << " " << i;
          largest = std::max(largest, std::fabs(static_cast<double>(v[i])));
        }
        ++delivered;
      }
    }
    // Marking the end can release frames that were still waiting for later samples, so the loop
    // below drains once more before counting.
    front_end->set_end_of_data();
    while (front_end->get_frame(single, delivered) != nullptr) ++delivered;
    // Counts the frames that fit wholly into the samples: 16000 samples with a length of 256 and
    // an advance of 80 would give 15744 / 80 + 1 = 197, of which 193 are expected as single
    // features.
    const int frames = (total - r.fft) / r.advance + 1;
    EXPECT_EQ(delivered, frames - 4) << r.dir;
    // Guards against a chain that delivers the right number of frames, all finite but close to
    // zero.
    EXPECT_GT(largest, 1.0);
  }
}

}  // namespace
