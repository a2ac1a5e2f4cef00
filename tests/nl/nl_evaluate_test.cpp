// Evaluation of NL expressions and commands: built-in and user-defined functions, variables and
// string markers, frames, pattern and slot-condition matching.
#include "nl/nl_evaluate.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "nl/nl_builtins.h"
#include "nl/nl_data_text.h"
#include "nl/nl_match.h"
#include "support/capture.h"
#include "utilities/memory.h"

namespace {

// The builders and the cleanup code below share this account name. The sentence words made in
// StartWords are charged to kNLParsingAccount instead.
const char *const kConstants = "NL Data Account";

// Grammar constants of one test, freed with it.
class Constants {
 public:
  // Each root is freed once, together with what it contains. Keep a value once only, and never
  // keep one that already sits inside another, or it would be freed twice.
  ~Constants() {
    for (NLData *value : roots_) FreeNLData(value, kConstants, true);
  }
  // Hands the value back, so a builder call can be wrapped in place where an expression is
  // expected.
  NLData *Keep(NLData *value) {
    roots_.push_back(value);
    return value;
  }

 private:
  std::vector<NLData *> roots_;
};

// Builders of constants, owned by their parents (or kept as roots).
NLData *Int(int v) { return NewNLInt(v, kConstants); }
NLData *Str(const char *text) { return NewNLString(text, kConstants); }
NLData *List(std::initializer_list<NLData *> items) {
  NLData *list = NewNLEmptyList(kConstants);
  for (NLData *item : items) NLListAppend(list, item, kConstants);
  return list;
}
NLData *Struct(std::initializer_list<std::pair<const char *, NLData *>> features) {
  NLData *s = NewNLEmptyStructure(kConstants);
  for (const auto &[name, value] : features) NLStructureAppend(s, name, value, kConstants);
  return s;
}
// Takes over the arguments. The count starts at zero from CALLOC and grows as they are stored, so
// two arguments leave it at 2. A null argument is stored and counted too, which is how the tests
// pass an absent value. The extra array entry keeps the allocation above zero size when there are
// no arguments.
NLData *Call(bool builtin, std::int32_t code, std::initializer_list<NLData *> args) {
  auto *call = static_cast<NLData *>(CALLOC(1, sizeof(NLData), kConstants));
  call->tag = kNLFunctionCall;
  call->call.builtin = builtin ? 1 : 0;
  call->call.code = code;
  call->call.args = static_cast<NLData **>(CALLOC(args.size() + 1, sizeof(NLData *), kConstants));
  for (NLData *arg : args) call->call.args[call->call.count++] = arg;
  return call;
}
// Walks the table up to the entry with an empty name. A name that is not found gives -1 and no
// failure here, so a misspelt name shows up only in the result of the evaluation.
std::int32_t Code(const char *name) {
  for (const NLBuiltin *b = NLBuiltinTable(); b->name[0] != '\0'; ++b)
    if (std::strcmp(b->name, name) == 0) return b->code;
  return -1;
}
NLData *Builtin(const char *name, std::initializer_list<NLData *> args) { return Call(true, Code(name), args); }
// Builds a reference to a variable, or to a string marker when the index is negative. The path
// names are copied, so the literals passed in need not be heap memory; Var(3, {"min"}) asks for
// feature "min" of variable 3.
NLData *Var(std::int16_t index, std::initializer_list<const char *> path = {}) {
  auto *v = static_cast<NLData *>(CALLOC(1, sizeof(NLData), kConstants));
  v->tag = kNLVariable;
  v->variable.index = index;
  v->variable.path = static_cast<char **>(CALLOC(path.size() + 1, sizeof(char *), kConstants));
  for (const char *name : path) v->variable.path[v->variable.count++] = NLCopyText(name, kConstants);
  return v;
}

// Keeps three outcomes apart: no value at all, a value without a text form, and the text. It uses
// the readable form, so a string with brackets shows its quotes in the expected texts.
std::string Show(const NLData *value) {
  if (value == nullptr) return "absent";
  char buffer[256];
  return GetNLDataString(buffer, sizeof buffer, value, true) == 0 ? buffer : "<no text>";
}

// double/1: 1 -> 2, 2 -> 4, [<a 1>] -> "yes"; maybe/1: absent -> "none", 5 -> "five".
struct Functions {
  // Both functions take one argument, so each row points at a single pattern. The null in
  // patterns[3] is the row of "maybe" that accepts an absent argument. Rows and table hold
  // addresses inside this object, so it must stay where it was built.
  Functions() {
    rows_double[0] = {&patterns[0], Int(2)};
    rows_double[1] = {&patterns[1], Int(4)};
    rows_double[2] = {&patterns[2], Str("yes")};
    rows_maybe[0] = {&patterns[3], Str("none")};
    rows_maybe[1] = {&patterns[4], Str("five")};
    table[0] = {"double", 1, 3, rows_double};
    table[1] = {"maybe", 1, 2, rows_maybe};
  }
  // Patterns are freed from their own array and results through the rows; the rows only point at
  // the patterns, so nothing is freed twice.
  ~Functions() {
    for (NLData *p : patterns) FreeNLData(p, kConstants, true);
    for (NLFunctionRow &row : rows_double) FreeNLData(row.result, kConstants, true);
    for (NLFunctionRow &row : rows_maybe) FreeNLData(row.result, kConstants, true);
  }
  NLData *patterns[5] = {Int(1), Int(2), Struct({{"a", Int(1)}}), nullptr, Int(5)};
  NLFunctionRow rows_double[3];
  NLFunctionRow rows_maybe[2];
  NLUserFunction table[2];
};

class Evaluation : public ::testing::Test {
 protected:
  Evaluation() : environment_(functions_.table, 2) {}
  // Runs before any member is destroyed, so the sentence ends while the constants and the function
  // table still exist.
  void TearDown() override { environment_.EndSentence(); }

  // Five words w0 .. w4.
  void StartWords() {
    // The word numbers stay zero, since the tests using these words look only at the texts. Both
    // arrays are handed to the environment and not freed here.
    auto *numbers = static_cast<std::int32_t *>(CALLOC(5, sizeof(std::int32_t), kNLParsingAccount));
    auto *texts = static_cast<char **>(CALLOC(5, sizeof(char *), kNLParsingAccount));
    const char *const words[] = {"w0", "w1", "w2", "w3", "w4"};
    for (int w = 0; w < 5; ++w) texts[w] = NLCopyText(words[w], kNLParsingAccount);
    environment_.StartSentence(5, numbers, texts);
  }

  // Declared ahead of the environment, which is constructed with a pointer to this table; members
  // are destroyed in reverse order, so the table also outlives it.
  Functions functions_;
  NLEnvironment environment_;
  Constants constants_;
};

// Runs each expression with an empty variable chain and checks both the value and the message, so
// a case without a warning also proves that evaluation stayed silent.
TEST_F(Evaluation, FunctionTable) {
  struct Case {
    NLData *expression;
    const char *value;
    const char *warning;  // "" for none
  };
  // In two-argument arithmetic an absent or mistyped argument drops out and the other one stands:
  // mul of 4 and "x" is 4, with a message only for the wrong type. Overflow wraps at 32 bits, so
  // 65536 times 65536 is 0, and division cuts toward zero, so -7 by 2 is -3. List functions given
  // a non-list yield no value. Codes 12 (built-in) and 2 (user-defined) name no function.
  const Case cases[] = {
      {Builtin("add", {Int(2), Int(3)}), "5", ""},
      {Builtin("sub", {Int(2), Int(3)}), "-1", ""},
      {Builtin("minus", {Int(2), Int(3)}), "-1", ""},
      {Builtin("times", {Int(4), Int(-3)}), "-12", ""},
      {Builtin("mul", {Int(4), Str("x")}), "4", "Integer function \"mul\" evaluated on non-integer argument!"},
      {Builtin("div", {Int(7), Int(2)}), "3", ""},
      {Builtin("divide", {Int(-7), Int(2)}), "-3", ""},
      {Builtin("div", {Int(5), Int(0)}), "0", "Attempt to divide 5 by zero!"},
      {Builtin("div", {Int(5), nullptr}), "5", ""},
      {Builtin("add", {nullptr, Int(4)}), "4", ""},
      {Builtin("add", {Int(INT_MAX), Int(1)}), "-2147483648", ""},
      {Builtin("sub", {Int(INT_MIN), Int(1)}), "2147483647", ""},
      {Builtin("mul", {Int(65536), Int(65536)}), "0", ""},
      {Builtin("neg", {Int(INT_MIN)}), "-2147483648", ""},
      {Builtin("div", {Int(INT_MIN), Int(-1)}), "-2147483648", ""},
      {Builtin("neg", {Int(3)}), "-3", ""},
      {Builtin("neg", {nullptr}), "0", ""},
      {Builtin("neg", {Str("a")}), "0", "Integer function \"neg\" evaluated on non-integer argument!"},
      {Builtin("strcat", {Int(12), Str("ab")}), "12ab", ""},
      {Builtin("strcat", {nullptr, Str("ab")}), "ab", ""},
      {Builtin("strcat", {List({}), Str("ab")}), "ab", "String function \"strcat\" evaluated on non-string argument!"},
      {Builtin("concat", {Int(1), List({Int(2)})}), "absent",
       "WARNING: Concatenate: List function \"concat\" evaluated on non-list argument!"},
      {Builtin("concat", {List({Int(1)}), List({Int(2), Int(3)})}), "(1 2 3)", ""},
      {Builtin("concat", {nullptr, nullptr}), "()", ""},
      {Builtin("insert-end", {nullptr, Int(1)}), "(1)", ""},
      {Builtin("insert-end", {List({Int(1)}), Int(2)}), "(1 2)", ""},
      {Builtin("insert-begin", {List({Int(1)}), Int(2)}), "(2 1)", ""},
      {Builtin("insert-begin", {List({Int(1), Int(2)}), nullptr}), "(1 2)", ""},
      {Builtin("insert-begin", {Int(1), Int(2)}), "absent", "WARNING: InsertBegin: List function \"insert-begin\""},
      {Builtin("insert-end", {Str("s"), Int(2)}), "absent", "WARNING: InsertEnd: List function \"insert-end\""},
      {Builtin("rest", {List({Int(1)})}), "()", ""},
      {Builtin("rest", {List({Int(1), Str("a(b)")})}), "(\"a(b)\")", ""},
      {Builtin("first", {List({})}), "absent", "List function \"first\" evaluated on empty list!"},
      {Builtin("first", {List({Int(1), Int(2)})}), "1", ""},
      {Builtin("last", {List({Int(1), Int(2)})}), "2", ""},
      {Builtin("last", {nullptr}), "absent", ""},
      {Builtin("last", {Int(4)}), "absent", "List function \"last\" evaluated on non-list argument!"},
      {Call(true, 12, {Int(1)}), "absent", "NON-FATAL ERROR: EvaluateNLArgument: Unknown function code: 12!"},
      {Call(false, 0, {Int(2)}), "4", ""},
      {Call(false, 0, {Int(1)}), "2", ""},
      {Call(false, 0, {Int(3)}), "absent", "User-defined function \"double\" not defined on given arguments."},
      {Call(false, 0, {nullptr}), "absent", "User-defined function \"double\" not defined on given arguments."},
      {Call(false, 0, {Struct({{"a", Int(1)}, {"b", Int(2)}})}), "yes", ""},
      {Call(false, 0, {Struct({{"b", Int(2)}})}), "absent", "not defined on given arguments"},
      {Call(false, 1, {nullptr}), "none", ""},
      {Call(false, 1, {Int(5)}), "five", ""},
      {Call(false, 2, {Int(5)}), "absent", "Unknown function code: 2!"},
      {Struct({{"h", Int(1)}, {"m", Var(7)}, {"s", Builtin("add", {Int(1), Int(1)})}}), "[(h 1) (s 2)]", ""},
      {List({Var(7), Int(3), Builtin("first", {List({})})}), "(3)", "evaluated on empty list!"},
  };
  for (const Case &c : cases) {
    constants_.Keep(c.expression);
    mivra_test::OutputCapture capture;
    // Head -1 means that no variable is bound, so Var(7) is absent; the structure and list cases
    // then leave that entry out instead of holding a null.
    std::string shown = Show(EvaluateNLArgument(c.expression, -1, environment_));
    capture.Stop();
    SCOPED_TRACE(c.value);
    EXPECT_EQ(shown, c.value);
    if (c.warning[0] == '\0') {
      EXPECT_EQ(capture.err(), "");
    } else {
      EXPECT_NE(capture.err().find(c.warning), std::string::npos) << capture.err();
      // One message per case.
      EXPECT_EQ(capture.ErrLines().size(), 1u) << capture.err();
    }
  }
  // Computed results such as the sum 5 have no owner in the test; the environment counts them as
  // temporaries.
  EXPECT_GT(environment_.TempCount(), 0);
}

TEST_F(Evaluation, VariablesFeaturePathsAndMarkers) {
  // The words must be in place first, because a marker's value is cut out of the current sentence.
  StartWords();
  NLData *when = constants_.Keep(Struct({{"hour", Int(10)}, {"min", Int(5)}}));
  std::int32_t head = environment_.AddVarStackFrame(3, when, -1);
  // Each push takes the current head and returns the new one, so this chain holds variable 4 in
  // front of variable 3. Passing the old head on is what keeps the earlier binding reachable.
  head = environment_.AddVarStackFrame(4, constants_.Keep(Int(9)), head);
  const NLCommand markers[] = {{kNLStringMarker, -2, nullptr}, {kNLEndOfCommands, 0, nullptr}};
  // Binds marker -2 to word position 2. With the input position then set to 4, it covers words 2
  // and 3: the end position is not included.
  head = BindStringMarkers(markers, head, 2, environment_);
  environment_.SetInputPosition(4);
  struct Case {
    NLData *expression;
    const char *value;
  };
  const Case cases[] = {
      {Var(3, {"min"}), "5"},
      {Var(3), "[(hour 10) (min 5)]"},
      {Var(3, {"sec"}), "absent"},
      {Var(5), "absent"},
      {Var(4), "9"},
      {Var(-2), "w2 w3"},
      {Var(-3), ""},  // unbound: starts at the input position
  };
  for (const Case &c : cases) {
    constants_.Keep(c.expression);
    EXPECT_EQ(Show(EvaluateNLArgument(c.expression, head, environment_)), c.value);
  }
  mivra_test::OutputCapture capture;
  // Variable 4 holds the number 9, so a path into it gives an absent value and a message.
  EXPECT_EQ(Show(EvaluateNLArgument(constants_.Keep(Var(4, {"x"})), head, environment_)), "absent");
  capture.Stop();
  EXPECT_NE(capture.err().find("not a feature structure"), std::string::npos);
  // A marker's start outside the sentence is clamped to it.
  for (auto [start, position, text] :
       {std::tuple{7, 4, ""}, std::tuple{-3, 2, "w0 w1"}, std::tuple{1, 9, "w1 w2 w3 w4"}}) {
    // A marker is bound here by hand as a plain integer, on a fresh chain. With five words, start
    // 7 leaves nothing, start -3 counts as 0 and gives w0 and w1, and input position 9 is cut to
    // 5, giving w1 to w4.
    std::int32_t marked = environment_.AddVarStackFrame(-5, constants_.Keep(Int(start)), -1);
    environment_.SetInputPosition(position);
    EXPECT_EQ(Show(EvaluateNLArgument(constants_.Keep(Var(-5)), marked, environment_)), text) << start;
  }
}

TEST_F(Evaluation, CommandsChangeTheCarriedState) {
  NLData *boston = constants_.Keep(Str("boston"));
  // Both heads are -1 for empty chains, and there is no returned value. Commands give back a new
  // state and leave this one unchanged, so it serves as the starting point of most calls below.
  NLCarried start{-1, nullptr, -1};
  // A fill with an absent value pushes no frame.
  NLCarried after = ExecuteCommand({kNLFillSlot, 1, constants_.Keep(Var(9))}, start, nullptr, environment_);
  EXPECT_EQ(after.slot_head, -1);
  EXPECT_EQ(environment_.SlotFrameCount(), 0);
  after = ExecuteCommand({kNLFillSlot, 2, boston}, start, nullptr, environment_);
  ASSERT_EQ(after.slot_head, 0);
  EXPECT_EQ(environment_.SlotFrame(0).index, 2);
  // Compares pointers: a constant goes into the frame as it is, without a copy, so it has to live
  // as long as the frame is used.
  EXPECT_EQ(environment_.SlotFrame(0).value, boston);
  // A bind without a passed-in value binds nothing; with one, the variable gets it.
  EXPECT_EQ(ExecuteCommand({kNLBindCall, 6, nullptr}, start, nullptr, environment_).variable_head, -1);
  // The third argument is the value passed in from outside; the bind command takes it from there,
  // not from an expression of its own.
  NLCarried bound = ExecuteCommand({kNLBindCall, 6, nullptr}, start, boston, environment_);
  EXPECT_EQ(environment_.LookupVariable(6, bound.variable_head), boston);
  // Return replaces the returned value, absent included.
  NLCarried returned = ExecuteCommand({kNLReturn, 0, boston}, start, nullptr, environment_);
  EXPECT_EQ(returned.returned, boston);
  EXPECT_EQ(ExecuteCommand({kNLReturn, 0, constants_.Keep(Var(9))}, returned, nullptr, environment_).returned, nullptr);
  // List commands on a variable, in order.
  const NLCommand list_commands[] = {{kNLInsertEnd, 8, constants_.Keep(Int(1))},
                                     {kNLInsertEnd, 8, constants_.Keep(Int(2))},
                                     {kNLInsertBegin, 8, constants_.Keep(Int(0))},
                                     {kNLConcat, 8, constants_.Keep(List({Int(3)}))},
                                     {kNLStringMarker, -1, nullptr},
                                     {kNLEndOfCommands, 0, nullptr}};
  // Variable 8 starts unbound and counts as an empty list. It becomes (1), (1 2), (0 1 2) and then
  // (0 1 2 3), each command reading what the one before it bound. The string marker at the end
  // adds a binding for -1 and must not hide the one for 8.
  NLCarried listed = ExecuteCommands(list_commands, start, nullptr, environment_);
  EXPECT_EQ(Show(environment_.LookupVariable(8, listed.variable_head)), "(0 1 2 3)");
  mivra_test::OutputCapture capture;
  // Type 9 is not a known command: it is reported, and the carried state comes back with its
  // variable chain as it was.
  NLCarried same = ExecuteCommand({9, 0, nullptr}, listed, nullptr, environment_);
  capture.Stop();
  EXPECT_EQ(same.variable_head, listed.variable_head);
  EXPECT_NE(capture.err().find("ExecuteCommand: Unexpected command type!"), std::string::npos);
}

TEST_F(Evaluation, MergingSlotChains) {
  NLData *a = constants_.Keep(Int(1)), *b = constants_.Keep(Int(2)), *c = constants_.Keep(Int(3));
  std::int32_t first = environment_.AddSlotStackFrame(1, a, -1);
  first = environment_.AddSlotStackFrame(2, b, first);
  std::int32_t second = environment_.AddSlotStackFrame(3, c, -1);
  // With one side empty the other head comes back as it is, and no frames are added; the frame
  // count below depends on this.
  EXPECT_EQ(environment_.MergeSlotChains(-1, second), second);
  EXPECT_EQ(environment_.MergeSlotChains(first, -1), first);
  // Both chains are copied into new frames, 3 to 5, and the originals stay as they were. Merging
  // therefore costs as many frames as the two chains hold together.
  std::int32_t merged = environment_.MergeSlotChains(first, second);
  std::vector<std::int32_t> slots;
  for (std::int32_t f = merged; f >= 0; f = environment_.SlotFrame(f).previous)
    slots.push_back(environment_.SlotFrame(f).index);
  // Pushed newest first: 2, 1, then 3; the walk from the head sees them in reverse.
  EXPECT_EQ(slots, (std::vector<std::int32_t>{3, 1, 2}));
  // Room grows past the first 300 frames.
  for (int k = 0; k < 700; ++k) merged = environment_.AddSlotStackFrame(1, a, merged);
  // Three original frames, three copies from the merge and 700 pushes make 706.
  EXPECT_EQ(environment_.SlotFrameCount(), 706);
  // Frame 3 is the first copy made by the merge; its content has to survive the growth of the
  // storage.
  EXPECT_EQ(environment_.SlotFrame(3).index, 2);
}

// Checks matching without an environment: first values against patterns, then slot conditions
// built by hand on the stack.
TEST(NLMatch, PatternsAndSlotSpecs) {
  Constants constants;
  NLData *ab = constants.Keep(Struct({{"a", Int(1)}, {"b", Int(2)}}));
  NLData *b = constants.Keep(Struct({{"b", Int(2)}}));
  NLData *a1 = constants.Keep(Struct({{"a", Int(1)}}));
  // The value comes first and the pattern second, and the order matters: a structure may have more
  // features than its pattern asks for, but not fewer. The empty structure thus matches any
  // structure, though not a number, and a null pattern matches only an absent value.
  EXPECT_TRUE(NLPatternMatches(ab, a1));
  EXPECT_FALSE(NLPatternMatches(b, a1));
  EXPECT_TRUE(NLPatternMatches(b, constants.Keep(Struct({}))));
  EXPECT_FALSE(NLPatternMatches(constants.Keep(Int(1)), constants.Keep(Struct({}))));
  EXPECT_TRUE(NLPatternMatches(nullptr, nullptr));
  EXPECT_FALSE(NLPatternMatches(constants.Keep(Int(1)), nullptr));
  EXPECT_FALSE(NLPatternMatches(nullptr, constants.Keep(Int(1))));
  // List elements are matched one by one under the same rule, so the extra feature b does no harm;
  // the lists must still be equally long, as the next check shows.
  EXPECT_TRUE(NLPatternMatches(constants.Keep(List({Struct({{"a", Int(1)}, {"b", Int(2)}}), Int(3)})),
                               constants.Keep(List({Struct({{"a", Int(1)}}), Int(3)}))));
  EXPECT_FALSE(NLPatternMatches(constants.Keep(List({Struct({{"a", Int(1)}})})),
                                constants.Keep(List({Struct({{"a", Int(1)}}), Int(3)}))));
  // The blank at the end of the value does not stop the match.
  EXPECT_TRUE(NLPatternMatches(constants.Keep(Str("x ")), constants.Keep(Str("x"))));

  // Slots 1..3 (city, count, when); class 4 holds city.
  const std::int32_t counts[] = {0, 1, 0, 0, 0};
  const std::int32_t city_classes[] = {4};
  const std::int32_t *lists[] = {nullptr, city_classes, nullptr, nullptr, nullptr};
  // Slots and classes share one numbering. With 3 slots, entry 1 of the class table has index 3 +
  // 1 = 4, and the two arrays need entries 0 to 4. Entry 0 stands for no slot.
  NLClassInfo info{3, 2, counts, lists};
  NLSlotCondition any_slot{kNLSpecSlot, 0, nullptr, 0, nullptr};
  NLSlotCondition own{kNLSpecSlot, 1, nullptr, 0, nullptr};
  NLSlotCondition other{kNLSpecSlot, 2, nullptr, 0, nullptr};
  NLSlotCondition place{kNLSpecSlot, 4, nullptr, 0, nullptr};
  // Class and pattern must both hold: slot 1 belongs to class 4, yet "denver" is refused because
  // the pattern is "boston".
  NLSlotCondition place_boston{kNLSpecSlot, 4, constants.Keep(Str("boston")), 0, nullptr};
  NLSlotCondition *other_list[] = {&other};
  NLSlotCondition negation{kNLSpecNot, 0, nullptr, 1, other_list};
  // With no parts, "any" is false and "all" is true, the usual results for an empty choice and an
  // empty conjunction.
  NLSlotCondition empty_any{kNLSpecAny, 0, nullptr, 0, nullptr};
  NLSlotCondition empty_all{kNLSpecAll, 0, nullptr, 0, nullptr};
  // For slot 1 the first part fails, as it names slot 2, and the second holds through class 4. The
  // same pair therefore gives true under "any" and false under "all".
  NLSlotCondition *pair[] = {&other, &place};
  NLSlotCondition some{kNLSpecAny, 0, nullptr, 2, pair};
  NLSlotCondition every{kNLSpecAll, 0, nullptr, 2, pair};
  NLData *boston = constants.Keep(Str("boston"));
  NLData *denver = constants.Keep(Str("denver"));
  struct Case {
    const NLSlotCondition *condition;
    std::int32_t slot;
    const NLData *value;
    bool matches;
    const char *what;
  };
  const Case cases[] = {
      {&any_slot, 3, boston, true, "class 0"},
      {&own, 1, boston, true, "own index"},
      {&other, 1, boston, false, "another slot"},
      {&place, 1, boston, true, "class by membership"},
      {&place, 2, boston, false, "not a member"},
      {&place_boston, 1, boston, true, "pattern"},
      {&place_boston, 1, denver, false, "pattern"},
      {&negation, 1, boston, true, "negation"},
      {&negation, 2, boston, false, "negation"},
      {&empty_any, 1, boston, false, "empty any"},
      {&empty_all, 1, boston, true, "empty all"},
      {&some, 1, boston, true, "any"},
      {&every, 1, boston, false, "all"},
  };
  for (const Case &c : cases) EXPECT_EQ(SlotConditionMatches(c.slot, c.value, c.condition, info), c.matches) << c.what;
  // An unknown condition type counts as no match and is reported; it does not end the process.
  NLSlotCondition bad{7, 0, nullptr, 0, nullptr};
  mivra_test::OutputCapture capture;
  EXPECT_FALSE(SlotConditionMatches(1, boston, &bad, info));
  capture.Stop();
  EXPECT_NE(capture.err().find("Unknown slot spec type!"), std::string::npos);
}

}  // namespace
