// Argument vectors for the configuration builders: the program name in slot 0, copies after it,
// a null slot at the end, and every copy freed however the builder rearranged the vector (the
// leak check of the sanitizer build sees one that is not).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "java/native/argument_vector.h"
#include "utilities/config.h"
#include "utilities/messages.h"

using trovik::ArgumentVector;

namespace {

std::vector<std::string> Texts(ArgumentVector &arguments) {
  std::vector<std::string> texts;
  for (int i = arguments.FirstText(); i < *arguments.count(); ++i) texts.emplace_back(arguments.vector()[i]);
  return texts;
}

TEST(ArgumentVector, ProgramNameThenCopiesThenNull) {
  static const char kName[] = "JavaProg";
  ArgumentVector arguments(kName);
  ASSERT_TRUE(arguments.Reserve(2));
  std::string first = "rec.Pruning=500";
  ASSERT_TRUE(arguments.Append(first.data(), first.size()));
  ASSERT_TRUE(arguments.Append("wordXYZ", 4));
  EXPECT_FALSE(arguments.Append("extra", 5)) << "past the reserved room";
  EXPECT_EQ(*arguments.count(), 3);
  EXPECT_EQ(arguments.vector()[0], kName) << "slot 0 is the constant, not a copy";
  EXPECT_NE(arguments.vector()[1], first.data());
  EXPECT_EQ(Texts(arguments), (std::vector<std::string>{"rec.Pruning=500", "word"}));
  EXPECT_EQ(arguments.vector()[3], nullptr);
}

TEST(ArgumentVector, WithoutProgramNameTheTextsStartAtSlotZero) {
  ArgumentVector arguments(nullptr);
  ASSERT_TRUE(arguments.Reserve(1));
  ASSERT_TRUE(arguments.Append("a=b", 3));
  EXPECT_EQ(arguments.FirstText(), 0);
  EXPECT_EQ(*arguments.count(), 1);
  EXPECT_STREQ(arguments.vector()[0], "a=b");
  EXPECT_EQ(arguments.vector()[1], nullptr);
}

TEST(ArgumentVector, EmptyAndRefusedReservations) {
  ArgumentVector empty("JavaProg");
  ASSERT_TRUE(empty.Reserve(0));
  EXPECT_EQ(*empty.count(), 1);
  EXPECT_EQ(empty.vector()[1], nullptr);
  EXPECT_FALSE(empty.Reserve(1)) << "a vector is reserved once";
  ArgumentVector negative("JavaProg");
  EXPECT_FALSE(negative.Reserve(-1));
  EXPECT_FALSE(negative.Append("x", 1));
}

// The builder drops what it consumed and closes the gaps: the consumed copies are no longer in
// the vector, and must be freed all the same.
TEST(ArgumentVector, CopiesTheBuilderConsumedAreFreedToo) {
  set_message_level(0);
  const std::vector<std::string> given = {"rec.Pruning=600", "-notvoxira", "keep", "rec.Pruning=700", "plain"};
  ArgumentVector arguments(nullptr);
  ASSERT_TRUE(arguments.Reserve(static_cast<int>(given.size())));
  for (const std::string &text : given) ASSERT_TRUE(arguments.Append(text.data(), text.size()));
  int status = -1;
  VoxiraConfig *config =
      VoxiraConfigFromStringArray(nullptr, arguments.count(), arguments.vector(), "test", 0, 1, 1, &status);
  set_message_level(4);
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(status, 0);
  int pruning = 0;
  EXPECT_EQ(VoxiraConfigGetIntParameter(config, "rec.Pruning", &pruning), 0);
  EXPECT_EQ(pruning, 700);
  VoxiraConfigFree(config);
  EXPECT_EQ(Texts(arguments), (std::vector<std::string>{"keep", "plain"}));
  EXPECT_EQ(arguments.vector()[2], nullptr);
}

}  // namespace
