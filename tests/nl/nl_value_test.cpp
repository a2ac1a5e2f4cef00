// NL value handles: setters, structures and lists, the typed getters and their statuses.
#include "nl/nl_value.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "nl/nl_handles.h"
#include "nl/nl_result.h"
#include "nl/nl_result_slots.h"

namespace {

using nl_test::Handle;
using nl_test::Text;

TEST(NLValue, BuildsStructuresAndLists) {
  Handle when, hour, list;
  nl_test::SetIntStructure(when, {{"h", 10}, {"m", 5}});
  EXPECT_EQ(Text(when), "[(h 10) (m 5)]");
  // An existing feature gets the new value and keeps its place.
  NLSetValueToInt(hour, 11);
  // "h" is already there, so its value changes from 10 to 11 in first place instead of a second
  // "h" being added at the end.
  EXPECT_EQ(NLAddFeatureValuePairToStructure(when, "h", hour), 0);
  EXPECT_EQ(Text(when), "[(h 11) (m 5)]");
  NLSetValueToEmptyList(list);
  EXPECT_EQ(Text(list), "()");
  EXPECT_EQ(NLAddItemToList(list, when), 0);
  EXPECT_EQ(NLAddItemToList(list, hour), 0);
  // Items are copies: changing the source later leaves the list alone.
  NLSetValueToString(hour, "x");
  EXPECT_EQ(Text(list), "([(h 11) (m 5)] 11)");
  int count = -1;
  EXPECT_EQ(NLGetLengthOfList(list, &count), 0);
  EXPECT_EQ(count, 2);
  // A structure may take itself as a feature value.
  EXPECT_EQ(NLAddFeatureValuePairToStructure(when, "self", when), 0);
  // The value stored under "self" is the structure as it was before the call, with only h and m.
  // The addition therefore ends after one level and makes no cycle.
  EXPECT_EQ(Text(when), "[(h 11) (m 5) (self [(h 11) (m 5)])]");
  EXPECT_EQ(NLAddItemToList(list, list), 0);
  // The same holds for a list: the new third item is a copy of the list while it had two items.
  EXPECT_EQ(Text(list), "([(h 11) (m 5)] 11 ([(h 11) (m 5)] 11))");
}

TEST(NLValue, SettersReplaceTheOldValue) {
  Handle value, copy;
  NLSetValueToFloat(value, 2.5);
  EXPECT_EQ(Text(value), "2.5");
  NLSetValueToString(value, "new york");
  EXPECT_EQ(Text(value), "new york");
  NLSetValueToEmptyStructure(value);
  EXPECT_EQ(Text(value), "[]");
  EXPECT_EQ(NLCopyValue(value, copy), 0);
  // Changing the source after the copy must leave the copy at "[]".
  NLSetValueToInt(value, 4);
  EXPECT_EQ(Text(copy), "[]");
  Handle empty;
  // Copying from an empty handle succeeds and empties the destination, which then has no value to
  // print. Only a null pointer on either side gives 33.
  EXPECT_EQ(NLCopyValue(empty, copy), 0);
  EXPECT_EQ(Text(copy), "<status 33>");
  EXPECT_EQ(NLCopyValue(nullptr, copy), 33);
  EXPECT_EQ(NLCopyValue(value, nullptr), 33);
  EXPECT_EQ(NLCopyValue(value, value), 0);
  EXPECT_EQ(Text(value), "4");
  // The unary plus turns each captureless lambda into a plain function pointer. Without it every
  // lambda would have a type of its own and the braced list couldn't be iterated.
  for (auto set :
       {+[](NLValue *h) { return NLSetValueToInt(h, 1); }, +[](NLValue *h) { return NLSetValueToFloat(h, 1); },
        +[](NLValue *h) { return NLSetValueToString(h, "a"); }, +[](NLValue *h) { return NLSetValueToEmptyList(h); },
        +[](NLValue *h) { return NLSetValueToEmptyStructure(h); }})
    EXPECT_EQ(set(nullptr), 33);
}

TEST(NLValue, ATypeOfAFreedHandleWordIsRefused) {
  // The handle is built by hand with 0 in its second word, as the test's name describes it. Getter
  // and setter both refuse it, so a setter can't bring such a handle back to life.
  NLValue stale{nullptr, 0};
  int type = -1;
  EXPECT_EQ(NLGetValueType(&stale, &type), 33);
  EXPECT_EQ(NLSetValueToInt(&stale, 3), 33);
  NLFreeValue(&stale);  // not valid: nothing is freed
  NLFreeValue(nullptr);
  // The refused call left type as it was, unlike the typed getters further down, which set their
  // outputs to 0.
  EXPECT_EQ(type, -1);
}

// A structure {h 10, name "ab", f 1.5, l ()} and a result with the same slots.
class Getters : public ::testing::Test {
 protected:
  // One handle is reused for all four values, which works because each Add stores the value as it
  // is at that moment.
  void SetUp() override {
    result_ = NLInitializeResult(nullptr);
    NLSetValueToEmptyStructure(structure_);
    Handle item;
    NLSetValueToInt(item, 10);
    Add("h", item);
    NLSetValueToString(item, "ab");
    Add("name", item);
    NLSetValueToFloat(item, 1.5);
    Add("f", item);
    NLSetValueToEmptyList(item);
    // structure_ goes into the list before "l" is added to it, so the list's only item has the
    // three features h, name and f, but no l.
    NLAddItemToList(item, structure_);
    Add("l", item);
  }
  void TearDown() override { NLFreeResult(result_); }
  // The same value goes into the structure and into a slot of the same name, so the feature
  // getters and the slot getters can be tested on equal data.
  void Add(const char *name, NLValue *item) {
    NLAddFeatureValuePairToStructure(structure_, name, item);
    NLFillSlotWithValue(result_, name, item);
  }
  Handle structure_;
  NLResult *result_ = nullptr;
};

TEST_F(Getters, StatusesOfTheValueGetters) {
  Handle out, list, empty, integer;
  NLGetFeatureValue(structure_, "l", list);
  NLSetValueToInt(integer, 5);
  char buffer[8];
  int i = -1, type = -1;
  double d = -1.0;
  // The calls are stored as lambdas rather than made while the table is built, so the loop can
  // refill the buffer before each one. They capture by reference and all write to the same locals.
  struct Case {
    const char *what;
    std::function<int()> call;
    int status;
  };
  // The structure has four features and the list one item, so 4 and 1 are the first indexes out of
  // range. "H" is missing because names are matched by case. "ab" needs 3 bytes and gets 2;
  // "name", the feature at index 1, needs 5 and gets 4.
  const Case cases[] = {
      {"int from a string", [&] { return NLGetIntFeatureValue(structure_, "name", &i); }, 122},
      {"float from an int", [&] { return NLGetFloatFeatureValue(structure_, "h", &d); }, 123},
      {"string from an int", [&] { return NLGetStringFeatureValue(structure_, "h", buffer, 8); }, 124},
      {"feature of a list", [&] { return NLGetFeatureValue(list, "h", out); }, 125},
      {"feature name of an int", [&] { return NLGetIthFeatureNameAndType(integer, 0, buffer, 8, &type); }, 125},
      {"item of a structure", [&] { return NLGetIthValueInList(structure_, 0, out); }, 126},
      {"length of an int", [&] { return NLGetLengthOfList(integer, &i); }, 126},
      {"add item to a structure", [&] { return NLAddItemToList(structure_, integer); }, 126},
      {"add feature to a list", [&] { return NLAddFeatureValuePairToStructure(list, "x", integer); }, 125},
      {"missing feature", [&] { return NLGetFeatureValue(structure_, "zz", out); }, 121},
      {"missing feature, typed", [&] { return NLGetIntFeatureValue(structure_, "H", &i); }, 121},
      {"item at the count", [&] { return NLGetIthValueInList(list, 1, out); }, 36},
      {"feature at the count", [&] { return NLGetIthFeatureNameAndType(structure_, 4, buffer, 8, &type); }, 36},
      {"int of an empty handle", [&] { return NLGetIntFromValue(empty, &i); }, 33},
      {"item into a null handle", [&] { return NLGetIthValueInList(list, 0, nullptr); }, 33},
      {"item into a freed-word handle", [&] { return NLGetFeatureValue(empty, "h", out); }, 33},
      {"string too long", [&] { return NLGetStringFeatureValue(structure_, "name", buffer, 2); }, 21},
      {"null buffer", [&] { return NLGetValueAsString(structure_, nullptr, 8); }, 21},
      {"size 0", [&] { return NLGetFeatureValueAsString(structure_, "h", buffer, 0); }, 21},
      {"name too long", [&] { return NLGetIthFeatureNameAndType(structure_, 1, buffer, 4, &type); }, 21},
  };
  for (const Case &c : cases) {
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(c.call(), c.status) << c.what;
    // With status 21 the buffer must be emptied, but a null buffer or size 0 leaves no byte to
    // write the terminator to, so those two cases are excepted.
    if (c.status == 21 && std::strcmp(c.what, "null buffer") != 0 && std::strcmp(c.what, "size 0") != 0) {
      EXPECT_EQ(buffer[0], '\0') << c.what;
    }
  }
  // A failed getter leaves the receiving handle empty, and the typed outputs 0.
  NLSetValueToInt(out, 1);
  // The handle holds 1 before this call, so the 33 from the next line shows that the failing
  // getter removed the old value.
  EXPECT_EQ(NLGetFeatureValue(structure_, "zz", out), 121);
  EXPECT_EQ(NLGetValueType(out, &type), 33);
  EXPECT_EQ(NLGetIntFeatureValue(structure_, "name", &i), 122);
  EXPECT_EQ(i, 0);
  EXPECT_EQ(NLGetFloatFeatureValue(structure_, "h", &d), 123);
  EXPECT_EQ(d, 0.0);
}

TEST_F(Getters, TypedReadsOfValuesAndFeatures) {
  Handle out;
  char buffer[64];
  int i = 0, type = -1;
  double d = 0.0;
  EXPECT_EQ(NLGetIntFeatureValue(structure_, "h", &i), 0);
  EXPECT_EQ(i, 10);
  EXPECT_EQ(NLGetFloatFeatureValue(structure_, "f", &d), 0);
  EXPECT_EQ(d, 1.5);
  // Size 3 is the exact fit for "ab" with its terminator.
  EXPECT_EQ(NLGetStringFeatureValue(structure_, "name", buffer, 3), 0);
  EXPECT_STREQ(buffer, "ab");
  EXPECT_EQ(NLGetFeatureType(structure_, "l", &type), 0);
  EXPECT_EQ(type, 3);
  // This is the list as SetUp built it: its structure shows no "l", because that feature was added
  // later.
  EXPECT_EQ(NLGetFeatureValueAsString(structure_, "l", buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "([(h 10) (name ab) (f 1.5)])");
  EXPECT_EQ(NLGetIthFeatureNameAndType(structure_, 2, buffer, 2, &type), 0);
  EXPECT_STREQ(buffer, "f");
  EXPECT_EQ(type, 4);
  NLGetFeatureValue(structure_, "l", out);
  // The item must be copied out before the handle's old value, the list that contains it, is
  // released.
  EXPECT_EQ(NLGetIthValueAndTypeInList(out, 0, out, &type), 0);  // into the list's own handle
  EXPECT_EQ(type, 2);
  EXPECT_EQ(NLGetStringFromValue(structure_, buffer, sizeof buffer), 124);
  NLSetValueToString(out, "xyz");
  // "xyz" fits exactly in 4 bytes; with 3 the text isn't cut short but dropped altogether.
  EXPECT_EQ(NLGetStringFromValue(out, buffer, 4), 0);
  EXPECT_STREQ(buffer, "xyz");
  EXPECT_EQ(NLGetStringFromValue(out, buffer, 3), 21);
  EXPECT_STREQ(buffer, "");
}

TEST_F(Getters, StatusesOfTheSlotGetters) {
  Handle out;
  char buffer[8];
  int i = -1, type = -1;
  double d = -1.0;
  EXPECT_EQ(NLGetIntSlotValue(result_, "h", &i), 0);
  EXPECT_EQ(i, 10);
  EXPECT_EQ(NLGetFloatSlotValue(result_, "f", &d), 0);
  EXPECT_EQ(d, 1.5);
  EXPECT_EQ(NLGetStringSlotValue(result_, "name", buffer, 3), 0);
  EXPECT_STREQ(buffer, "ab");
  EXPECT_EQ(NLGetSlotType(result_, "l", &type), 0);
  EXPECT_EQ(type, 3);
  EXPECT_EQ(NLGetSlotValue(result_, "h", out), 0);
  EXPECT_EQ(Text(out), "10");
  EXPECT_EQ(NLGetSlotValueAsString(result_, "h", buffer, 3), 0);
  EXPECT_STREQ(buffer, "10");

  // A missing slot gives 120, where a missing feature gives 121. The handle held 10 from the call
  // before, and the failure empties it.
  EXPECT_EQ(NLGetSlotValue(result_, "zz", out), 120);
  EXPECT_EQ(Text(out), "<status 33>");
  EXPECT_EQ(NLGetIntSlotValue(result_, "name", &i), 122);
  EXPECT_EQ(i, 0);
  EXPECT_EQ(NLGetFloatSlotValue(result_, "h", &d), 123);
  EXPECT_EQ(d, 0.0);
  EXPECT_EQ(NLGetStringSlotValue(result_, "h", buffer, 8), 124);
  EXPECT_EQ(NLGetStringSlotValue(result_, "name", buffer, 2), 21);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(NLGetSlotType(result_, "zz", &type), 120);
  // The slot exists, so 21 is about the size alone; the next call has enough room but no such slot
  // and gives 120.
  EXPECT_EQ(NLGetSlotValueAsString(result_, "l", buffer, 0), 21);
  EXPECT_EQ(NLGetSlotValueAsString(result_, "zz", buffer, 8), 120);
  EXPECT_EQ(NLGetSlotValue(nullptr, "h", out), 33);
  EXPECT_EQ(NLGetSlotValue(result_, "h", nullptr), 33);
  EXPECT_EQ(NLGetIntSlotValue(nullptr, "h", &i), 33);
  // "h" holds an int, which gave 124 above with a real buffer. Here the result is 21, so the null
  // buffer is reported ahead of the wrong type.
  EXPECT_EQ(NLGetStringSlotValue(result_, "h", nullptr, 8), 21);
}

}  // namespace
