// Equality of NL values.
#include "nl/nl_data_compare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "nl/nl_accounts.h"
#include "support/capture.h"
#include "utilities/memory.h"

namespace {

// Values are allocated, copied and freed under this one account throughout the tests.
const char *const kAccount = kNLValueAccount;

// Builds a structure in the order given. The integers pass to the structure when appended, so
// freeing it is the only release needed.
NLData *Structure(std::initializer_list<std::pair<const char *, int>> features) {
  NLData *s = NewNLEmptyStructure(kAccount);
  for (const auto &[name, integer] : features) NLStructureAppend(s, name, NewNLInt(integer, kAccount), kAccount);
  return s;
}

NLData *List(std::initializer_list<int> items) {
  NLData *l = NewNLEmptyList(kAccount);
  for (int item : items) NLListAppend(l, NewNLInt(item, kAccount), kAccount);
  return l;
}

// Filled in by hand, field by field. The path names are copied so that the value owns them and
// does not point at string literals.
NLData *Variable(std::int16_t index, std::initializer_list<const char *> path) {
  auto *v = static_cast<NLData *>(CALLOC(1, sizeof(NLData), kAccount));
  v->tag = kNLVariable;
  v->variable.index = index;
  v->variable.count = static_cast<std::int16_t>(path.size());
  v->variable.path = static_cast<char **>(CALLOC(path.size(), sizeof(char *), kAccount));
  int k = 0;
  for (const char *name : path) v->variable.path[k++] = NLCopyText(name, kAccount);
  return v;
}

// Builds a call to a built-in function. CALLOC leaves args null and count 0, which is the empty
// array that the first NLGrowArray call starts from; the array is grown before each new argument
// is stored.
NLData *Call(std::int32_t code, std::initializer_list<int> args) {
  auto *v = static_cast<NLData *>(CALLOC(1, sizeof(NLData), kAccount));
  v->tag = kNLFunctionCall;
  v->call.builtin = 1;
  v->call.code = code;
  for (int arg : args) {
    v->call.args = static_cast<NLData **>(NLGrowArray(v->call.args, v->call.count, sizeof(NLData *), kAccount));
    v->call.args[v->call.count++] = NewNLInt(arg, kAccount);
  }
  return v;
}

TEST(NLDataCompare, Table) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    NLData *a;
    NLData *b;
    int equal;
    const char *what;
  };
  // Absent equals anything, and NaN equals any float it meets here. In the row with h twice, both
  // features of A find a match in B and the counts agree, yet m in B has none, so looking from A's
  // side alone would wrongly give equal.
  const Case cases[] = {
      {NewNLString("abc", kAccount), NewNLString("abc  ", kAccount), 1, "trailing blanks"},
      {NewNLString("abc\t\r\n\f", kAccount), NewNLString("abc", kAccount), 1, "trailing white space"},
      {NewNLString(" abc", kAccount), NewNLString("abc", kAccount), 0, "a leading blank"},
      {NewNLString("abd", kAccount), NewNLString("abc", kAccount), 0, "other characters"},
      {NewNLString("ab", kAccount), NewNLString("abc", kAccount), 0, "a prefix"},
      {Structure({{"h", 10}, {"m", 5}}), Structure({{"m", 5}, {"h", 10}}), 1, "reordered structures"},
      {Structure({{"h", 10}, {"m", 5}}), Structure({{"h", 10}, {"m", 6}}), 0, "a different feature value"},
      {Structure({{"h", 10}, {"m", 5}}), Structure({{"h", 10}, {"s", 5}}), 0, "a different feature name"},
      {Structure({{"h", 10}, {"h", 10}}), Structure({{"h", 10}, {"m", 5}}), 0, "a feature of B left unmatched"},
      {Structure({{"h", 10}}), Structure({{"h", 10}, {"m", 5}}), 0, "different feature counts"},
      {List({1, 2}), List({1, 2}), 1, "equal lists"},
      {List({1, 2}), List({2, 1}), 0, "reordered lists"},
      {List({1}), List({1, 2}), 0, "list lengths"},
      {nullptr, NewNLInt(7, kAccount), 1, "absent and 7"},
      {NewNLInt(7, kAccount), nullptr, 1, "7 and absent"},
      {NewNLInt(7, kAccount), NewNLInt(8, kAccount), 0, "different integers"},
      {NewNLInt(7, kAccount), NewNLFloat(7.0, kAccount), 0, "different tags"},
      {NewNLFloat(nan, kAccount), NewNLFloat(nan, kAccount), 1, "NaN and NaN"},
      {NewNLFloat(nan, kAccount), NewNLFloat(1.0, kAccount), 1, "NaN and a number"},
      {NewNLFloat(1.0, kAccount), NewNLFloat(1.5, kAccount), 0, "different floats"},
      {Variable(2, {"a", "b"}), Variable(2, {"a", "b"}), 1, "equal variable paths"},
      {Variable(2, {"a", "b"}), Variable(2, {"a", "c"}), 0, "different paths"},
      {Variable(2, {"a"}), Variable(3, {"a"}), 0, "different variables"},
      {Call(1, {2, 3}), Call(1, {2, 3}), 1, "equal calls"},
      {Call(1, {2, 3}), Call(1, {3, 2}), 0, "reordered arguments"},
      {Call(1, {2, 3}), Call(2, {2, 3}), 0, "different codes"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(NLDataCompare(c.a, c.b), c.equal) << c.what;
    // Both sides are built separately for each case and freed here after the check. In the two
    // absent cases one of them is null.
    FreeNLData(c.a, kAccount, true);
    FreeNLData(c.b, kAccount, true);
  }
}

TEST(NLDataCompare, AnInvalidTagIsReportedAndUnequal) {
  NLData a{}, b{};
  // Both tags must be the same, or the values would already be unequal for having different tags
  // and the message would not be tested.
  a.tag = b.tag = 9;
  mivra_test::OutputCapture capture;
  int equal = NLDataCompare(&a, &b);
  capture.Stop();
  EXPECT_EQ(equal, 0);
  EXPECT_NE(capture.err().find("NLDataCompare: Unexpected value type!"), std::string::npos);
}

// The list holds a structure, a call and a variable, with integers and a string inside them, so
// copying has to follow the various kinds of pointer.
TEST(DuplicateNLData, CopiesEveryKindDeeply) {
  NLData *structure = Structure({{"k", 5}});
  NLStructureAppend(structure, "s", NewNLString("t", kAccount), kAccount);
  NLData *list = List({});
  // From here the list owns the structure; it is freed with the list and must not be freed
  // separately.
  NLListAppend(list, structure, kAccount);
  NLListAppend(list, Call(4, {1, 2}), kAccount);
  NLListAppend(list, Variable(-1, {"x"}), kAccount);
  NLData *copy = DuplicateNLData(list, kAccount);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(NLDataCompare(copy, list), 1);
  // Equality would hold for shared nodes as well, so the addresses of a nested value and of a path
  // name are compared too.
  EXPECT_NE(copy->list.items[1], list->list.items[1]);
  EXPECT_NE(copy->list.items[2]->variable.path[0], list->list.items[2]->variable.path[0]);
  FreeNLData(list, kAccount, true);
  // The copy stands alone once the original is gone (ASan reports any sharing).
  EXPECT_EQ(copy->list.items[1]->call.args[1]->integer, 2);
  // The second feature is the string s, added after k.
  EXPECT_STREQ(copy->list.items[0]->structure.features[1].value->string, "t");
  FreeNLData(copy, kAccount, true);
  EXPECT_EQ(DuplicateNLData(nullptr, kAccount), nullptr);
}

// An unknown tag gives null and a message, not a partly filled copy. The source lives on the
// stack, so there is nothing to free.
TEST(DuplicateNLData, AnInvalidTagCopiesToAbsent) {
  NLData bad{};
  bad.tag = 0;
  mivra_test::OutputCapture capture;
  NLData *copy = DuplicateNLData(&bad, kAccount);
  capture.Stop();
  EXPECT_EQ(copy, nullptr);
  EXPECT_NE(capture.err().find("DuplicateNLData: Unexpected NL data type!"), std::string::npos);
}

}  // namespace
