#pragma once
// The command package: the digits-16k models with the fixture's recognition grammar compiled
// for them and its NL grammar written beside them, in a temporary package directory.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "grammar-compiler/compile.h"
#include "nl-grammar-writer/description.h"
#include "nl-grammar-writer/nl_grammar_writer.h"
#include "node-array-writer/node_array_writer.h"
#include "support/temp_dir.h"

namespace nl_test {

inline const std::string kRepository = MIVRA_TEST_DATA_DIR "/../..";
inline const std::string kFixture = MIVRA_TEST_DATA_DIR "/nl/open-menu";

class CommandPackage {
 public:
  CommandPackage() {
    namespace fs = std::filesystem;
    const fs::path models = kRepository + "/packages/digits-16k";
    for (const fs::directory_entry &entry : fs::directory_iterator(models))
      fs::create_symlink(fs::canonical(entry.path()), dir_.path() / entry.path().filename());

    nlwriter::Grammar nl;
    std::ifstream description(kFixture + "/nl.txt");
    std::string error;
    ok_ = nlwriter::ParseDescription(description, &nl, &error);
    EXPECT_TRUE(ok_) << error;
    if (!ok_) return;
    nlwriter::Files files = nlwriter::Write(nl);
    files.shared.Save(dir_.File("nl_shared_info"));
    files.server.Save(dir_.File("nl_server_info"));

    std::ifstream words(kRepository + "/packages/dictionary.txt");
    std::stringstream dictionary;
    dictionary << words.rdbuf() << "-pau- -\n";
    grammar_compiler::Inputs inputs;
    inputs.grammar = kFixture + "/grammar.txt";
    inputs.dictionary = dir_.Write("dictionary-with-pause.txt", dictionary.str());
    inputs.models = (models / "models/inventory").string();
    nawriter::Grammar compiled;
    ok_ = grammar_compiler::Compile(inputs, &compiled, &error);
    EXPECT_TRUE(ok_) << error;
    if (ok_) nawriter::Write(compiled, 4).Save(grammar());
    dir_.Write("pauses.txt", "-\n");
  }

  bool ok() const { return ok_; }
  // Settings a recognizer needs over the package: the grammar, and the package's one pause phone
  // for the words of run-time lists.
  std::vector<std::string> Settings() const {
    return {"rec.pass1.gp.NodeArray=" + grammar(), "package.NumGrammars=1", "package.GrammarName0=.main",
            "rec.PauseDefinitionsFile=" + dir_.File("pauses.txt"), "package.NLDefined=1", "rec.Interpret=TRUE"};
  }
  std::string dir() const { return dir_.path().string(); }
  std::string grammar() const { return dir_.File("command.nodes"); }

 private:
  mivra_test::TempDir dir_;
  bool ok_ = false;
};

}  // namespace nl_test
