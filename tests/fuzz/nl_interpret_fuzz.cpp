// Fuzz target of NL interpretation. The first byte selects: even, the rest is a package's
// "nl_server_info" (beside the fixed "nl_shared_info"), and a grammar that loads interprets three
// fixed sentences with every grammar independent and with its first grammar as top grammar; odd,
// the rest is a sentence interpreted over the fixed fixture grammar.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "nl/nl_interpreter.h"
#include "nl/nl_result.h"
#include "nl/nl_static_grammar.h"
#include "support/nl_package.h"
#include "utilities/messages.h"

namespace {

void InterpretAll(const NLStaticGrammar &grammar, const std::string *sentences, int count) {
  int status = -1;
  NLInterpreter interpreter(&grammar, &status);
  if (status != 0) return;
  NLResult *result = NLInitializeResult(nullptr);
  const char *top = grammar.grammar_count > 1 ? grammar.grammars[1] : nullptr;
  for (int i = 0; i < count; ++i) {
    NLInterpret(&grammar, &interpreter, sentences[i].c_str(), nullptr, result);
    NLInterpret(&grammar, &interpreter, sentences[i].c_str(), top, result);
    char text[1024];
    NLGetInterpretationString(result, text, sizeof text);
  }
  NLFreeResult(result);
}

std::unique_ptr<NLStaticGrammar> Load(const std::uint8_t *data, std::size_t size) {
  nl_fuzz::Write(nl_fuzz::PackageDir() + "/nl_server_info", data, size);
  int status = -1;
  auto grammar = std::make_unique<NLStaticGrammar>(nl_fuzz::PackageDir().c_str(), &status);
  if (status != 0) grammar.reset();
  return grammar;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const bool quiet = (set_message_level(0), true);
  (void)quiet;
  if (size == 0 || nl_fuzz::PackageDir().empty()) return 0;
  if ((data[0] & 1) == 0) {
    static const std::string kSentences[] = {"boston please", "please boston boston", ""};
    if (auto grammar = Load(data + 1, size - 1)) InterpretAll(*grammar, kSentences, 3);
    return 0;
  }
  static const std::unique_ptr<NLStaticGrammar> fixture = Load(nl_fuzz::kServerInfo, sizeof nl_fuzz::kServerInfo);
  if (fixture == nullptr) return 0;
  const std::string sentence(reinterpret_cast<const char *>(data + 1), size - 1);
  InterpretAll(*fixture, &sentence, 1);
  return 0;
}
