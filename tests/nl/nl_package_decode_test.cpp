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

// Writes the NL files of the description into the directory.
void WriteNLFiles(const TempDir &dir, const std::string &description) {
  nlwriter::Grammar grammar;
  std::istringstream in(description);
  std::string error;
  ASSERT_TRUE(nlwriter::ParseDescription(in, &grammar, &error)) << error;
  nlwriter::Files files = nlwriter::Write(grammar);
  files.shared.Save(dir.File("nl_shared_info"));
  files.server.Save(dir.File("nl_server_info"));
}

// What one client session printed and answered.
struct Session {
  bool started = false;
  int status = -1;
  bool nl_defined = false;
  std::string out, err;
  EventLog::Event answer{0, 0, {}};
  int nl_status = -1;
  std::string nl_text;
};

class InterpretingPackage : public ::testing::Test {
 protected:
  void SetUp() override { PassInstallEngines(nullptr); }

  // The package's configuration with the digits grammar, and the NL files' directory as its
  // location (the models are found at build time).
  static ConfigPtr Config(const std::string &location) {
    int status = -1;
    ConfigPtr config(VoxiraConfigBuild((kRepository + "/packages/digits-16k").c_str(), &status));
    if (config == nullptr) return config;
    std::vector<std::string> settings = {
        "rec.pass1.gp.NodeArray=" + std::string(MIVRA_BINARY_DIR) + "/grammars/digits-digits-16k.nodes",
        "package.NumGrammars=1", "package.GrammarName0=.main", "package.Location=" + location,
        "package.NLDefined=1", "rec.Interpret=TRUE"};
    std::vector<char *> args;
    for (std::string &s : settings) args.push_back(s.data());
    int count = static_cast<int>(args.size());
    config.reset(VoxiraConfigFromStringArray(config.release(), &count, args.data(), "test", 0, 0, 0, &status));
    return config;
  }

  // Starts a client over the NL files of `location` and recognises the file when one is named.
  Session Run(const TempDir &location, const std::string &wav) {
    Session session;
    platform_set_env_override(kAudioLoopbackVariable, audio_dir_.path().c_str());
    ConfigPtr config = Config(location.path().string());
    OutputCapture capture;
    RecClient *client = config != nullptr ? RCInitialize(config.get(), &session.status) : nullptr;
    if (client != nullptr) {
      session.started = true;
      session.nl_defined = client->nl_defined != 0;
      EventLog events;
      events.Register(client, {4});
      if (!wav.empty() && RCRecognizeFile(client, ".main", wav.c_str(), 0) == VOXIRA_OK && events.WaitFor(4)) {
        session.answer = events.Last(4);
        NLResult *nl = NLInitializeResult(nullptr);
        session.nl_status = RecResultNLResult(RCGetRecResult(client, 0), 0, nl);
        char text[256] = "";
        NLGetInterpretationString(nl, text, sizeof text);
        session.nl_text = text;
        NLFreeResult(nl);
      }
      RCTerminate(client);
    }
    capture.Stop();
    platform_remove_env_override(kAudioLoopbackVariable);
    session.out = capture.out();
    session.err = capture.err();
    return session;
  }

  TempDir audio_dir_;
};

TEST_F(InterpretingPackage, ARecognisedSentenceFillsTheSlotAndIsPrinted) {
  const std::string wav = Synthesise(audio_dir_, "one two three");
  if (wav.empty()) GTEST_SKIP() << "espeak-ng or sox is not installed";
  TempDir nl;
  WriteNLFiles(nl, kDigitsNL);
  const Session session = Run(nl, wav);
  ASSERT_TRUE(session.started) << session.status << session.err;
  EXPECT_EQ(session.answer.answer, "one two three") << session.err;
  EXPECT_TRUE(Contains(session.err + session.out, "Found 3 slots\n"));
  EXPECT_TRUE(Contains(session.out, "NL_RESULT: {<number 123>}\n")) << session.out;
  EXPECT_EQ(session.nl_status, VOXIRA_OK);
  EXPECT_EQ(session.nl_text, "{<number 123>}");
}

TEST_F(InterpretingPackage, AnNLGrammarWithoutTheRecognitionGrammarsNameFailsTheUtterance) {
  const std::string wav = Synthesise(audio_dir_, "one two three");
  if (wav.empty()) GTEST_SKIP() << "espeak-ng or sox is not installed";
  std::string description = kDigitsNL;
  description.replace(description.find("grammar .main"), std::string("grammar .main").size(), "grammar top");
  TempDir nl;
  WriteNLFiles(nl, description);
  const Session session = Run(nl, wav);
  ASSERT_TRUE(session.started) << session.status << session.err;
  EXPECT_TRUE(Contains(session.err, "Unknown grammar: \".main\"!")) << session.err;
  EXPECT_FALSE(Contains(session.out, "NL_RESULT:"));
  EXPECT_EQ(session.answer.answers, 0);
}

TEST_F(InterpretingPackage, StartUpWithoutSlotsGoesOnWithoutInterpretation) {
  TempDir nl;
  WriteNLFiles(nl, "grammar .main start=s\nnode s word label=one succ=e\nnode e null,final\n");
  const Session session = Run(nl, "");
  ASSERT_TRUE(session.started) << session.status << session.err;
  EXPECT_FALSE(session.nl_defined);
  EXPECT_TRUE(Contains(session.err + session.out, "Didn't find any slots, not doing NL\n"));
}

}  // namespace
