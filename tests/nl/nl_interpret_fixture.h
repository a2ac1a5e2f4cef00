/*
 * Turns a textual grammar description into the two package files, loads them back through the real
 * reader, and runs sentences against the result. Each run overwrites the one result held here and
 * the captured messages, which the tests then read as text. Construction must succeed before
 * anything else is used, since a description that does not parse leaves no grammar or interpreter
 * behind.
 */
#pragma once
// A described NL grammar written to a temporary package and read back, with an interpreter over
// it, for the interpretation tests.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "nl-grammar-writer/description.h"
#include "nl-grammar-writer/nl_grammar_writer.h"
#include "nl/nl_interpreter.h"
#include "nl/nl_result.h"
#include "nl/nl_static_grammar.h"
#include "support/capture.h"
#include "support/temp_dir.h"

namespace nl_test {

class Interpreting {
 public:
  explicit Interpreting(const std::string &description) {
    nlwriter::Grammar described;
    std::istringstream in(description);
    std::string error;
    ok_ = nlwriter::ParseDescription(in, &described, &error);
    EXPECT_TRUE(ok_) << error;
    if (!ok_) return;
    nlwriter::Files files = nlwriter::Write(described);
    // The reader is given only the directory, so the files must carry the names it looks for
    // there.
    files.shared.Save(dir_.File("nl_shared_info"));
    files.server.Save(dir_.File("nl_server_info"));
    int status = -1;
    grammar_ = std::make_unique<NLStaticGrammar>(dir_.path().c_str(), &status);
    EXPECT_EQ(status, 0);
    interpreter_ = std::make_unique<NLInterpreter>(grammar_.get(), &status);
    EXPECT_EQ(status, 0);
    NLResultInit(&result_);
  }
  ~Interpreting() { NLResultFreeInterpretations(&result_); }

  // Interprets with the messages captured; the status.
  int Run(const char *sentence, const char *top = nullptr) {
    mivra_test::OutputCapture capture;
    int status = NLInterpret(grammar_.get(), interpreter_.get(), sentence, top, &result_);
    capture.Stop();
    // Both streams are joined, errors first, so an empty string means that the call printed
    // nothing at all.
    errors_ = capture.err() + capture.out();
    return status;
  }
  // All interpretations as "{...} {...}", then " (covered, phrases)".
  std::string Show() {
    std::string text;
    for (int i = 0; i < result_.num_interpretations; ++i) {
      NLMakeIthInterpretationActive(&result_, i);
      char buffer[512];
      NLGetInterpretationString(&result_, buffer, sizeof buffer);
      text += (i > 0 ? " " : "") + std::string(buffer);
    }
    // Formatting moves the active interpretation along, so the first is made active again for
    // whatever reads the result next.
    NLMakeIthInterpretationActive(&result_, 0);
    return text + " (" + std::to_string(result_.words_covered) + ", " + std::to_string(result_.phrases) + ")";
  }

  NLStaticGrammar &grammar() { return *grammar_; }
  NLInterpreter &interpreter() { return *interpreter_; }
  NLResult &result() { return result_; }
  const std::string &errors() const { return errors_; }

 private:
  bool ok_ = false;
  mivra_test::TempDir dir_;
  std::unique_ptr<NLStaticGrammar> grammar_;
  // Declared after the grammar so that it is destroyed before it, as it was built on a raw pointer
  // to that grammar.
  std::unique_ptr<NLInterpreter> interpreter_;
  // Zeroed here because the destructor passes it on even when the constructor returned before
  // initialising it.
  NLResult result_{};
  std::string errors_;
};

}  // namespace nl_test
