// Fuzz target of NL command strings: the input is compiled against the fixture grammar's slots
// and functions, then given as the NL command of two words of the fixture's dynamic label and
// interpreted, so that whatever compiles is also evaluated.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "lexicon/word-grammar/word_grammar_info.h"
#include "lexicon/word-grammar/word_grammar_info_list.h"
#include "nl/nl_command_compiler.h"
#include "nl/nl_compile_info.h"
#include "nl/nl_interpreter.h"
#include "nl/nl_result.h"
#include "nl/nl_static_grammar.h"
#include "nl/nl_word_grammar.h"
#include "support/nl_package.h"
#include "utilities/messages.h"

namespace {

// The first input builds one grammar and one interpreter, which stay for the life of the process;
// a null interpreter marks a fixture that did not load and ends every input early. Compile runs
// the text through the compiler alone and checks the command list it gives. The entry point then
// attaches the same text to two words, passes them as the list of "OPT", and interprets two
// sentences with one result object.
struct Fixture {
  std::unique_ptr<NLStaticGrammar> grammar;
  std::unique_ptr<NLInterpreter> interpreter;
};

Fixture *Load() {
  nl_fuzz::Write(nl_fuzz::PackageDir() + "/nl_server_info", nl_fuzz::kServerInfo, sizeof nl_fuzz::kServerInfo);
  int status = -1;
  auto *f = new Fixture;
  f->grammar = std::make_unique<NLStaticGrammar>(nl_fuzz::PackageDir().c_str(), &status);
  if (status == 0) f->interpreter = std::make_unique<NLInterpreter>(f->grammar.get(), &status);
  // The constructor may have left an object behind although it reported a failure; dropping it
  // makes the null pointer the one sign the entry point has to test.
  if (status != 0) f->interpreter.reset();
  return f;
}

void Compile(const NLStaticGrammar &grammar, const char *text, std::size_t length) {
  const NLClient &c = *grammar.client;
  NLCompileInfo info;
  if (!InitializeNLCompileInfo(&info, c.slot_count, c.slot_names, c.class_names, c.class_table_size, c.next_marker,
                               c.function_count, c.functions, nullptr, nullptr, nullptr, 1))
    return;
  std::size_t position = 0;
  std::int32_t string_variable = 0;
  NLCommand *commands = nullptr;
  int ok = CompileNLCommandList(text, &position, &commands, &string_variable, &info);
  // The position may reach the terminator but not pass it: for "ab" it may be 2, not 3.
  if (position > length || string_variable != 0) std::abort();
  if (ok && commands != nullptr) {
    std::size_t n = 0;
    // The list carries no count, so the end marker is what stops this walk; before it only slot
    // fills and returns may stand at the top level.
    while (commands[n].type != kNLEndOfCommands) {
      if (commands[n].type != kNLFillSlot && commands[n].type != kNLReturn) std::abort();
      ++n;
    }
  }
  ReleaseNLCompileInfo(&info);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const bool quiet = (set_message_level(0), true);
  (void)quiet;
  if (nl_fuzz::PackageDir().empty()) return 0;
  static Fixture *fixture = Load();
  if (fixture->interpreter == nullptr) return 0;
  const std::string text(reinterpret_cast<const char *>(data), size);
  // The compiler gets no length, so the bound is counted to the first NUL: bytes "a", NUL, "b"
  // give 1, not 3.
  Compile(*fixture->grammar, text.c_str(), std::char_traits<char>::length(text.c_str()));

  WordGrammarInfoList *list = WGILNew();
  for (const char *name : {"boston", "please"}) {
    WordGrammarInfo *item = WGINew(name);
    WGISetNLCommand(item, text.c_str());
    WGILAddItem(list, item);
    WGIDelete(item);
  }
  NLSetWordGrammar("OPT", list, fixture->grammar.get(), fixture->interpreter.get());
  WGILDelete(list);
  NLResult *result = NLInitializeResult(nullptr);
  for (const char *sentence : {"boston please", "please"}) {
    NLInterpret(fixture->grammar.get(), fixture->interpreter.get(), sentence, nullptr, result);
    char buffer[1024];
    NLGetInterpretationString(result, buffer, sizeof buffer);
  }
  NLFreeResult(result);
  return 0;
}
