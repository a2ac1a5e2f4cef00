/*
 * Checks how text is split into tree statements: a table of inputs compares the whole list that
 * ParseStatementText returns, and a separate test expects an exception for a quote left open.
 */
#include "client/scoring/ctree_statements.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/scoring/ctree_exception.h"

namespace {

struct Case {
  const char *text;
  std::vector<std::string> statements;
};

class StatementReader : public ::testing::TestWithParam<Case> {};

TEST_P(StatementReader, SplitsAndNormalises) {
  EXPECT_EQ(ParseStatementText(GetParam().text), GetParam().statements);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, StatementReader,
    ::testing::Values(Case{"a , b.\n", {"a,b."}},
                      Case{"| only a comment\n\n\t\n", {}},
                      Case{"x  y\tz : cont . | note\nq", {"x y z:cont.", "q"}},
                      Case{"a.\r\nb.\r\n", {"a.", "b."}},
                      // A "." inside a line does not end the statement; the line end is a gap.
                      Case{"a.b\nc.\n", {"a.b c."}},
                      Case{"v: \"x  | y\" , z.\n", {"v:\"x  | y\",z."}},
                      Case{"v : ( 1 , 2 ) = w .\n", {"v:(1,2)=w."}}));

TEST(StatementReader, UnclosedQuoteIsRefused) {
  try {
    // With the quote left open, the period and the newline do not finish the statement, so the
    // input runs out first.
    ParseStatementText("v: \"open.\n");
    // Reached only when nothing was thrown.
    FAIL() << "no exception";
  } catch (const ClassificationTreeException &e) {
    EXPECT_STREQ(e.message(), "parse: unexpected end of file");
  }
}

}  // namespace
