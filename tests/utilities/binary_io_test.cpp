/*
 * Tests stream helpers that keep numbers high byte first in files while callers see them in
 * machine order. Items of 2, 4 and 8 bytes are converted on the way in or out, and other sizes
 * pass through unchanged. Input is built in memory, written to a temporary file by Open and read
 * back through the helpers. Output is compared with bytes built independently, or caught by Sink,
 * a stream that notes the size of each write. The string readers add length checks, and their
 * messages are captured and compared in full.
 */
#include "utilities/binary_io.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "support/be_writer.h"
#include "support/capture.h"
#include "support/temp_dir.h"
#include "utilities/messages.h"

using mivra_test::BeWriter;
using mivra_test::OutputCapture;
using mivra_test::ReadFile;
using mivra_test::TempDir;

namespace {

class BinaryIoTest : public ::testing::Test {
 protected:
  void TearDown() override { set_message_level(4); }

  // Writes the bytes to a file and opens it for reading.
  std::FILE *Open(const std::vector<std::uint8_t> &bytes) {
    // A new number for each call keeps the files apart, since one test may open many. The caller
    // closes the stream.
    std::string path = dir_.File("in" + std::to_string(++files_));
    BeWriter().Bytes(bytes).WriteFile(path);
    std::FILE *file = std::fopen(path.c_str(), "rb");
    EXPECT_NE(file, nullptr);
    return file;
  }
  std::FILE *Open(const BeWriter &w) { return Open(w.data()); }

  TempDir dir_;
  int files_ = 0;
};

std::vector<std::uint8_t> bytes_of(const std::string &text) { return {text.begin(), text.end()}; }

TEST_F(BinaryIoTest, ReadsBigEndianItemsOfEverySize) {
  std::FILE *f = Open(BeWriter()
                          .U8(0xAB)
                          .U8(0x01)
                          .I16(-2)
                          .U16(0x1234)
                          .I32(1)
                          .I32(2147483647)
                          .I32(-2)
                          .I64(-4242424242424242LL)
                          .I64(0x0102030405060708LL));
  std::uint8_t b[2];
  // The reads follow the order of writing through one stream of 2 + 4 + 12 + 16 = 34 bytes. Each
  // must use up exactly its own bytes, or the later values shift.
  ASSERT_EQ(mi_fread(b, 1, 2, f), 2u);
  EXPECT_EQ(b[0], 0xAB);
  EXPECT_EQ(b[1], 0x01);
  std::int16_t s[2];
  ASSERT_EQ(mi_fread(s, 2, 2, f), 2u);
  EXPECT_EQ(s[0], -2);
  EXPECT_EQ(s[1], 0x1234);
  std::int32_t i[3];
  ASSERT_EQ(mi_fread(i, 4, 3, f), 3u);
  EXPECT_EQ(i[0], 1);
  EXPECT_EQ(i[1], 2147483647);
  EXPECT_EQ(i[2], -2);
  std::int64_t l[2];
  ASSERT_EQ(mi_fread(l, 8, 2, f), 2u);
  EXPECT_EQ(l[0], -4242424242424242LL);
  EXPECT_EQ(l[1], 0x0102030405060708LL);
  EXPECT_EQ(mi_fread(l, 8, 1, f), 0u);
  std::fclose(f);
}

TEST_F(BinaryIoTest, ShortFileSwapsOnlyWholeItemsRead) {
  std::FILE *f = Open(BeWriter().I32(5).I32(-7).U16(0xAAAA));
  // The third item starts as 0x11223344, so the check below cannot pass unless the two file bytes
  // arrived. Had the item been reversed, a little-endian machine would show 0x2211 in the low
  // half.
  std::int32_t v[3] = {0, 0, 0x11223344};
  EXPECT_EQ(mi_fread(v, 4, 3, f), 2u);
  EXPECT_EQ(v[0], 5);
  EXPECT_EQ(v[1], -7);
  // The partial third item is not reversed: its first two bytes are the file's, as they stood.
  EXPECT_EQ(v[2] & 0xFFFF, 0xAAAA);
  std::fclose(f);
}

TEST_F(BinaryIoTest, RecordSizedItemsAreLeftAsRead) {
  std::FILE *f = Open(bytes_of("abcdefghijkl"));
  char records[2][6];
  EXPECT_EQ(mi_fread(records, 6, 2, f), 2u);
  EXPECT_EQ(std::string(records[0], 6), "abcdef");
  EXPECT_EQ(std::string(records[1], 6), "ghijkl");
  std::fclose(f);
}

TEST_F(BinaryIoTest, WritesByteExactBigEndianAndKeepsTheSource) {
  // The totals meet the 2048-byte staging buffer in different ways: 4 x 512 fills it exactly, 4 x
  // 513 spills one item over, and 4 x 1 barely uses it.
  struct Case {
    std::size_t item_size;
    std::size_t count;
  } cases[] = {{1, 5000}, {2, 3000}, {4, 1500}, {8, 700}, {4, 1}, {4, 512}, {4, 513}};
  for (const Case &c : cases) {
    std::vector<std::uint8_t> source(c.item_size * c.count);
    // 131 is odd, so the bytes pass through all 256 values before repeating and neighbours differ;
    // a missed swap therefore shows.
    for (std::size_t k = 0; k < source.size(); ++k) source[k] = static_cast<std::uint8_t>(k * 131 + 7);
    const std::vector<std::uint8_t> original = source;
    BeWriter expected;
    for (std::size_t item = 0; item < c.count; ++item) {
      // The item's value in machine order, written by the independent fixture writer.
      std::uint64_t value = 0;
      // Copying a short item into the low bytes gives its value on a little-endian machine;
      // starting from zero clears the rest.
      std::memcpy(&value, &source[item * c.item_size], c.item_size);
      if (c.item_size == 1) expected.U8(static_cast<std::uint8_t>(value));
      if (c.item_size == 2) expected.U16(static_cast<std::uint16_t>(value));
      if (c.item_size == 4) expected.U32(static_cast<std::uint32_t>(value));
      if (c.item_size == 8) expected.I64(static_cast<std::int64_t>(value));
    }
    std::string path = dir_.File("out");
    std::FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(mi_fwrite(source.data(), c.item_size, c.count, f), c.count);
    std::fclose(f);
    EXPECT_EQ(bytes_of(ReadFile(path)), expected.data()) << c.item_size << " x " << c.count;
    // Swapping must not happen in the caller's array, which has to come back as it was.
    EXPECT_EQ(source, original);
  }
}

TEST_F(BinaryIoTest, OtherItemSizesAreWrittenUnchanged) {
  const char source[] = "abcdefghi";
  std::string path = dir_.File("out3");
  std::FILE *f = std::fopen(path.c_str(), "wb");
  EXPECT_EQ(mi_fwrite(source, 3, 3, f), 3u);
  EXPECT_EQ(mi_fwrite(source, 4, 0, f), 0u);
  std::fclose(f);
  EXPECT_EQ(ReadFile(path), "abcdefghi");
}

// A write-only stream that records the size of every write and accepts a limited number of bytes.
struct Sink {
  std::vector<std::size_t> writes;
  std::size_t accept = std::numeric_limits<std::size_t>::max();
  std::size_t taken = 0;
  bool refused = false;
  // Counted apart, so that writes lists only the chunks offered up to the refusal.
  std::size_t calls_after_refusal = 0;
};

ssize_t sink_write(void *cookie, const char *, std::size_t size) {
  auto *sink = static_cast<Sink *>(cookie);
  if (sink->refused) {
    ++sink->calls_after_refusal;
    return -1;
  }
  sink->writes.push_back(size);
  // A chunk that fits exactly is still taken whole. A larger one is cut to the room left and the
  // short count is returned; from then on each call returns -1.
  std::size_t room = sink->accept - sink->taken;
  if (size > room) {
    sink->refused = true;
    sink->taken += room;
    return static_cast<ssize_t>(room);
  }
  sink->taken += size;
  return static_cast<ssize_t>(size);
}

std::FILE *open_sink(Sink *sink) {
  cookie_io_functions_t io = {nullptr, sink_write, nullptr, nullptr};
  std::FILE *f = fopencookie(sink, "w", io);
  // With no stdio buffer, each fwrite reaches the sink as its own write; with one, stdio could
  // regroup the chunks and hide their sizes. The sink must outlive the stream.
  if (f != nullptr) std::setvbuf(f, nullptr, _IONBF, 0);
  return f;
}

TEST_F(BinaryIoTest, WritesThroughA2048ByteStagingBuffer) {
  struct Case {
    std::size_t item_size;
    std::size_t count;
    // Chunk sizes expected at the sink: 1500 x 4 = 6000 = 2048 + 2048 + 1904. As 2048 is a
    // multiple of 2, 4 and 8, no item is split between chunks.
    std::vector<std::size_t> writes;
  } cases[] = {
      {4, 1500, {2048, 2048, 1904}},
      {2, 2500, {2048, 2048, 904}},
      {8, 300, {2048, 352}},
  };
  for (const Case &c : cases) {
    std::vector<std::uint8_t> source(c.item_size * c.count, 0x42);
    Sink sink;
    std::FILE *f = open_sink(&sink);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(mi_fwrite(source.data(), c.item_size, c.count, f), c.count);
    std::fclose(f);
    EXPECT_EQ(sink.writes, c.writes) << c.item_size;
  }
}

TEST_F(BinaryIoTest, WritingStopsAtTheFirstShortChunk) {
  std::vector<std::int32_t> source(1500, 7);
  Sink sink;
  // Room for half of the 6000 bytes: 512 items from the first chunk and 238 from the second give
  // the 750 returned.
  sink.accept = 3000;
  std::FILE *f = open_sink(&sink);
  ASSERT_NE(f, nullptr);
  // The first chunk goes whole, the second is cut after 952 bytes (238 items), the third is never
  // offered.
  EXPECT_EQ(mi_fwrite(source.data(), 4, 1500, f), 750u);
  EXPECT_EQ(sink.taken, 3000u);
  EXPECT_EQ(sink.writes.size(), 2u);
  std::fclose(f);
}

TEST_F(BinaryIoTest, FloatsAndDoublesRoundTripBitForBit) {
  const float floats[] = {1.5f, -0.0f, std::numeric_limits<float>::denorm_min(),
                          std::numeric_limits<float>::quiet_NaN(), 3.4e38f, -1.17549435e-38f};
  const double doubles[] = {-0.0, 1e-310, std::numeric_limits<double>::infinity(), 0.1,
                            -123456789.125};
  std::string path = dir_.File("fd");
  std::FILE *f = std::fopen(path.c_str(), "wb");
  ASSERT_EQ(mi_fwrite(floats, 4, 6, f), 6u);
  ASSERT_EQ(mi_fwrite(doubles, 8, 5, f), 5u);
  std::fclose(f);
  // 1.5f is 3F C0 00 00 high byte first.
  std::string bytes = ReadFile(path);
  ASSERT_EQ(bytes.size(), 64u);
  // The length 4 is given because a plain C string would end at the first zero byte.
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x3F\xC0\x00\x00", 4));
  f = std::fopen(path.c_str(), "rb");
  float f_back[6];
  double d_back[5];
  ASSERT_EQ(mi_fread(f_back, 4, 6, f), 6u);
  ASSERT_EQ(mi_fread(d_back, 8, 5, f), 5u);
  std::fclose(f);
  // Compared as bytes because NaN is unequal to itself and -0.0 equals 0.0.
  EXPECT_EQ(std::memcmp(f_back, floats, sizeof floats), 0);
  EXPECT_EQ(std::memcmp(d_back, doubles, sizeof doubles), 0);
}

TEST_F(BinaryIoTest, SwapsReverseEachItemInPlace) {
  std::uint8_t b[16];
  for (int i = 0; i < 16; ++i) b[i] = static_cast<std::uint8_t>(i);
  // The second argument counts items, not bytes: two items of 2 cover four bytes, so bytes 4 and 5
  // must stay. The array is refilled before each call because the swap works in place.
  swap_bytes_2(b, 2);
  EXPECT_EQ(std::vector<std::uint8_t>(b, b + 6), (std::vector<std::uint8_t>{1, 0, 3, 2, 4, 5}));
  for (int i = 0; i < 16; ++i) b[i] = static_cast<std::uint8_t>(i);
  swap_bytes_4(b, 2);
  EXPECT_EQ(std::vector<std::uint8_t>(b, b + 10),
            (std::vector<std::uint8_t>{3, 2, 1, 0, 7, 6, 5, 4, 8, 9}));
  for (int i = 0; i < 16; ++i) b[i] = static_cast<std::uint8_t>(i);
  swap_bytes_8(b, 1);
  EXPECT_EQ(std::vector<std::uint8_t>(b, b + 10),
            (std::vector<std::uint8_t>{7, 6, 5, 4, 3, 2, 1, 0, 8, 9}));
}

TEST_F(BinaryIoTest, BigEndianIntReadsMissingBytesAsFF) {
  std::FILE *f = Open(BeWriter().I32(-123456).I32(0x7F000001).U8(0x01).U8(0x02));
  EXPECT_EQ(read_big_endian_int(f), -123456);
  EXPECT_EQ(undump_int(f), 0x7F000001);
  // Only 01 02 is left, and the two missing bytes read as FF, giving 0x0102FFFF. With all four
  // missing the result is -1, the same as a stored -1.
  EXPECT_EQ(static_cast<std::uint32_t>(read_big_endian_int(f)), 0x0102FFFFu);
  EXPECT_EQ(read_big_endian_int(f), -1);
  std::fclose(f);
}

TEST_F(BinaryIoTest, UndumpStringReadsAndRefusesLengths) {
  struct Case {
    const char *name;
    BeWriter input;
    // Buffer size including the terminator: length 7 fits in 8, length 8 is refused. A zero length
    // succeeds without touching the buffer, so the old text stays.
    int size;
    int result;
    std::string buffer;  // contents after the call; "prev" is the text there before
    // Empty where no message is expected, as when the text is cut: the call fails but the part
    // read stays in the buffer. A length cut after two zero bytes becomes 00 00 FF FF = 65535 and
    // is refused as too long.
    std::string error;
  } cases[] = {
      {"normal", BeWriter().String32("hello"), 1024, 1, "hello", ""},
      {"fits exactly", BeWriter().String32("abcdefg"), 8, 1, "abcdefg", ""},
      {"empty keeps previous", BeWriter().I32(0).Bytes("zz"), 1024, 1, "prev", ""},
      {"too long", BeWriter().String32("abcdefgh"), 8, 0, "prev",
       "NON-FATAL ERROR: undump_string: Cannot read string of length 8 into buffer of length 8\n"},
      {"negative", BeWriter().I32(-2).Bytes("abc"), 1024, 0, "prev",
       "NON-FATAL ERROR: undump_string: Cannot read string of length -2 into buffer of length 1024\n"},
      {"minus one", BeWriter().U32(0xFFFFFFFFu).Bytes("abc"), 1024, 0, "prev",
       "NON-FATAL ERROR: undump_string: Cannot read string of length -1 into buffer of length 1024\n"},
      {"huge", BeWriter().I32(2147483647).Bytes("abc"), 1024, 0, "prev",
       "NON-FATAL ERROR: undump_string: Cannot read string of length 2147483647 into buffer of length "
       "1024\n"},
      {"length cut by end of file", BeWriter().U8(0).U8(0), 1024, 0, "prev",
       "NON-FATAL ERROR: undump_string: Cannot read string of length 65535 into buffer of length "
       "1024\n"},
      {"no length at end of file", BeWriter(), 1024, 0, "prev",
       "NON-FATAL ERROR: undump_string: Cannot read string of length -1 into buffer of length 1024\n"},
      {"text cut by end of file", BeWriter().I32(10).Bytes("abcd"), 1024, 0, "abcd", ""},
  };
  for (Case &c : cases) {
    std::FILE *f = Open(c.input);
    char buffer[1024] = "prev";
    OutputCapture capture;
    int result = undump_string(f, buffer, c.size);
    capture.Stop();
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_EQ(std::string(buffer), c.buffer) << c.name;
    EXPECT_EQ(capture.err(), c.error) << c.name;
    std::fclose(f);
  }
}

TEST_F(BinaryIoTest, UndumpStringOfAStreamInErrorLeavesTheBuffer) {
  // A stream open for writing only fails every read with an error.
  std::string path = dir_.File("write-only");
  std::FILE *f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  char buffer[1024] = "prev";
  OutputCapture capture;
  EXPECT_EQ(undump_string(f, buffer, sizeof buffer), 0);
  capture.Stop();
  // End of file reads as length -1 and prints a message; a stream error gives the same result of 0
  // but prints nothing.
  EXPECT_NE(std::ferror(f), 0);
  EXPECT_STREQ(buffer, "prev");
  EXPECT_EQ(capture.err(), "");
  std::fclose(f);
}

TEST_F(BinaryIoTest, UndumpShortStringReadsOneByteLengths) {
  std::string long_text(255, 'q');
  struct Case {
    const char *name;
    BeWriter input;
    // A length byte of 200 counts as unsigned; only two bytes follow, so the result is 0 with ab
    // kept. Unlike undump_string, a zero length empties the buffer.
    int result;
    std::string buffer;
  } cases[] = {
      {"abc", BeWriter().U8(3).Bytes("abcdef"), 1, "abc"},
      {"empty", BeWriter().U8(0).Bytes("x"), 1, ""},
      {"longest", BeWriter().U8(255).Bytes(long_text), 1, long_text},
      {"high length byte", BeWriter().U8(200).Bytes("ab"), 0, "ab"},
      {"end of file", BeWriter(), 0, ""},
  };
  for (Case &c : cases) {
    std::FILE *f = Open(c.input);
    // The function is given no size, so the buffer must hold the longest text, 255 bytes, and its
    // terminator.
    char buffer[256];
    // Filled with X so that the terminator can only come from the call, even for cut text or an
    // empty file.
    std::memset(buffer, 'X', sizeof buffer);
    EXPECT_EQ(undump_short_string(f, buffer), c.result) << c.name;
    EXPECT_EQ(std::string(buffer), c.buffer) << c.name;
    std::fclose(f);
  }
}

TEST_F(BinaryIoTest, OpenfileReportsFailure) {
  std::string missing = dir_.File("no/such/file");
  OutputCapture capture;
  EXPECT_EQ(openfile(missing.c_str(), "rb"), nullptr);
  capture.Stop();
  EXPECT_EQ(capture.err(),
            "NON-FATAL ERROR: openfile: Failed to open file \"" + missing + "\" with flags \"rb\"!\n");
  std::string present = dir_.Write("present", "x");
  std::FILE *f = openfile(present.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(std::fgetc(f), 'x');
  std::fclose(f);
}

}  // namespace
