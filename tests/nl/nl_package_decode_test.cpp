// A package that interprets: the shipped 16 kHz models and digits grammar with a digits NL grammar
// beside them. A client recognising a synthesised "one two three" prints the interpretation and
// hands it out with the answer; the client's start-up counts the package's slots.

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "client/handle/client_shutdown.h"
#include "client/handle/rec_client.h"
#include "client/requests/callbacks.h"
#include "client/requests/requests.h"
#include "client/results/rec_result_read.h"
#include "nl-grammar-writer/description.h"
#include "nl-grammar-writer/nl_grammar_writer.h"
#include "nl/nl_result.h"
#include "recognizer/pass/pass_engines.h"
#include "support/capture.h"
#include "support/client_fixture.h"
#include "support/config_ptr.h"
#include "support/temp_dir.h"
#include "utilities/config.h"
#include "utilities/messages.h"
#include "utilities/voxira_status.h"

using namespace mivra_test;

namespace {

const std::string kRepository = MIVRA_TEST_DATA_DIR "/../..";

// Digit words return their digit, DIGITS joins them, and the grammar the package recognises with
// (".main") fills number: the interpreter takes the recognition grammar's name as its top grammar.
const char kDigitsNL[] = R"(
slot number
slot city
slot count
grammar DIGIT start=s
node s null succ=a,b,c,d,e,f,g,h,i,z0,o
node a word label=one succ=z cmd=return("1")
node b word label=two succ=z cmd=return("2")
node c word label=three succ=z cmd=return("3")
node d word label=four succ=z cmd=return("4")
node e word label=five succ=z cmd=return("5")
node f word label=six succ=z cmd=return("6")
node g word label=seven succ=z cmd=return("7")
node h word label=eight succ=z cmd=return("8")
node i word label=nine succ=z cmd=return("9")
node z0 word label=zero succ=z cmd=return("0")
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

bool Contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// The text spoken by a training voice at 16 kHz, unpadded (digital silence draws insertions from
// these models); empty when the synthesiser or the resampler is missing.
std::string Synthesise(const TempDir &dir, const std::string &text) {
  const std::string raw = dir.File("raw.wav"), out = dir.File("spoken.wav");
  const std::string command = "espeak-ng -v en-us -s 150 -w '" + raw + "' '" + text + "' >/dev/null 2>&1 && sox '" +
                              raw + "' -r 16000 -c 1 -b 16 '" + out + "' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0 ? out : "";
}

class InterpretingPackage : public ::testing::Test {
 protected:
  void SetUp() override {
    PassInstallEngines(nullptr);
    nlwriter::Grammar grammar;
    std::istringstream in(kDigitsNL);
    std::string error;
    ASSERT_TRUE(nlwriter::ParseDescription(in, &grammar, &error)) << error;
    nlwriter::Files files = nlwriter::Write(grammar);
    files.shared.Save(nl_dir_.File("nl_shared_info"));
    files.server.Save(nl_dir_.File("nl_server_info"));
  }

  // The package's configuration with the digits grammar, and the NL files' directory as its
  // location (the models are found at build time).
  ConfigPtr Config(const std::string &location, const char *nl_defined = "1") {
    int status = -1;
    ConfigPtr config(VoxiraConfigBuild((kRepository + "/packages/digits-16k").c_str(), &status));
    if (config == nullptr) return config;
    std::vector<std::string> settings = {
        "rec.pass1.gp.NodeArray=" + std::string(MIVRA_BINARY_DIR) + "/grammars/digits-digits-16k.nodes",
        "package.NumGrammars=1", "package.GrammarName0=.main", "package.Location=" + location,
        std::string("package.NLDefined=") + nl_defined, "rec.Interpret=TRUE"};
    std::vector<char *> args;
    for (std::string &s : settings) args.push_back(s.data());
    int count = static_cast<int>(args.size());
    config.reset(VoxiraConfigFromStringArray(config.release(), &count, args.data(), "test", 0, 0, 0, &status));
    return config;
  }

  TempDir nl_dir_;
  TempDir audio_dir_;
};

TEST_F(InterpretingPackage, ARecognisedSentenceFillsTheSlotAndIsPrinted) {
  const std::string wav = Synthesise(audio_dir_, "one two three");
  if (wav.empty()) GTEST_SKIP() << "espeak-ng or sox is not installed";
  platform_set_env_override(kAudioLoopbackVariable, audio_dir_.path().c_str());
  ConfigPtr config = Config(nl_dir_.path().string());
  ASSERT_NE(config, nullptr);

  OutputCapture capture;
  int status = -1;
  RecClient *client = RCInitialize(config.get(), &status);
  if (client == nullptr) {
    capture.Stop();
    platform_remove_env_override(kAudioLoopbackVariable);
    FAIL() << status << capture.err();
  }
  EventLog events;
  events.Register(client, {4});
  ASSERT_EQ(RCRecognizeFile(client, ".main", wav.c_str(), 0), VOXIRA_OK);
  ASSERT_TRUE(events.WaitFor(4));
  NLResult *nl = NLInitializeResult(nullptr);
  const int got = RecResultNLResult(RCGetRecResult(client, 0), 0, nl);
  char text[256] = "";
  NLGetInterpretationString(nl, text, sizeof text);
  NLFreeResult(nl);
  RCTerminate(client);
  capture.Stop();
  platform_remove_env_override(kAudioLoopbackVariable);

  EXPECT_EQ(events.Last(4).answer, "one two three") << capture.err();
  EXPECT_TRUE(Contains(capture.err() + capture.out(), "Found 3 slots\n"));
  EXPECT_TRUE(Contains(capture.out(), "NL_RESULT: {<number 123>}\n")) << capture.out();
  EXPECT_EQ(got, VOXIRA_OK);
  EXPECT_STREQ(text, "{<number 123>}");
}

TEST_F(InterpretingPackage, StartUpWithoutSlotsGoesOnWithoutInterpretation) {
  TempDir empty;
  nlwriter::Grammar grammar;
  std::istringstream in("grammar .main start=s\nnode s word label=one succ=e\nnode e null,final\n");
  std::string error;
  ASSERT_TRUE(nlwriter::ParseDescription(in, &grammar, &error)) << error;
  nlwriter::Files files = nlwriter::Write(grammar);
  files.shared.Save(empty.File("nl_shared_info"));
  files.server.Save(empty.File("nl_server_info"));
  platform_set_env_override(kAudioLoopbackVariable, audio_dir_.path().c_str());
  ConfigPtr config = Config(empty.path().string());
  ASSERT_NE(config, nullptr);
  OutputCapture capture;
  int status = -1;
  RecClient *client = RCInitialize(config.get(), &status);
  capture.Stop();
  platform_remove_env_override(kAudioLoopbackVariable);
  ASSERT_NE(client, nullptr) << status;
  EXPECT_EQ(client->nl_defined, 0);
  EXPECT_TRUE(Contains(capture.err() + capture.out(), "Didn't find any slots, not doing NL\n"));
  RCTerminate(client);
}

}  // namespace
