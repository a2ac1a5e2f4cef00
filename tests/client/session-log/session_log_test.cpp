// The session log: its header, request and setter lines, dumps, appending, and whole lines when
// several clients and threads write at once.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "client/parameters/client_parameters.h"
#include "client/requests/requests.h"
#include "client/session-log/date_strings.h"
#include "client/session-log/logfile.h"
#include "client/session-log/session_log.h"
#include "support/capture.h"
#include "support/client_fixture.h"
#include "utilities/version.h"

using mivra_test::ClientHandle;
using mivra_test::EventLog;
using mivra_test::FakeRecognizer;
using mivra_test::OutputCapture;

namespace {

namespace fs = std::filesystem;

// Exercises the text log that a client keeps for its session, mostly by setting parameters or
// running a recognition and then reading LOGFILE.txt back. The local clock is replaced by a fixed
// time, so dated lines and directory names can be compared exactly. Setting the record directory
// makes the directory and writes the header, and later requests and setters append to the same
// file. The end line is written when the handle is terminated, so tests that look for it terminate
// first. Stub recognizers supply answers where request lines are needed, and the last test has two
// clients write to one file from many threads.
bool PinnedClock(std::tm *tm) {
  *tm = std::tm{};
  // Years count from 1900 and months from 0, so this is August 1998; weekday 3 is Wednesday,
  // counted from Sunday as 0.
  tm->tm_year = 98;
  tm->tm_mon = 7;
  tm->tm_mday = 26;
  tm->tm_hour = 14;
  tm->tm_min = 5;
  tm->tm_sec = 9;
  tm->tm_wday = 3;
  return true;
}

// Holds the fixed clock for its lifetime and puts the previous one back at the end, so tests do
// not leave it behind, even when an assertion returns early.
class ClockPin {
 public:
  ClockPin() : previous_(set_local_clock(&PinnedClock)) {}
  ~ClockPin() { set_local_clock(previous_); }

 private:
  LocalClock previous_;
};

// A file that cannot be opened gives an empty string, so a check that some text is absent passes
// for a missing log too.
std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Splits at newlines and drops them. Blank lines stay as empty strings, and a newline at the very
// end adds no further line.
std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool Contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// Waits up to 20 seconds for the client's workers to finish, and returns on a timeout without
// reporting it.
void WaitIdle(RecClient *client) {
  std::unique_lock<std::mutex> lock(client->workers_mutex);
  client->workers_done.wait_for(lock, std::chrono::seconds(20), [&] { return client->workers_running == 0; });
}

TEST(SessionDates, TextAndPathOfThePinnedClock) {
  ClockPin pin;
  char text[256], path[256];
  ASSERT_EQ(get_date_strings(text, path, sizeof text), 1);
  EXPECT_STREQ(text, "Wed Aug 26 14:05:09 1998\n");
  EXPECT_STREQ(path, "1998/08August/26/14_05_09");
  char small[8];
  ASSERT_EQ(get_date_strings(small, path, sizeof small), 1);
  // The size includes the terminating null, so 8 bytes hold 7 characters. Cutting the text is not
  // a failure: the call still returns 1.
  EXPECT_STREQ(small, "Wed Aug");
  EXPECT_EQ(get_date_strings(nullptr, path, 8), 0);
}

// The pin is declared before the handle, so the clock is fixed before the client starts and stays
// so until the client has been destroyed.
class SessionLog : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(h(), nullptr); }
  RecClient *h() { return handle_.get(); }
  // Names a directory that does not exist yet. Setting client.RecordDirectory creates it; tests
  // that bypass the setter create it themselves.
  std::string Dir() const { return handle_.dir().File("session"); }
  std::string Log() const { return Dir() + "/LOGFILE.txt"; }
  ClockPin pin_;
  ClientHandle handle_{8000};
};

TEST_F(SessionLog, HeaderWithoutPackage) {
  ASSERT_EQ(RCSetStringParameter(h(), "client.RecordDirectory", Dir().c_str()), VOXIRA_OK);
  std::vector<std::string> lines = Lines(ReadFile(Log()));
  std::vector<std::string> expected = {
      "SESSION_BEGIN:           Wed Aug 26 14:05:09 1998",
      "",
      "MACHINE_TYPE:          Linux",
      "MACHINE_ARCHITECTURE:  <UNKNOWN>",
      "",
      "MIVRA_VERSION:         1004",
      std::string("VERSION_NAME:          ") + VoxiraVersionName(),
      "VERSION_NUMBER:        " + std::to_string(VoxiraVersionNumber()),
      std::string("VERSION_DATE:          ") + VoxiraVersionDate(),
      "PACKAGE_LOCATION:      NO PACKAGE!",
      "",
      "Configuration Created via:",
  };
  // Has to stop the test when the log is too short, since the loop indexes by the expected lines.
  // What follows them is searched rather than compared by position.
  ASSERT_GE(lines.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << i;
  EXPECT_TRUE(std::find(lines.begin(), lines.end(), "Recognizer Configuration contains:") != lines.end());
  EXPECT_TRUE(Contains(ReadFile(Log()), "rec.SamplingRate"));
  // No grammar dump without a recognizer.
  EXPECT_FALSE(Contains(ReadFile(Log()), "Grammar file"));
}

TEST_F(SessionLog, MissingGrammarFilesAreNotedAndTheHeaderGoesOn) {
  OutputCapture capture_;
  // The names of the three files come from appending their suffixes to the package location, so a
  // location that does not exist makes all of them missing.
  ClientHandle packaged(8000, {{"package.Location", "/nonexistent/pkg"}});
  ASSERT_NE(packaged.get(), nullptr);
  FakeRecognizer::Shared fake;
  // The header dumps the grammar files only for a client with a recognizer, so one is installed
  // before the directory is set.
  packaged.UseFake(&fake);
  ASSERT_EQ(RCSetStringParameter(packaged.get(), "client.RecordDirectory", Dir().c_str()), VOXIRA_OK);
  std::string log = ReadFile(Log());
  EXPECT_TRUE(Contains(log, "PACKAGE_LOCATION:      /nonexistent/pkg\n\n"));
  EXPECT_TRUE(Contains(log, "\nCouldn't find Grammar file '/nonexistent/pkg.grammar'\n"));
  EXPECT_TRUE(Contains(log, "\nCouldn't find Slot Definitions file '/nonexistent/pkg.slot_definitions'\n"));
  EXPECT_TRUE(Contains(log, "\nCouldn't find Dictionary file '/nonexistent/pkg.dictionary'\n"));
  // This part follows the package files in the header, which shows that the missing ones did not
  // end it.
  EXPECT_TRUE(Contains(log, "Configuration Created via:\n"));
  capture_.Stop();
  EXPECT_TRUE(Contains(capture_.err(), "DumpFile: Couldn't open Grammar file '/nonexistent/pkg.grammar'"));
}

TEST_F(SessionLog, GrammarFilesAreCopiedIntoTheLog) {
  std::string base = handle_.dir().File("pkg");
  handle_.dir().Write("pkg.grammar", "main: one | two\n");
  ClientHandle packaged(8000, {{"package.Location", base.c_str()}});
  FakeRecognizer::Shared fake;
  packaged.UseFake(&fake);
  ASSERT_EQ(RCSetStringParameter(packaged.get(), "client.RecordDirectory", Dir().c_str()), VOXIRA_OK);
  EXPECT_TRUE(Contains(ReadFile(Log()), "\nGrammar file contains:\nmain: one | two\n\n\n"));
}

TEST_F(SessionLog, ByTimeNestsTheDatedPathBelowTheDirectory) {
  // Must come before the directory, because setting the directory builds the dated path and starts
  // the log there.
  ASSERT_EQ(RCSetIntParameter(h(), "client.RecordDirectoryByTime", 1), VOXIRA_OK);
  ASSERT_EQ(RCSetStringParameter(h(), "client.RecordDirectory", Dir().c_str()), VOXIRA_OK);
  std::string dated = Dir() + "/1998/08August/26/14_05_09";
  EXPECT_TRUE(fs::exists(dated + "/LOGFILE.txt"));
  char text[1024];
  ASSERT_EQ(RCGetStringParameter(h(), "client.RecordDirectory", text, sizeof text), VOXIRA_OK);
  // Reading the parameter back gives the full dated path, not the directory that was passed in.
  EXPECT_EQ(text, dated);
}

// Answers "one two" with word confidences 60 and 80.
class WordsRecognizer final : public ClientRecognizer {
 public:
  int StartUtterance(const char *, int) override { return 0; }
  int ProcessSamples(const short *, int, int) override { return 0; }
  int EndUtterance(RecResult *result) override {
    RRInternalClear(result);
    RRInternalSetNumAnswers(result, 1);
    RRInternalSetNumFrames(result, 10);
    const int words[] = {60, 80};
    RRInternalSetRes(result, 0, "one two", -1000, 70, nullptr);
    return RRInternalSetWordConfidence(result, 0, 2, words);
  }
  int AbortUtterance() override { return 0; }
  int SetIntParameter(const char *, int) override { return 0; }
  int Delete() override { return 0; }
};

TEST_F(SessionLog, RequestSetterAndEndLines) {
  RtRecInstallRecognizer(h(), std::make_unique<WordsRecognizer>());
  h()->grammars.assign(1, ".digits");
  EventLog events;
  // Registers for event 4 alone, the one that ends the wait below.
  events.Register(h(), {4});
  ASSERT_EQ(RCSetStringParameter(h(), "client.RecordDirectory", Dir().c_str()), VOXIRA_OK);
  ASSERT_EQ(RCSetIntParameter(h(), "client.WriteWaveforms", 1), VOXIRA_OK);
  ASSERT_EQ(RCSetFloatParameter(h(), "ep.EndSeconds", 0.75f), VOXIRA_OK);
  // Host text is data, never a format.
  ASSERT_EQ(RCSetStringParameter(h(), "client.LogString", "%s%n"), VOXIRA_OK);
  ASSERT_EQ(RCSetStringParameter(h(), "client.LogMessage", "said %d"), VOXIRA_OK);
  std::string wav = handle_.dir().File("in.wav");
  mivra_test::WriteWav(wav, std::vector<int16_t>(4000, 300), 8000);
  ASSERT_EQ(RCRecognizeFile(h(), nullptr, wav.c_str(), 0), VOXIRA_OK);
  ASSERT_TRUE(events.WaitFor(4));
  WaitIdle(h());
  // Terminated before the log is read, since that is what writes the SESSION_END line.
  ASSERT_EQ(handle_.Terminate(), VOXIRA_OK);
  std::string log = ReadFile(Log());
  for (const char *line : {"RCSetIntParameter:     client.WriteWaveforms = 1\n",
                           "RCSetFloatParameter:   ep.EndSeconds = 0.750000\n",
                           "RCSetStringParameter:  client.LogString = %s%n\n",
                           "%s%n:             said %d\n",
                           "GRAMMAR:               .digits\n",
                           "HYP:                   one two\n",
                           "CONFIDENCE:            70\n",
                           "WORD_CONFIDENCE[2]:    60 80 \n",
                           "AUDIOCHECK:            Truncation= ",
                           "SESSION_END:           Wed Aug 26 14:05:09 1998\n\n\n"})
    EXPECT_TRUE(Contains(log, line)) << line << "\n---\n" << log;
  // The recording gets a numbered name in the record directory, starting at 00.
  EXPECT_TRUE(Contains(log, "\nFILENAME:              " + Dir() + "/utt00.wav\n")) << log;
  // Request lines come in the order of the request: the file, the answer, the summary.
  EXPECT_LT(log.find("FILENAME:"), log.find("GRAMMAR:"));
  EXPECT_LT(log.find("HYP:"), log.find("AUDIOCHECK:"));
}

TEST_F(SessionLog, WritingWaveformsAtStartUpStartsTheSessionThere) {
  const std::string dir = Dir();
  // Both values are in the configuration from the start, so the log must begin during
  // initialization without a setter being called.
  ClientHandle logged(8000, {{"client.WriteWaveforms", "TRUE"}, {"client.RecordDirectory", dir.c_str()}});
  ASSERT_NE(logged.get(), nullptr);
  EXPECT_EQ(logged.get()->session_log, 1);
  // A search backwards from position 0 can match only at the start, so this tests that the log
  // begins with the header.
  EXPECT_EQ(ReadFile(Log()).rfind("SESSION_BEGIN:           Wed Aug 26 14:05:09 1998\n", 0), 0u);
}

TEST_F(SessionLog, AnExistingLogIsAppendedTo) {
  fs::create_directories(Dir());
  { std::ofstream(Log()) << "earlier session\n"; }
  ASSERT_EQ(RCSetStringParameter(h(), "client.RecordDirectory", Dir().c_str()), VOXIRA_OK);
  std::vector<std::string> lines = Lines(ReadFile(Log()));
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "earlier session");
  EXPECT_EQ(lines[1].rfind("SESSION_BEGIN:", 0), 0u);
}

TEST_F(SessionLog, ALongValueIsCutToOneWholeEntry) {
  ASSERT_EQ(RCSetStringParameter(h(), "client.RecordDirectory", Dir().c_str()), VOXIRA_OK);
  // Long enough to exceed the size of one log entry.
  std::string value(5000, 'v');
  ASSERT_EQ(RCSetStringParameter(h(), "client.LogString", value.c_str()), VOXIRA_OK);
  ASSERT_EQ(RCSetStringParameter(h(), "client.LogMessage", "next"), VOXIRA_OK);
  std::vector<std::string> lines = Lines(ReadFile(Log()));
  auto setter = std::find_if(lines.begin(), lines.end(), [](const std::string &l) {
    return l.rfind("RCSetStringParameter:  client.LogString = ", 0) == 0;
  });
  ASSERT_NE(setter, lines.end());
  // The entry buffer also holds the newline and the terminating null. Splitting into lines drops
  // both, leaving two characters fewer than its size.
  EXPECT_EQ(setter->size(), static_cast<size_t>(kLogEntrySize - 2));
  ASSERT_NE(setter + 1, lines.end());
  // The cut entry kept its newline; otherwise the next entry would have been joined to its end.
  EXPECT_EQ((setter + 1)->rfind("RCSetStringParameter:  client.LogMessage = next", 0), 0u);
}

TEST_F(SessionLog, SwitchedOnByReadsAndWritesOfClientSettings) {
  // Start-up with the log off: nothing is written until a client setting is touched.
  char text[64];
  // This setting is the exception: it leaves the log off, so the directory can still be chosen
  // before the header is written.
  ASSERT_EQ(RCSetIntParameter(h(), "client.RecordDirectoryByTime", 0), VOXIRA_OK);
  EXPECT_EQ(h()->session_log, 0);
  {
    // The directory is set before the switch so that the header lands there.
    std::lock_guard<std::mutex> lock(h()->text_mutex);
    h()->record_directory = Dir();
  }
  fs::create_directories(Dir());
  // Touching the setting switches the log on even though the value 0 turns waveform writing off.
  EXPECT_EQ(RCSetIntParameter(h(), "client.WriteWaveforms", 0), VOXIRA_OK);
  EXPECT_EQ(h()->session_log, 1);
  EXPECT_TRUE(Contains(ReadFile(Log()), "SESSION_BEGIN:"));
  EXPECT_EQ(RCGetStringParameter(h(), "client.FilenameRecorded", text, sizeof text), VOXIRA_OK);
  // One header only: the log was on already.
  std::string log = ReadFile(Log());
  // The first and the last occurrence are at the same place, so there is exactly one header.
  EXPECT_EQ(log.find("SESSION_BEGIN:"), log.rfind("SESSION_BEGIN:"));
}

TEST_F(SessionLog, AnEmptyDirectoryMeansTheCurrentOne) {
  // The working directory belongs to the whole process, so it is saved here and restored once the
  // client has written its last line.
  fs::path previous = fs::current_path();
  fs::create_directories(Dir());
  fs::current_path(Dir());
  EXPECT_EQ(RCSetStringParameter(h(), "client.RecordDirectory", ""), VOXIRA_OK);
  EXPECT_EQ(handle_.Terminate(), VOXIRA_OK);  // its end line too goes to the current directory
  fs::current_path(previous);
  EXPECT_TRUE(Contains(ReadFile(Log()), "SESSION_BEGIN:"));
  EXPECT_TRUE(Contains(ReadFile(Log()), "SESSION_END:"));
}

TEST_F(SessionLog, WritersReportWhatTheyCannotOpen) {
  OutputCapture capture_;
  EXPECT_EQ(WriteLogfile(nullptr, "LOGFILE.txt", "x"), 0);
  // The writers do not create directories; a missing one is reported on standard error and gives
  // 0.
  EXPECT_EQ(WriteLogfile("/nonexistent/dir", "LOGFILE.txt", "x\n"), 0);
  EXPECT_EQ(WriteLogfile(Dir().c_str(), "", "x\n"), 0);  // no log name yet
  EXPECT_EQ(LogfileDumpGrammar("/nonexistent/dir", "LOGFILE.txt", "/p"), 0);
  fs::create_directories(Dir());
  std::string file = handle_.dir().Write("dict.txt", "one w ah n\n");
  EXPECT_EQ(LogfileDumpDictionaryFile(Dir().c_str(), "LOGFILE.txt", file.c_str(), "Forced Alignment Dictionary"), 1);
  // The log itself can be opened here, so the failure is noted in it as well as being returned as
  // 0.
  EXPECT_EQ(LogfileDumpDictionaryFile(Dir().c_str(), "LOGFILE.txt", "/nonexistent", "Forced Alignment Dictionary"), 0);
  capture_.Stop();
  EXPECT_TRUE(Contains(capture_.err(), "WriteLogfile: Couldn't open logfile '/nonexistent/dir/LOGFILE.txt'"));
  EXPECT_TRUE(Contains(capture_.err(), "LogfileDumpGrammar: Couldn't open logfile '/nonexistent/dir/LOGFILE.txt'"));
  std::string log = ReadFile(Log());
  EXPECT_TRUE(Contains(log, "\nForced Alignment Dictionary file contains:\none w ah n\n\n\n"));
  EXPECT_TRUE(Contains(log, "\nCouldn't find Forced Alignment Dictionary file '/nonexistent'\n"));
}

TEST(SessionLogConcurrency, EntriesOfTwoClientsAndEightThreadsStayWhole) {
  OutputCapture capture;
  // Two handles on one file: a lock kept in each client would order its own threads but not those
  // of the other.
  ClientHandle a(8000), b(8000);
  ASSERT_NE(a.get(), nullptr);
  ASSERT_NE(b.get(), nullptr);
  std::string dir = a.dir().File("shared");
  // Both directories are set before the threads start, so the headers are in the file before the
  // first entry.
  ASSERT_EQ(RCSetStringParameter(a.get(), "client.RecordDirectory", dir.c_str()), VOXIRA_OK);
  ASSERT_EQ(RCSetStringParameter(b.get(), "client.RecordDirectory", dir.c_str()), VOXIRA_OK);
  constexpr int kThreads = 4, kEntries = 500;
  std::vector<std::thread> threads;
  for (RecClient *client : {a.get(), b.get()})
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([client, t] {
        // Long enough that a torn write would show.
        std::string tail(300, static_cast<char>('a' + t));
        for (int i = 0; i < kEntries; ++i) RtRecLog(client, "ENTRY %d %d %s.\n", t, i, tail.c_str());
      });
  for (std::thread &thread : threads) thread.join();
  int entries = 0;
  for (const std::string &line : Lines(ReadFile(dir + "/LOGFILE.txt"))) {
    // Skips the headers and setter lines that both clients wrote.
    if (line.rfind("ENTRY ", 0) != 0) continue;
    ++entries;
    // The thread number is a single digit right after the six characters of "ENTRY ".
    int t = line[6] - '0';
    ASSERT_TRUE(t >= 0 && t < kThreads) << line;
    // The entry number starts at index 8, so the next space ends it. In "ENTRY 2 17 ccc" that
    // space is at 10 and the tail starts at 11.
    std::string tail = line.substr(line.find(' ', 8) + 1);
    EXPECT_EQ(tail, std::string(300, static_cast<char>('a' + t)) + ".") << line;
  }
  // 2 clients * 4 threads * 500 entries = 4000. An entry lost or merged into another line would
  // change the count even if the remaining lines looked whole.
  EXPECT_EQ(entries, 2 * kThreads * kEntries);
}

}  // namespace
