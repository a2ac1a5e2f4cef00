#include "audio/g711.h"

#include <gtest/gtest.h>

#include <vector>

#include "sox_peer.h"
#include "support/temp_dir.h"

namespace {

TEST(G711, ExpansionAtTheEdges) {
  struct Case {
    uint8_t code;
    int mulaw;
    int alaw;
  } cases[] = {
      {0xFF, 0, 848}, {0x7F, 0, -848},  {0x00, -32124, -5504}, {0x80, 32124, 5504},
      {0xD5, 716, 8}, {0x55, -716, -8}, {0xAA, 5372, 32256},   {0x2A, -5372, -32256},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(mulaw_to_linear(c.code), c.mulaw) << int(c.code);
    EXPECT_EQ(alaw_to_linear(c.code), c.alaw) << int(c.code);
  }
  int mu_min = 0, mu_max = 0, a_min = 0, a_max = 0;
  for (int c = 0; c < 256; ++c) {
    mu_min = std::min<int>(mu_min, mulaw_to_linear(static_cast<uint8_t>(c)));
    mu_max = std::max<int>(mu_max, mulaw_to_linear(static_cast<uint8_t>(c)));
    a_min = std::min<int>(a_min, alaw_to_linear(static_cast<uint8_t>(c)));
    a_max = std::max<int>(a_max, alaw_to_linear(static_cast<uint8_t>(c)));
  }
  EXPECT_EQ(mu_min, -32124);
  EXPECT_EQ(mu_max, 32124);
  EXPECT_EQ(a_min, -32256);
  EXPECT_EQ(a_max, 32256);
}

TEST(G711, EncoderTablesAtTheirEnds) {
  EXPECT_EQ(alaw_from_13bit(4095), 0xAA);
  EXPECT_EQ(alaw_from_13bit(-4096), 0x2A);
  EXPECT_EQ(alaw_from_13bit(0), 0xD5);
  EXPECT_EQ(alaw_from_13bit(-1), 0x55);
  EXPECT_EQ(alaw_from_13bit(99999), 0xAA);  // clipped to the table
  EXPECT_EQ(mulaw_from_14bit(8191), 0x80);
  EXPECT_EQ(mulaw_from_14bit(-8192), 0x00);
  EXPECT_EQ(mulaw_from_14bit(0), 0xFF);
  EXPECT_EQ(mulaw_from_14bit(-99999), 0x00);
  // The full-scale 16-bit samples land on the largest codes.
  EXPECT_EQ(linear_to_alaw(32767), 0xAA);
  EXPECT_EQ(linear_to_alaw(-32768), 0x2A);
  EXPECT_EQ(linear_to_mulaw(32767), 0x80);
  EXPECT_EQ(linear_to_mulaw(-32768), 0x00);
  // Worked through the G.711 segment rules by hand: 1000 lies in mu-law segment 3 and a-law
  // segment 2, both with the top mantissa of their step.
  EXPECT_EQ(linear_to_mulaw(1000), 0xCE);
  EXPECT_EQ(mulaw_to_linear(0xCE), 988);
  EXPECT_EQ(linear_to_alaw(1000), 0xFA);
  EXPECT_EQ(alaw_to_linear(0xFA), 1008);
}

TEST(G711, EncodersTruncateToThirteenBits) {
  // Every sample of one 8-wide cell gets the same code, whichever law.
  for (int cell = -4096; cell < 4096; ++cell) {
    uint8_t mu = linear_to_mulaw(static_cast<int16_t>(cell * 8));
    uint8_t a = linear_to_alaw(static_cast<int16_t>(cell * 8));
    for (int low = 1; low < 8; ++low) {
      ASSERT_EQ(linear_to_mulaw(static_cast<int16_t>(cell * 8 + low)), mu) << cell * 8 + low;
      ASSERT_EQ(linear_to_alaw(static_cast<int16_t>(cell * 8 + low)), a) << cell * 8 + low;
    }
  }
  // -1 shifts to -1, not 0: the negative side of zero.
  EXPECT_EQ(linear_to_alaw(-1), 0x55);
  EXPECT_EQ(linear_to_alaw(7), 0xD5);
  EXPECT_EQ(linear_to_alaw(-8), 0x55);
  EXPECT_EQ(linear_to_mulaw(-1), 0x7E);
  EXPECT_EQ(linear_to_mulaw(7), 0xFF);
}

// The rows at the extremes of the mu-law encoder, by sample shifted right by 3 bits. The largest
// codes start further out than G.711's (which gives 0x00 from -3952 down and 0x80 from 3952 up).
struct MulawRows {
  int first;
  int last;
  uint8_t code;
  uint8_t g711;
};
constexpr MulawRows kMulawExtremes[] = {
    {-4096, -3969, 0x00, 0x00}, {-3968, -3952, 0x01, 0x00}, {-3951, -3940, 0x01, 0x01},
    {3940, 3951, 0x81, 0x81},   {3952, 3967, 0x81, 0x80},   {3968, 4095, 0x80, 0x80},
};

TEST(G711, MulawEncoderAtTheExtremes) {
  for (const MulawRows &rows : kMulawExtremes) {
    for (int index = rows.first; index <= rows.last; ++index) {
      for (int low = 0; low < 8; ++low) {
        const int16_t sample = static_cast<int16_t>(index * 8 + low);
        ASSERT_EQ(linear_to_mulaw(sample), rows.code) << sample;
      }
      // The law's own 14-bit table stays G.711.
      ASSERT_EQ(mulaw_from_14bit(2 * index), rows.g711) << index;
    }
  }
  // Samples on either side of the two decision points, as a .snd file would hold them.
  const int16_t samples[] = {-31745, -31744, 31743, 31744};
  const uint8_t codes[] = {0x00, 0x01, 0x81, 0x80};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(linear_to_mulaw(samples[i]), codes[i]) << samples[i];
}

TEST(G711, MulawEncoderIsG711AwayFromTheExtremes) {
  int moved = 0;
  for (int index = -4096; index < 4096; ++index) {
    const uint8_t ours = linear_to_mulaw(static_cast<int16_t>(index * 8));
    const uint8_t g711 = mulaw_from_14bit(2 * index);
    if (ours == g711) continue;
    ++moved;
    const bool in_moved_rows = (index >= -3968 && index <= -3952) || (index >= 3952 && index <= 3967);
    ASSERT_TRUE(in_moved_rows) << index;
  }
  EXPECT_EQ(moved, 17 + 16);
}

// The transcoders expand with one law and encode with the other's 13-bit table, moved rows
// included: mu-law codes near full scale keep their code through a-law and back.
TEST(G711, TranscodingAtTheExtremes) {
  struct Case {
    uint8_t mulaw;
    uint8_t alaw;
    uint8_t back;
  } cases[] = {
      // 0x80 expands to 32124 (a-law 0xAA, 32256, index 4032: back to 0x80); 0x81 to 31100
      // (a-law 0xAB, 31232, index 3904: 0x81); the negative codes mirror them.
      {0x80, 0xAA, 0x80},
      {0x81, 0xAB, 0x81},
      {0x00, 0x2A, 0x00},
      {0x01, 0x2B, 0x01},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(mulaw_to_alaw(c.mulaw), c.alaw) << int(c.mulaw);
    EXPECT_EQ(alaw_to_mulaw(c.alaw), c.back) << int(c.alaw);
  }
  // No a-law value falls into a moved row: a-law's two largest magnitudes are 32256 and 31232,
  // on either side of them, so the a-law to mu-law conversion is G.711's for every code.
  for (int c = 0; c < 256; ++c) {
    const uint8_t code = static_cast<uint8_t>(c);
    EXPECT_EQ(alaw_to_mulaw(code), mulaw_from_14bit(alaw_to_linear(code) >> 2)) << c;
  }
}

TEST(G711, EveryCodeRoundTrips) {
  for (int c = 0; c < 256; ++c) {
    uint8_t code = static_cast<uint8_t>(c);
    EXPECT_EQ(linear_to_alaw(alaw_to_linear(code)), code) << c;
    // mu-law has two codes for 0; the positive one is the encoder's.
    EXPECT_EQ(linear_to_mulaw(mulaw_to_linear(code)), c == 0x7F ? 0xFF : code) << c;
  }
}

TEST(G711, QuantisationIsMonotonicAndClose) {
  int previous_mu = -40000, previous_a = -40000;
  for (int s = -32768; s <= 32767; ++s) {
    int16_t sample = static_cast<int16_t>(s);
    int mu = mulaw_to_linear(linear_to_mulaw(sample));
    int a = alaw_to_linear(linear_to_alaw(sample));
    ASSERT_GE(mu, previous_mu) << s;
    ASSERT_GE(a, previous_a) << s;
    previous_mu = mu;
    previous_a = a;
    // Segment steps grow with the magnitude; the error stays within about half a step.
    int magnitude = s < 0 ? -s : s;
    int mu_step = magnitude < 2048 ? 256 : magnitude / 8 + 256;
    int a_step = magnitude < 1024 ? 64 : magnitude / 8 + 64;
    ASSERT_LE(std::abs(mu - s), mu_step / 2 + 8) << s;
    ASSERT_LE(std::abs(a - s), a_step / 2 + 8) << s;
  }
}

TEST(G711, TranscodingGoesThroughLinear) {
  for (int c = 0; c < 256; ++c) {
    uint8_t code = static_cast<uint8_t>(c);
    EXPECT_EQ(mulaw_to_alaw(code), linear_to_alaw(mulaw_to_linear(code)));
    EXPECT_EQ(alaw_to_mulaw(code), linear_to_mulaw(alaw_to_linear(code)));
  }
}

// sox decodes every code exactly as we do, and encodes exactly as we do every sample whose low
// three bits are clear: those need no reduction, where sox rounds and we truncate. The exception
// is the mu-law rows at the extremes whose largest code starts further out than G.711's: there
// sox has the G.711 code and we the next one toward zero.
TEST(G711, MatchesSoxSampleForSample) {
  if (!sox_peer::available()) GTEST_SKIP() << "sox is not installed";
  mivra_test::TempDir dir;
  std::vector<int16_t> all;
  for (int s = -32768; s <= 32767; ++s) all.push_back(static_cast<int16_t>(s));
  std::string in = dir.File("all.raw");
  sox_peer::write_le16(in, all);
  const char *raw16 = " -t raw -r 8000 -e signed-integer -b 16 -c 1 -L ";
  for (const char *law : {"u-law", "a-law"}) {
    std::string out = dir.File(std::string(law) + ".raw");
    ASSERT_TRUE(sox_peer::run(std::string(sox_peer::kSox) + raw16 + sox_peer::quote(in) + " -t raw -e " +
                              law + std::string(" -b 8 ") + sox_peer::quote(out)));
    std::vector<uint8_t> codes = sox_peer::read_bytes(out);
    ASSERT_EQ(codes.size(), all.size());
    bool mu = law[0] == 'u';
    int differences = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
      // Our code of any sample is sox's code of the sample with its low three bits cleared.
      std::size_t exact = static_cast<std::size_t>((static_cast<int>(all[i]) & ~7) + 32768);
      uint8_t ours = mu ? linear_to_mulaw(all[i]) : linear_to_alaw(all[i]);
      uint8_t expected = codes[exact];
      const int index = all[i] >> 3;
      if (mu && ((index >= -3968 && index <= -3952) || (index >= 3952 && index <= 3967))) {
        expected = index < 0 ? 0x01 : 0x81;
        EXPECT_EQ(codes[exact], index < 0 ? 0x00 : 0x80) << all[i];
      }
      if (ours != expected && ++differences <= 5) ADD_FAILURE() << law << " of " << all[i];
    }
    EXPECT_EQ(differences, 0) << law;

    std::vector<uint8_t> every(256);
    for (int c = 0; c < 256; ++c) every[c] = static_cast<uint8_t>(c);
    std::string codes_in = dir.File(std::string(law) + "-codes.raw");
    std::string decoded = dir.File(std::string(law) + "-decoded.raw");
    sox_peer::write_bytes(codes_in, every);
    ASSERT_TRUE(sox_peer::run(std::string(sox_peer::kSox) + " -t raw -r 8000 -e " + law + " -b 8 -c 1 " +
                              sox_peer::quote(codes_in) + " -t raw -e signed-integer -b 16 -L " +
                              sox_peer::quote(decoded)));
    std::vector<int16_t> linear = sox_peer::read_le16(decoded);
    ASSERT_EQ(linear.size(), 256u);
    for (int c = 0; c < 256; ++c) {
      uint8_t code = static_cast<uint8_t>(c);
      EXPECT_EQ(linear[c], mu ? mulaw_to_linear(code) : alaw_to_linear(code)) << law << " code " << c;
    }
  }
}

}  // namespace
