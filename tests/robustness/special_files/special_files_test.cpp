// Every reader of a named file refuses what is not a file with an end: a device that never ends
// (/dev/zero), a FIFO whose writer keeps it open and never writes, and a directory. Each read must
// come back, with its reader's failure, well within the watchdog. The pipe wait limit is
// process-wide, hence this executable of its own.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "audio/waveform_file.h"
#include "audio/waveform_io.h"
#include "front-end/dsp/f_matrix.h"
#include "front-end/dsp/f_vector.h"
#include "platform/environment.h"
#include "platform/sleep.h"
#include "support/config_ptr.h"
#include "support/temp_dir.h"
#include "utilities/binary_io.h"
#include "utilities/cfile.h"
#include "utilities/config.h"
#include "utilities/input_file.h"
#include "utilities/messages.h"
#include "utilities/timers.h"
#include "utilities/token_stream.h"
#include "utilities/voxira_status.h"

namespace {

using mivra_test::ConfigPtr;
using mivra_test::TempDir;

constexpr int kPipeWaitMs = 200;
constexpr auto kWatchdog = std::chrono::seconds(20);

void NoSleep(unsigned) {}

// Runs the read on a thread of its own; a read that does not come back is a hang, and the test
// process ends at once rather than wait for the test runner's time-out.
bool RefusedInTime(const std::function<bool()> &read, const std::string &what) {
  std::packaged_task<bool()> task(read);
  std::future<bool> result = task.get_future();
  std::thread reader(std::move(task));
  if (result.wait_for(kWatchdog) != std::future_status::ready) {
    std::fprintf(stderr, "%s did not come back: the reader hangs\n", what.c_str());
    std::abort();
  }
  reader.join();
  return result.get();
}

// The named file of each reader: true when the reader refused it.
struct Reader {
  const char *name;
  std::function<bool(const std::string &path)> refuses;
};

// Files of a package directory: the directory holds the name as a link to the special file.
bool PackageFileRefused(const std::string &path, const char *file_name, int (*read)(VoxiraConfig *, const char *)) {
  TempDir package;
  if (symlink(path.c_str(), package.File(file_name).c_str()) != 0) return false;
  ConfigPtr config(AllocConfigInternal());
  return read(config.get(), package.path().c_str()) == VOXIRA_CANNOT_OPEN_FILE;
}

std::vector<Reader> Readers() {
  return {
      {"VoxiraConfigFromFilename",
       [](const std::string &path) {
         int status = VOXIRA_OK;
         VoxiraConfig *config = VoxiraConfigFromFilename(nullptr, path.c_str(), "test", 0, 0, &status);
         VoxiraConfigFree(config);
         return config == nullptr && status == VOXIRA_CANNOT_OPEN_FILE;
       }},
      {"-config on a command line",
       [](const std::string &path) {
         ConfigPtr config(AllocConfigInternal());
         std::string flag = "-config", name = path;
         char *args[] = {flag.data(), name.data()};
         return ReadParametersSpecifiedByCommandLine(config.get(), 2, args) == VOXIRA_CANNOT_OPEN_FILE;
       }},
      {"VOXIRA_RESOURCES",
       [](const std::string &path) {
         platform_set_env_override("VOXIRA_RESOURCES", path.c_str());
         ConfigPtr config(AllocConfigInternal());
         const int status = ReadEnvironmentResourceFile(config.get());
         platform_remove_env_override("VOXIRA_RESOURCES");
         return status == VOXIRA_CANNOT_OPEN_FILE;
       }},
      {"package defaults",
       [](const std::string &path) {
         return PackageFileRefused(path, "voxira-resources.defaults", ReadDefaultsResourceFile);
       }},
      {"package site resources",
       [](const std::string &path) { return PackageFileRefused(path, "voxira-resources.site", ReadSiteResourceFile); }},
      {"package models configuration",
       [](const std::string &path) { return PackageFileRefused(path, "models.configuration", ReadModelsConfigFile); }},
      {"package configuration",
       [](const std::string &path) { return PackageFileRefused(path, "package.configuration", ReadPackageConfigFile); }},
      {"package user resources",
       [](const std::string &path) { return PackageFileRefused(path, "voxira-resources", ReadUserResourceFile); }},
      {"whole package build",
       [](const std::string &path) {
         TempDir package;
         if (symlink(path.c_str(), package.File("voxira-resources.defaults").c_str()) != 0) return false;
         int status = VOXIRA_OK;
         VoxiraConfig *config = VoxiraConfigBuild(package.path().c_str(), &status);
         VoxiraConfigFree(config);
         return config == nullptr && status == VOXIRA_CANNOT_OPEN_FILE;
       }},
      {"read_f_vector_file", [](const std::string &path) { return read_f_vector_file(path.c_str()) == nullptr; }},
      {"read_vector_of_f_vectors_file",
       [](const std::string &path) { return read_vector_of_f_vectors_file(path.c_str()) == nullptr; }},
      {"read_vector_of_offset_f_vectors_file",
       [](const std::string &path) { return read_vector_of_offset_f_vectors_file(path.c_str()) == nullptr; }},
      {"read_vector_of_f_matrices",
       [](const std::string &path) { return read_vector_of_f_matrices(path.c_str()) == nullptr; }},
      {"ReadWaveformFile",
       [](const std::string &path) {
         return ReadWaveformFile(path.c_str(), nullptr, nullptr, nullptr, AUDIO_ENCODING_LINEAR) == nullptr;
       }},
      {"WaveformFileOpenRead", [](const std::string &path) { return WaveformFileOpenRead(path.c_str()) == nullptr; }},
      {"waveform kind tests",
       [](const std::string &path) {
         return IsSphereFile(path.c_str()) == 0 && IsRiffFile(path.c_str()) == 0 && IsSndFile(path.c_str()) == 0;
       }},
      {"TokenStreamNewFromFile", [](const std::string &path) { return TokenStreamNewFromFile(path.c_str()) == nullptr; }},
      {"CFileOpen", [](const std::string &path) { return CFileOpen(path.c_str()) == nullptr; }},
      {"openfile for reading", [](const std::string &path) { return openfile(path.c_str(), "rb") == nullptr; }},
      {"load_substitution_table",
       [](const std::string &path) {
         SubstitutionTable table{};
         const char *reason = nullptr;
         return !load_substitution_table(path.c_str(), &table, &reason);
       }},
      {"perform_hash_on_file", [](const std::string &path) { return perform_hash_on_file(path.c_str()) == 0; }},
  };
}

class SpecialFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    signal(SIGPIPE, SIG_IGN);
    platform_set_sleep_hook(NoSleep);
    set_pipe_wait_limit_ms(kPipeWaitMs);
    set_message_level(0);
  }

  void SetUp() override {
    fifo_ = dir_.File("fifo");
    ASSERT_EQ(mkfifo(fifo_.c_str(), 0600), 0);
    // The writer holds the FIFO open and never writes, as another process may.
    writer_ = open(fifo_.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer_, 0);
    directory_ = dir_.File("directory");
    ASSERT_EQ(mkdir(directory_.c_str(), 0700), 0);
  }
  void TearDown() override { close(writer_); }

  TempDir dir_;
  std::string fifo_;
  std::string directory_;
  int writer_ = -1;
};

TEST_F(SpecialFiles, EveryReaderRefusesADeviceASilentFifoAndADirectory) {
  struct Kind {
    const char *name;
    std::string path;
  };
  const Kind kinds[] = {{"/dev/zero", "/dev/zero"}, {"a FIFO with a silent writer", fifo_}, {"a directory", directory_}};
  for (const Reader &reader : Readers()) {
    for (const Kind &kind : kinds) {
      const std::string what = std::string(reader.name) + " on " + kind.name;
      SCOPED_TRACE(what);
      EXPECT_TRUE(RefusedInTime([&] { return reader.refuses(kind.path); }, what));
    }
  }
}

TEST_F(SpecialFiles, TheOpenHelperTellsWhyItRefused) {
  struct Case {
    std::string path;
    InputKind kind;
    int error;  // 0: opened
  };
  const Case cases[] = {
      {"/dev/zero", InputKind::kRegularFile, EINVAL},
      {"/dev/zero", InputKind::kRegularFileOrPipe, EINVAL},
      {directory_, InputKind::kRegularFileOrPipe, EISDIR},
      {fifo_, InputKind::kRegularFile, EINVAL},
      {fifo_, InputKind::kRegularFileOrPipe, 0},
      {dir_.File("missing"), InputKind::kRegularFile, ENOENT},
      {dir_.Write("plain", "x"), InputKind::kRegularFile, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    errno = 0;
    std::FILE *file = open_input_file(c.path.c_str(), c.kind);
    EXPECT_EQ(file != nullptr, c.error == 0);
    if (file != nullptr) {
      std::fclose(file);
    } else {
      EXPECT_EQ(errno, c.error);
    }
  }
}

// A pipe that stalls after some data fails the read that waits, as ferror and ETIMEDOUT; data that
// arrives within the limit is read whole.
TEST_F(SpecialFiles, APipeReadWaitsOnlyUpToTheLimit) {
  std::FILE *file = open_input_file(fifo_.c_str(), InputKind::kRegularFileOrPipe);
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(write(writer_, "ab", 2), 2);
  std::thread late([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(kPipeWaitMs / 4));
    (void)!write(writer_, "c", 1);
  });
  char got[4] = {};
  EXPECT_EQ(std::fread(got, 1, 3, file), 3u);
  late.join();
  EXPECT_STREQ(got, "abc");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(std::fgetc(file), EOF);
  EXPECT_TRUE(std::ferror(file));
  EXPECT_EQ(errno, ETIMEDOUT);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kPipeWaitMs));
  std::fclose(file);
}

// A vector file through a pipe that carries one endless token (digits, letters or NUL bytes) is
// refused as soon as the token passes the limit, while the writer still has more to give.
TEST_F(SpecialFiles, AnEndlessTokenFromAPipeIsRefusedAtOnce) {
  close(writer_);
  writer_ = -1;
  for (char filler : {'7', 'x', '\0'}) {
    SCOPED_TRACE(static_cast<int>(filler));
    std::thread writer([this, filler] {
      int fd = open(fifo_.c_str(), O_WRONLY);  // waits for the reader
      if (fd < 0) return;
      (void)!write(fd, "0 1 ", 4);
      const std::string chunk(4096, filler);
      while (write(fd, chunk.data(), chunk.size()) > 0) {
      }
      close(fd);  // the reader closed its end
    });
    EXPECT_TRUE(RefusedInTime([this] { return read_f_vector_file(fifo_.c_str()) == nullptr; }, "endless token"));
    writer.join();
  }
  writer_ = open(fifo_.c_str(), O_RDWR | O_NONBLOCK);
}

}  // namespace
