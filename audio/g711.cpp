#include "audio/g711.h"

#include <array>
#include <cstddef>

namespace {

constexpr int kMulawBias = 0x84;  // in 16-bit units; 33 at 14-bit resolution
constexpr int kMulawClip = 8159;  // largest 14-bit magnitude before biasing

// Segment ends of the two laws at their own resolutions.
constexpr int kMulawSegEnd[8] = {0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF, 0x1FFF};
constexpr int kAlawSegEnd[8] = {0x1F, 0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};

constexpr int segment(int value, const int (&ends)[8]) {
  for (int i = 0; i < 8; ++i) {
    if (value <= ends[i]) return i;
  }
  return 8;
}

// G.711 mu-law code of a 14-bit value.
constexpr uint8_t mulaw_encode14(int value) {
  int mask = 0xFF;
  if (value < 0) {
    value = -value;
    mask = 0x7F;
  }
  if (value > kMulawClip) value = kMulawClip;
  value += kMulawBias >> 2;
  int seg = segment(value, kMulawSegEnd);
  if (seg >= 8) return static_cast<uint8_t>(0x7F ^ mask);
  return static_cast<uint8_t>(((seg << 4) | ((value >> (seg + 1)) & 0xF)) ^ mask);
}

// G.711 a-law code of a 13-bit value.
constexpr uint8_t alaw_encode13(int value) {
  int mask = 0xD5;
  if (value < 0) {
    mask = 0x55;
    value = -value - 1;
  }
  int seg = segment(value, kAlawSegEnd);
  if (seg >= 8) return static_cast<uint8_t>(0x7F ^ mask);
  int code = seg << 4;
  code |= seg < 2 ? (value >> 1) & 0xF : (value >> seg) & 0xF;
  return static_cast<uint8_t>(code ^ mask);
}

constexpr int16_t mulaw_decode(uint8_t code) {
  int u = ~code & 0xFF;
  int t = ((u & 0x0F) << 3) + kMulawBias;
  t <<= (u & 0x70) >> 4;
  return static_cast<int16_t>((u & 0x80) ? kMulawBias - t : t - kMulawBias);
}

constexpr int16_t alaw_decode(uint8_t code) {
  int a = code ^ 0x55;
  int t = (a & 0x0F) << 4;
  int seg = (a & 0x70) >> 4;
  if (seg == 0) {
    t += 8;
  } else {
    t += 0x108;
    t <<= seg - 1;
  }
  return static_cast<int16_t>((a & 0x80) ? t : -t);
}

template <typename T, std::size_t N, typename F>
constexpr std::array<T, N> make_table(F f) {
  std::array<T, N> table{};
  for (std::size_t i = 0; i < N; ++i) table[i] = f(static_cast<int>(i));
  return table;
}

// The largest code of either sign starts further from zero than in G.711: from index 3968
// (sample 31744) up, and from index -3969 (sample -31745) down, where G.711 starts it at 3952 and
// -3952. The rows between keep the next code, 0x81 and 0x01. Files written by the system hold
// these codes, so they are part of its format; every other index has its G.711 code.
constexpr int kMulawTopPositive = 3968;
constexpr int kMulawTopNegative = -3969;

// Mu-law code of a sample shifted right by 3 bits (-4096 to 4095).
constexpr uint8_t mulaw_encode13(int index) {
  const uint8_t code = mulaw_encode14(2 * index);
  if (code == 0x80 && index < kMulawTopPositive) return 0x81;
  if (code == 0x00 && index > kMulawTopNegative) return 0x01;
  return code;
}

constexpr auto kAlawEnc = make_table<uint8_t, 8192>([](int i) { return alaw_encode13(i - 4096); });
constexpr auto kMulawEnc = make_table<uint8_t, 16384>([](int i) { return mulaw_encode14(i - 8192); });
// Both encoders index by the sample shifted right by 3 bits (arithmetic), -4096 to 4095.
constexpr auto kMulawEnc13 = make_table<uint8_t, 8192>([](int i) { return mulaw_encode13(i - 4096); });
constexpr auto kMulawDec =
    make_table<int16_t, 256>([](int i) { return mulaw_decode(static_cast<uint8_t>(i)); });
constexpr auto kAlawDec =
    make_table<int16_t, 256>([](int i) { return alaw_decode(static_cast<uint8_t>(i)); });

static_assert(kMulawDec[0xFF] == 0 && kMulawDec[0x7F] == 0 && kMulawDec[0x00] == -32124);
static_assert(kMulawEnc13[kMulawTopPositive + 4096] == 0x80 && kMulawEnc13[kMulawTopPositive - 1 + 4096] == 0x81 &&
              kMulawEnc13[kMulawTopNegative + 4096] == 0x00 && kMulawEnc13[kMulawTopNegative + 1 + 4096] == 0x01);
static_assert(kAlawDec[0xD5] == 8 && kAlawDec[0x55] == -8 && kAlawDec[0xAA] == 32256);

inline int table_index(int16_t sample) { return (sample >> 3) + 4096; }

}  // namespace

uint8_t alaw_from_13bit(int value) {
  if (value < -4096) value = -4096;
  if (value > 4095) value = 4095;
  return kAlawEnc[value + 4096];
}

uint8_t mulaw_from_14bit(int value) {
  if (value < -8192) value = -8192;
  if (value > 8191) value = 8191;
  return kMulawEnc[value + 8192];
}

int16_t mulaw_to_linear(uint8_t code) { return kMulawDec[code]; }
int16_t alaw_to_linear(uint8_t code) { return kAlawDec[code]; }

uint8_t linear_to_mulaw(int16_t sample) { return kMulawEnc13[table_index(sample)]; }
uint8_t linear_to_alaw(int16_t sample) { return kAlawEnc[table_index(sample)]; }

uint8_t mulaw_to_alaw(uint8_t code) { return linear_to_alaw(kMulawDec[code]); }
uint8_t alaw_to_mulaw(uint8_t code) { return linear_to_mulaw(kAlawDec[code]); }
