// NL through the client's exported operations over real packages: run-time words with NL commands
// set and interpreted through the handle, and the NL_RESULT line of each recognised answer.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "client/mivra.h"
#include "command_package.h"
#include "platform/audio_port.h"
#include "platform/environment.h"
#include "support/capture.h"
#include "support/config_ptr.h"
#include "utilities/config.h"
#include "utilities/messages.h"
#include "utilities/voxira_status.h"

namespace {

using nl_test::CommandPackage;

// Waits for the final event of a recognition.
class Finished {
 public:
  // The client takes a plain function and a user pointer, so a static member finds its object
  // through the pointer. The flag is changed under the mutex that the waiting side also holds
  // while it looks at it.
  static int Callback(void *user_data, int event, intptr_t) {
    auto *self = static_cast<Finished *>(user_data);
    std::lock_guard<std::mutex> lock(self->mutex_);
    // Once set, the flag stays set, whatever events follow the final one.
    self->done_ = event == 4 || self->done_;
    self->changed_.notify_all();
    return 0;
  }
  bool Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    // The condition is tested before sleeping, so an event that arrived before the call is not
    // lost, and a wakeup without it keeps waiting. After 60 seconds the result is false and a
    // stuck recognition fails the test.
    return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return done_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool done_ = false;
};

// A client handle over a package directory with settings, on the file loopback.
class Client {
 public:
  // The settings are taken by value because one is appended and the client interface wants
  // writable text. If building the configuration fails, the constructor returns with a null handle
  // and status -1, which the tests check and print.
  Client(const std::string &package, std::vector<std::string> settings) {
    // The loopback directory has to be in the environment before the client is initialised at the
    // end.
    platform_set_env_override(kAudioLoopbackVariable, loopback_.path().c_str());
    int status = -1;
    mivra_test::ConfigPtr config(VoxiraConfigBuild(package.c_str(), &status));
    if (config == nullptr) return;
    // Added before the pointers are collected, since a growing vector could move its strings and
    // leave the collected pointers dangling.
    settings.push_back("audio.Provider=native");
    std::vector<char *> args;
    for (std::string &s : settings) args.push_back(s.data());
    int count = static_cast<int>(args.size());
    // The old configuration is given up with release() and the returned one takes its place, so
    // the smart pointer never holds both.
    config.reset(VoxiraConfigFromStringArray(config.release(), &count, args.data(), "test", 0, 0, 0, &status));
    if (config == nullptr) return;
    handle_ = RCInitializePublicWrapper(config.get(), &status_);
  }
  // The body runs before the members are destroyed, so the client is shut down while the loopback
  // directory still exists, and the override is removed after that.
  ~Client() {
    if (handle_ != nullptr) RCTerminatePublicWrapper(handle_);
    platform_remove_env_override(kAudioLoopbackVariable);
  }
  RecClient *get() const { return handle_; }
  int status() const { return status_; }
  // Recognises the file; what the client printed to the standard output.
  std::string Recognize(const std::string &grammar, const std::string &file) {
    // This object lives on the stack while the client holds its address, so the callback is
    // unregistered below before the function returns.
    Finished finished;
    // Registered before the recognition starts, otherwise a quick finish could go unnoticed.
    RCRegisterCallbackPublicWrapper(handle_, 4, &Finished::Callback, &finished);
    mivra_test::OutputCapture capture;
    int status = RCRecognizeFilePublicWrapper(handle_, grammar.c_str(), file.c_str(), 0);
    // Waiting makes sense only if the start succeeded; without a recognition no final event would
    // come and the full minute would pass.
    bool done = status == VOXIRA_OK && finished.Wait();
    capture.Stop();
    RCRegisterCallbackPublicWrapper(handle_, 4, nullptr, nullptr);
    return done ? capture.out() : "<status " + std::to_string(status) + ">";
  }

 private:
  mivra_test::TempDir loopback_;
  RecClient *handle_ = nullptr;
  int status_ = -1;
};

std::string Interpret(RecClient *client, const char *sentence) {
  NLResult *nl = NLInitializeResultPublicWrapper(nullptr);
  int status = RCInterpretPublicWrapper(client, sentence, nullptr, nl);
  char text[512] = "";
  // The text is fetched only after a successful interpretation. Any failure turns into a "<status
  // ...>" string, which cannot be confused with an interpretation in braces and makes a failed
  // comparison readable.
  std::string shown = status == VOXIRA_OK && NLGetInterpretationStringPublicWrapper(nl, text, sizeof text) == 0
                          ? std::string(text)
                          : "<status " + std::to_string(status) + ">";
  NLFreeResultPublicWrapper(nl);
  return shown;
}

WordGrammarInfoList *Targets() {
  WordGrammarInfoList *list = WGILNewPublicWrapper();
  // Each row holds the word, its pronunciation and its NL command. The caller owns the returned
  // list and deletes it.
  const char *items[][3] = {{"menu", "m eh n y uw", "{ <target menu> }"}, {"left", "l eh f t", "{ <target left> }"}};
  for (const auto &i : items) {
    WordGrammarInfo *item = WGINewPublicWrapper(i[0]);
    WGISetPronunciationPublicWrapper(item, i[1]);
    WGISetNLCommandPublicWrapper(item, i[2]);
    WGILAddItemPublicWrapper(list, item);
    WGIDeletePublicWrapper(item);
  }
  return list;
}

class NLThroughTheClient : public ::testing::Test {
 protected:
  void SetUp() override { set_message_level(0); }
  void TearDown() override { set_message_level(4); }
};

TEST_F(NLThroughTheClient, RunTimeWordsSayWhatTheyMean) {
  CommandPackage package;
  ASSERT_TRUE(package.ok());
  Client client(package.dir(), package.Settings());
  ASSERT_NE(client.get(), nullptr) << client.status();
  // The words of TARGETS come only at run time, so before any are set "open menu" has no
  // interpretation.
  EXPECT_EQ(Interpret(client.get(), "open menu"), "{}");
  WordGrammarInfoList *targets = Targets();
  ASSERT_EQ(RCSetWordGrammarPublicWrapper(client.get(), targets, "TARGETS"), VOXIRA_OK);
  EXPECT_EQ(Interpret(client.get(), "open menu"), "{<target menu> <action open>}");
  EXPECT_EQ(Interpret(client.get(), "close left"), "{<target left> <action close>}");

  WordGrammarInfoList *from_file = WGILNewFromFilePublicWrapper((nl_test::kFixture + "/targets.wgil").c_str());
  ASSERT_NE(from_file, nullptr);
  // Emptying the label first proves that the next good answer comes from the list read from the
  // file and not from the words set earlier.
  ASSERT_EQ(RCSetWordGrammarPublicWrapper(client.get(), nullptr, "TARGETS"), VOXIRA_OK);
  EXPECT_EQ(Interpret(client.get(), "open menu"), "{}");
  ASSERT_EQ(RCSetWordGrammarPublicWrapper(client.get(), from_file, "TARGETS"), VOXIRA_OK);
  EXPECT_EQ(Interpret(client.get(), "open menu"), "{<target menu> <action open>}");

  // A recognition label that the NL grammar does not declare: recognition changed, NL refused.
  EXPECT_EQ(RCSetWordGrammarPublicWrapper(client.get(), targets, "PLACES"), VOXIRA_UNKNOWN_GRAMMAR);
  // An item whose command does not compile.
  WordGrammarInfoList *bad = WGILNewPublicWrapper();
  WordGrammarInfo *item = WGINewPublicWrapper("menu");
  WGISetPronunciationPublicWrapper(item, "m eh n y uw");
  // The command is complete at the closing brace, and the extra word after it is what must be
  // refused.
  WGISetNLCommandPublicWrapper(item, "{ <target menu> } garbage");
  WGILAddItemPublicWrapper(bad, item);
  WGIDeletePublicWrapper(item);
  EXPECT_EQ(RCSetWordGrammarPublicWrapper(client.get(), bad, "TARGETS"), VOXIRA_BAD_NL_COMMAND_STRING);
  // The refused list does not leave the earlier words in place: "open menu" worked with the list
  // from the file and has no meaning now.
  EXPECT_EQ(Interpret(client.get(), "open menu"), "{}");
  WGILDeletePublicWrapper(bad);
  WGILDeletePublicWrapper(from_file);
  WGILDeletePublicWrapper(targets);
}

TEST_F(NLThroughTheClient, ASpokenCommandPrintsItsInterpretation) {
  CommandPackage package;
  ASSERT_TRUE(package.ok());
  std::vector<std::string> settings = package.Settings();
  settings.push_back("rec.pass1.gp.Method=unflattened");
  Client client(package.dir(), settings);
  ASSERT_NE(client.get(), nullptr) << client.status();
  WordGrammarInfoList *targets = Targets();
  ASSERT_EQ(RCSetWordGrammarPublicWrapper(client.get(), targets, "TARGETS"), VOXIRA_OK);
  // The words must be set before this call, as the recording speaks "menu", which the package
  // learns only from that list.
  std::string out = client.Recognize(".main", nl_test::kFixture + "/open-menu.wav");
  EXPECT_NE(out.find("REC_RESULT: 'open menu'\n"), std::string::npos) << out;
  EXPECT_NE(out.find("NL_RESULT: {<target menu> <action open>}\n"), std::string::npos) << out;
  WGILDeletePublicWrapper(targets);
}

// Digit words return their digit, DIGITS joins them, and .main fills number.
const char kDigits[] = R"(
slot number
grammar DIGIT start=s
node s null succ=a,b,c,d,e,f,g,h,i,j,o
node a word label=one succ=z cmd=return("1")
node b word label=two succ=z cmd=return("2")
node c word label=three succ=z cmd=return("3")
node d word label=four succ=z cmd=return("4")
node e word label=five succ=z cmd=return("5")
node f word label=six succ=z cmd=return("6")
node g word label=seven succ=z cmd=return("7")
node h word label=eight succ=z cmd=return("8")
node i word label=nine succ=z cmd=return("9")
node j word label=zero succ=z cmd=return("0")
node o word label=oh succ=z cmd=return("0")
node z null,final
grammar DIGITS start=s
node s null succ=d
node d call label=DIGIT succ=r,e cmd=bind(0) cmd=return(var(0))
node r call label=DIGITS succ=e cmd=bind(1) cmd=return(strcat(var(0) var(1)))
node e null,final
grammar .main start=s
node s null succ=c
node c call label=DIGITS succ=e cmd=bind(0) cmd=fill(number var(0))
node e null,final
)";

TEST_F(NLThroughTheClient, EachAnswerOfAPackageWithNLPrintsItsInterpretation) {
  namespace fs = std::filesystem;
  // A directory of links gives a package that can take additional NL files while the original
  // stays untouched.
  mivra_test::TempDir package;
  for (const fs::directory_entry &entry : fs::directory_iterator(nl_test::kRepository + "/packages/digits-16k"))
    fs::create_symlink(fs::canonical(entry.path()), package.path() / entry.path().filename());
  nlwriter::Grammar nl;
  std::istringstream description(kDigits);
  std::string error;
  ASSERT_TRUE(nlwriter::ParseDescription(description, &nl, &error)) << error;
  nlwriter::Files files = nlwriter::Write(nl);
  // The NL files are written before the client is created, because it reads the package while it
  // starts.
  files.shared.Save(package.File("nl_shared_info"));
  files.server.Save(package.File("nl_server_info"));
  Client client(package.path().string(),
                {"rec.pass1.gp.NodeArray=" + std::string(MIVRA_BINARY_DIR) + "/grammars/digits-digits-16k.nodes",
                 "package.NumGrammars=1", "package.GrammarName0=.main", "package.NLDefined=1", "rec.Interpret=TRUE"});
  ASSERT_NE(client.get(), nullptr) << client.status();
  std::string out = client.Recognize(".main", nl_test::kRepository + "/packages/samples/six-four-one.wav");
  // DIGITS works from the right. "one" alone returns 1; "four" binds 4, gets 1 from the inner call
  // and joins them to 41; "six" joins 6 and 41 to 641. Searching for both lines as one text also
  // demands that the NL line directly follows its recognition line.
  EXPECT_NE(out.find("REC_RESULT: 'six four one'\nNL_RESULT: {<number 641>}\n"), std::string::npos) << out;
  // Here "oh" counts as 0. Joining text and not adding numbers makes "two oh" 20.
  EXPECT_EQ(Interpret(client.get(), "two oh"), "{<number 20>}");
}

TEST_F(NLThroughTheClient, APackageWithoutSlotsIsServedWithoutNL) {
  mivra_test::TempDir package;
  namespace fs = std::filesystem;
  for (const fs::directory_entry &entry : fs::directory_iterator(nl_test::kRepository + "/packages/digits-16k"))
    fs::create_symlink(fs::canonical(entry.path()), package.path() / entry.path().filename());
  // Raised from the fixture's level 0 so that the notice about missing slots is printed and can be
  // captured.
  set_message_level(1);
  mivra_test::OutputCapture capture;
  Client client(package.path().string(),
                {"rec.pass1.gp.NodeArray=" + std::string(MIVRA_BINARY_DIR) + "/grammars/digits-digits-16k.nodes",
                 "package.NumGrammars=1", "package.GrammarName0=.main", "package.NLDefined=1"});
  capture.Stop();
  // Missing slots are not fatal: the client must still come up although the settings declare NL.
  ASSERT_NE(client.get(), nullptr) << client.status();
  EXPECT_NE(capture.err().find("NON-FATAL ERROR: RtRecPossiblyInitNL: Didn't find any slots, not doing NL\n"),
            std::string::npos)
      << capture.err();
  set_message_level(0);
  std::string out = client.Recognize(".main", nl_test::kRepository + "/packages/samples/six-four-one.wav");
  EXPECT_NE(out.find("REC_RESULT: 'six four one'\n"), std::string::npos) << out;
  // The search leaves out the colon, so an NL line of whatever content would fail the test.
  EXPECT_EQ(out.find("NL_RESULT"), std::string::npos) << out;
}

}  // namespace
