/*
 * Drives one sentence through word splitting, chart parsing, multiple-fill processing and
 * assembly, and owns the state these steps share. Interpret stores the words first, then resets
 * the old chart, and only then hands the words to the environment and the parser. The grammar
 * flags, set before a sentence is interpreted, decide which grammars may fill slots by themselves,
 * and they outlive a reset, as the dynamic labels do. The chart lives in flat vectors cut into
 * columns by word position, and slot chains are lists of frame indices that end at a negative
 * index.
 */
#include "nl/nl_interpreter.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "utilities/messages.h"
#include "utilities/voxira_status.h"

namespace {

// Exactly these: the process locale (a JVM sets one) must not change what a word is.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

}  // namespace

// Mixes each field that equality compares. Two keys that collide cost only time, since the set
// still compares them in full.
std::size_t NLInterpreter::WalkKeyHash::operator()(const WalkKey &k) const {
  std::size_t h = std::hash<std::int64_t>()((static_cast<std::int64_t>(k.node) << 32) ^ k.slot_head);
  h = h * 31 + std::hash<const void *>()(k.returned);
  h = h * 31 + std::hash<std::int32_t>()(k.variable_head);
  h = h * 31 + std::hash<const void *>()(k.passed_in);
  h = h * 31 + std::hash<std::int64_t>()((static_cast<std::int64_t>(k.word) << 33) ^ (k.completed << 1) ^
                                         (k.without_input ? 1 : 0));
  return h;
}

// Without a client there are no slots, user functions or markers, and every grammar starts out
// both independent and enabled.
NLInterpreter::NLInterpreter(const NLStaticGrammar *grammar, int *status)
    : grammar_(grammar),
      slot_count_(grammar->client != nullptr ? grammar->client->slot_count : 0),
      grammar_count_(grammar->grammar_count),
      next_marker_(grammar->client != nullptr ? grammar->client->next_marker : 0),
      flags_(static_cast<std::size_t>(std::max(grammar->grammar_count, 0)), kNLIndependentGrammar | kNLEnabledGrammar),
      dynamic_(grammar->dynamic_count, grammar->word_count) {
  const NLUserFunction *functions = grammar->client != nullptr ? grammar->client->functions : nullptr;
  std::int32_t function_count = grammar->client != nullptr ? grammar->client->function_count : 0;
  environment_ = new (kNLParsingAccount) NLEnvironment(functions, function_count);
  *status = environment_ != nullptr ? 0 : 2;
}

NLInterpreter::~NLInterpreter() { delete environment_; }

// Leaves flags_, dynamic_ and next_marker_ alone, because they do not belong to one sentence.
void NLInterpreter::Reset() {
  environment_->EndSentence();
  states_.clear();
  phrases_.clear();
  nodes_.clear();
  assembly_states_.clear();
  fills_.clear();
  state_columns_.clear();
  phrase_columns_.clear();
  node_columns_.clear();
  multiple_count_ = 0;
  word_count_ = 0;
  word_numbers_ = nullptr;
}

int NLInterpreter::MakeIndependent(const char *top_grammar) {
  if (top_grammar == nullptr) {
    for (std::int32_t &f : flags_) f |= kNLIndependentGrammar;
    return 0;
  }
  // Looked up first, so that an unknown name leaves the flags as they were.
  std::int32_t g = grammar_->GrammarIndex(top_grammar);
  // Index 0 is refused along with negative ones, so the first grammar cannot be chosen by name.
  if (g <= 0 || g >= grammar_count_) {
    report_nonfatal_error("MakeOneGrammarIndependent", "Unknown grammar: \"%s\"!\n", top_grammar);
    return 35;
  }
  // Only the independent bit changes. With three grammars at 3 and g = 1, the flags become 2, 3,
  // 2, and the enabled bit stays as it was.
  for (std::int32_t &f : flags_) f &= ~kNLIndependentGrammar;
  flags_[g] |= kNLIndependentGrammar;
  return 0;
}

bool NLInterpreter::SplitWords(const char *sentence, std::int32_t *count, std::int32_t **numbers, char ***texts) {
  std::int32_t room = 10, n = 0;
  auto *words = static_cast<char **>(MALLOC(room, sizeof(char *), kNLParsingAccount));
  auto *numbered = static_cast<std::int32_t *>(MALLOC(room, sizeof(std::int32_t), kNLParsingAccount));
  if (words == nullptr || numbered == nullptr) {
    FREE(words);
    FREE(numbered);
    return false;
  }
  const char *p = sentence;
  while (true) {
    while (*p != '\0' && IsBlank(*p)) ++p;
    if (*p == '\0') break;
    const char *begin = p;
    while (*p != '\0' && !IsBlank(*p)) ++p;
    // Both arrays double together, so the eleventh word raises the room from 10 to 20.
    if (n == room) {
      auto *more_words = static_cast<char **>(
          REALLOC(words, 2 * room * sizeof(char *), kNLParsingAccount, room * sizeof(char *)));
      // Each pointer is replaced as soon as its own call succeeds, so that the cleanup below frees
      // the current block even when the other array could not grow.
      if (more_words != nullptr) words = more_words;
      auto *more_numbers = static_cast<std::int32_t *>(
          REALLOC(numbered, 2 * room * sizeof(std::int32_t), kNLParsingAccount, room * sizeof(std::int32_t)));
      if (more_numbers != nullptr) numbered = more_numbers;
      if (more_words == nullptr || more_numbers == nullptr) {
        for (std::int32_t w = 0; w < n; ++w) FREE(words[w]);
        FREE(words);
        FREE(numbered);
        return false;
      }
      room *= 2;
    }
    std::size_t length = static_cast<std::size_t>(p - begin);
    auto *text = static_cast<char *>(MALLOC(length + 1, 1, kNLParsingAccount));
    std::memcpy(text, begin, length);
    text[length] = '\0';
    words[n] = text;
    std::int32_t number = grammar_->WordIndex(text);
    // The grammar's own vocabulary wins; the dynamic words are asked only when it answers 0.
    numbered[n] = number != 0 ? number : dynamic_.WordNumber(text);
    ++n;
  }
  *count = n;
  *numbers = numbered;
  *texts = words;
  return true;
}

int NLInterpreter::Interpret(const char *sentence, NLResult *result) {
  NLResultFreeInterpretations(result);
  std::int32_t count = 0;
  std::int32_t *numbers = nullptr;
  char **texts = nullptr;
  // Splitting comes before Reset, so a failure here leaves the previous chart readable, though the
  // result has already lost its interpretations.
  if (!SplitWords(sentence, &count, &numbers, &texts)) return 2;
  Reset();
  result->total_words = count;
  word_count_ = count;
  word_numbers_ = numbers;
  environment_->StartSentence(count, numbers, texts);
  Parse();
  // Needs the complete phrase list, and must run before assembly because it changes the assembly
  // states of phrases.
  ProcessMultipleFills();
  Assemble(result);
  // The chart stays readable until the next sentence or Reset.
  return 0;
}

// Finds the last column that starts at or before phrase i. With column starts 0, 0, 2, 5 and a
// closing total of 7, phrase 3 gives 2, because column 2 holds phrases 2 to 4. An empty column
// shares its start with the next one, and the upper bound skips past it. Needs the columns that
// Parse fills.
std::int32_t NLInterpreter::PhraseEnd(std::int32_t i) const {
  auto it = std::upper_bound(phrase_columns_.begin(), phrase_columns_.end() - 1, i);
  return static_cast<std::int32_t>(it - phrase_columns_.begin()) - 1;
}

std::vector<std::pair<std::int32_t, const NLData *>> NLInterpreter::Slots(std::int32_t head) const {
  std::vector<std::pair<std::int32_t, const NLData *>> slots;
  for (std::int32_t f = head; f >= 0; f = environment_->SlotFrame(f).previous)
    slots.emplace_back(environment_->SlotFrame(f).index, environment_->SlotFrame(f).value);
  return slots;
}

// The counts cover nodes of the compiled network only, since Enter and EnterWithoutInput leave
// dynamic nodes out of them.
std::int64_t NLInterpreter::MostEntriesOfOneNode() const {
  return entries_.empty() ? 0 : *std::max_element(entries_.begin(), entries_.end());
}

int NLInterpret(const NLStaticGrammar *grammar, NLInterpreter *interpreter, const char *sentence,
                const char *top_grammar, NLResult *result) {
  if (grammar == nullptr || result == nullptr || sentence == nullptr) return 33;
  if (interpreter == nullptr) return 118;
  // Done for each sentence, so a top grammar chosen for one call does not carry over to the next.
  int status = interpreter->MakeIndependent(top_grammar);
  if (status != 0) return status;
  return interpreter->Interpret(sentence, result);
}

int NLIsPauseWord(const char *word) {
  if (word == nullptr) return 0;
  std::size_t n = std::strlen(word);
  if (n >= 1 && word[0] == '@' && word[n - 1] == '@') return 1;
  if (std::strcmp(word, "-pau-") == 0) return 1;
  // The length test keeps the pointer from landing before the word. In "ok-pau" the comparison
  // starts at offset 2.
  if (n >= 4 && std::strcmp(word + n - 4, "-pau") == 0) return 1;
  return 0;
}
