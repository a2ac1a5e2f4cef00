// Data files read from a pipe, whose size is unknown: a header's counts must not be believed
// beyond the data that actually arrives. Memory accounting (process-wide and one-way, hence this
// executable of its own) shows the most that the readers held.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "front-end/dsp/f_matrix.h"
#include "front-end/dsp/f_vector.h"
#include "platform/sleep.h"
#include "support/be_writer.h"
#include "support/temp_dir.h"
#include "utilities/memory.h"
#include "utilities/messages.h"

namespace {

using mivra_test::BeWriter;
using mivra_test::TempDir;

// Feeds text and binary data files to the front-end readers through a named pipe and checks that
// false counts are refused and honest files are parsed. ReadThroughPipe runs the writer on a
// second thread and the reader on the calling thread, then returns the reader's result for the
// test to inspect and free. The suite set-up turns memory accounting on before the tests read, and
// the refusal cases compare the front-end high-water mark with kModest. Nothing here resets that
// mark between cases, so a later check also covers what earlier reads held.
void NoSleep(unsigned) {}

// Serves the content once through a named pipe while the reader runs.
template <typename Read>
auto ReadThroughPipe(const std::string &content, Read read) {
  TempDir dir;
  const std::string path = dir.File("pipe");
  // The FIFO must exist before the thread starts, because both ends open it by path.
  EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
  std::thread writer([&] {
    int fd = open(path.c_str(), O_WRONLY);  // waits for the reader
    if (fd < 0) return;
    std::size_t done = 0;
    while (done < content.size()) {
      // A write may take only part of the content, so the loop resumes at done. Zero or an error
      // ends it, which is the normal course when a reader refuses the header and closes early.
      ssize_t n = write(fd, content.data() + done, content.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    // Closing the write end is what gives the reader its end of file.
    close(fd);
  });
  // The read callback has to open the path: the writer blocks in open until a reader appears, and
  // the join below waits for the writer.
  auto result = read(path.c_str());
  writer.join();
  return result;
}

long FrontEndHighWater() {
  long balance = 0, high_water = 0, calls = 0;
  GetMemoryAccount(FRONT_END_ACCOUNT, &balance, &high_water, &calls);
  return high_water;
}

class PipeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // With SIGPIPE ignored, writing after the reader has closed returns an error to the writer
    // loop instead of ending the process.
    signal(SIGPIPE, SIG_IGN);
    platform_set_sleep_hook(NoSleep);
    set_message_level(0);
    enable_memory_accounting();
  }
};

// Far below any of the claimed sizes (gigabytes), far above what the data needs.
constexpr long kModest = 16L << 20;

TEST_F(PipeTest, VectorCountsBeyondTheDataAreRefused) {
  // The leading digit selects the reader below. The false count sits in turn in the outer count
  // and in a row's own length; 2000000000 floats would take 8 GB.
  const std::string cases[] = {
      "0 2000000000 1.0 2.0\n",
      "1 2000000000\n2 1.0 2.0\n",
      "1 2\n2000000000 1.0 2.0\n",
      "2 2000000000\n3 2 1.0 2.0\n",
      "2 1\n3 2000000000 1.0 2.0\n",
  };
  for (const std::string &content : cases) {
    SCOPED_TRACE(content);
    char type = content[0];
    void *record = ReadThroughPipe(content, [type](const char *path) -> void * {
      if (type == '0') return read_f_vector_file(path);
      if (type == '1') return read_vector_of_f_vectors_file(path);
      return read_vector_of_offset_f_vectors_file(path);
    });
    EXPECT_EQ(record, nullptr);
    EXPECT_LT(FrontEndHighWater(), kModest);
  }
}

TEST_F(PipeTest, VectorsArriveWholeThroughAPipe) {
  F_VECTOR *v = ReadThroughPipe("0 3 0.5 1.0 0.25\n", [](const char *path) { return read_f_vector_file(path); });
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(v->length, 3);
  EXPECT_EQ(v->values[0], 0.5f);
  EXPECT_EQ(v->values[2], 0.25f);
  free_f_vector(v);
  VECTOR_OF_OFFSET_F_VECTORS *filters = ReadThroughPipe(
      "2 2\n10 2 1.5 2.5\n4 1 -1\n", [](const char *path) { return read_vector_of_offset_f_vectors_file(path); });
  ASSERT_NE(filters, nullptr);
  ASSERT_EQ(filters->length, 2);
  EXPECT_EQ(filters->vectors[0]->offset, 10);
  EXPECT_EQ(filters->vectors[0]->values[1], 2.5f);
  EXPECT_EQ(filters->vectors[1]->offset, 4);
  EXPECT_EQ(filters->vectors[1]->values[0], -1.0f);
  free_vector_of_offset_f_vectors(filters);
  VECTOR_OF_F_VECTORS *rows =
      ReadThroughPipe("1 2\n1 7\n2 8 9\n", [](const char *path) { return read_vector_of_f_vectors_file(path); });
  ASSERT_NE(rows, nullptr);
  ASSERT_EQ(rows->length, 2);
  EXPECT_EQ(rows->vectors[1]->values[1], 9.0f);
  free_vector_of_f_vectors(rows);
}

// The number of floats is independent of the header: (16, 4096, 4096, 10) claims 268435456 floats,
// or 1 GiB, and supplies 40 bytes.
std::string MatrixFile(int count, int rows, int columns, int floats) {
  BeWriter w;
  w.Bytes("3622\n").I32(count).I32(rows).I32(columns);
  for (int i = 0; i < floats; ++i) w.F32(0.5f * i);
  return std::string(w.data().begin(), w.data().end());
}

TEST_F(PipeTest, MatrixSizesBeyondTheDataAreRefused) {
  VECTOR_OF_F_MATRICES *m = ReadThroughPipe(MatrixFile(16, 4096, 4096, 10),
                                            [](const char *path) { return read_vector_of_f_matrices(path); });
  EXPECT_EQ(m, nullptr);
  EXPECT_LT(FrontEndHighWater(), kModest);

  m = ReadThroughPipe(MatrixFile(2, 2, 3, 12), [](const char *path) { return read_vector_of_f_matrices(path); });
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->count, 2);
  EXPECT_EQ(m->matrices[0][0][1], 0.5f);
  // Matrix 1, row 1, column 2 is float 1*6 + 1*3 + 2 = 11, written as 0.5 * 11 = 5.5.
  EXPECT_EQ(m->matrices[1][1][2], 5.5f);
  free_vector_of_f_matrices(m);
}

}  // namespace
