// NL command strings compiled against a grammar's slots and functions: the commands and values
// they give, the exact error texts, the text they leave over, and the token reader beneath.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nl/nl_command_compiler.h"
#include "nl/nl_compile_info.h"
#include "nl/nl_token_reader.h"
#include "nl_command_text.h"
#include "nl_interpret_fixture.h"
#include "support/capture.h"

namespace {

// The four slots are the names that the fill commands below may use; feature names inside a
// structure, such as hour, need no declaration. The one declared function is double, which is why
// calls to it are expected as user0.
const char kGrammar[] = R"(
slot city count when digits
function double 1
row 1 -> 2
grammar CITY start=s
node s null succ=b
node b word label=boston succ=e cmd=fill(city "boston")
node e null,final
)";

// What one compile gave, with both results and messages as text so that a row can be checked by
// comparing strings.
struct Outcome {
  bool ok;
  std::string commands;  // as nl_test::CompiledText
  std::string left;      // the text after the position
  std::string err;
};

// Holds a compile context over kGrammar that can be used for many compiles. It owns the three
// buffers that the context works with, and takes the slot and function tables from the grammar's
// client.
class Compiling {
 public:
  Compiling() : f_(kGrammar), commands_(new_lbuf("test")), data_(new_lbuf("test")), strings_(new_lbuf("test")) {
    const NLClient &c = *f_.grammar().client;
    EXPECT_EQ(InitializeNLCompileInfo(&info_, c.slot_count, c.slot_names, c.class_names, c.class_table_size,
                                      c.next_marker, c.function_count, c.functions, commands_, data_, strings_, 0),
              1);
  }
  // The context is released before the buffers it was set up with. The grammar goes last, because
  // members are destroyed after this body has run.
  ~Compiling() {
    ReleaseNLCompileInfo(&info_);
    free_lbuf(commands_);
    free_lbuf(data_);
    free_lbuf(strings_);
  }
  // Compiles text from its start. The holder is taken by value, so a successful compile changes
  // the local pointer and the caller's own pointer stays as it was. Without a holder the result
  // consists of the new commands alone.
  Outcome Compile(const std::string &text, NLCommand *holder = nullptr) {
    std::size_t position = 0;
    // Any value but 0 will do here: the check below then proves that the compiler itself set the
    // variable to 0, on failure as well as on success.
    std::int32_t string_variable = 7;
    mivra_test::OutputCapture capture;
    int ok = CompileNLCommandList(text.c_str(), &position, &holder, &string_variable, &info_);
    // Capturing ends before the checks, so that their own failure messages still reach the test's
    // output.
    capture.Stop();
    EXPECT_EQ(string_variable, 0);
    EXPECT_EQ(capture.out(), "");
    return Outcome{ok == 1, nl_test::CompiledText(holder, *f_.grammar().client), text.substr(position), capture.err()};
  }
  NLCompileInfo &info() { return info_; }

 private:
  // Declared first, so that the grammar exists before the constructor's body reads its client and
  // outlives the context.
  nl_test::Interpreting f_;
  LBUF *commands_, *data_, *strings_;
  NLCompileInfo info_{};
};

// An input and the text expected from it: the compiled commands in the first table, the error
// message in the second.
struct Row {
  const char *text;
  const char *commands;
};

TEST(NLCommandCompiler, CommandsAndTheirValues) {
  // An unquoted value is an integer when it is wholly digits with an optional minus, so 007 gives
  // 7, while 12a and a lone minus stay strings. Quotes keep "12" a string, and a doubled quote
  // inside quotes stands for one quote character. The two extreme values are the limits of a
  // 32-bit signed integer.
  const Row rows[] = {
      {"{ <city boston> }", "fill city 'boston'"},
      {"{ <count 12> }", "fill count 12"},
      {"{ <count \"12\"> }", "fill count '12'"},
      {"{ <count -12> }", "fill count -12"},
      {"{ <count -> }", "fill count '-'"},
      {"{ <count 007> }", "fill count 7"},
      {"{ <count 12a> }", "fill count '12a'"},
      {"{ <count -2147483648> }", "fill count -2147483648"},
      {"{ <count 2147483647> }", "fill count 2147483647"},
      {"{ <city \"a\"\"b\"> }", "fill city 'a\"b'"},
      {"{ <city \"\"> }", "fill city ''"},
      {"{ <city \"new york; [x]\"> }", "fill city 'new york; [x]'"},
      {"{ <city add> }", "fill city 'add'"},
      {"{ <city o'neil_st.-@x> }", "fill city 'o'neil_st.-@x'"},
      {"{ <\"city\" boston> }", "fill city 'boston'"},
      {"{ <when [<hour 10> <minute 5>]> }", "fill when [<hour 10> <minute 5>]"},
      {"{ <when [<at [<hour 10>]> <day \"mon\">]> }", "fill when [<at [<hour 10>]> <day 'mon'>]"},
      {"{ <digits (1 2 3)> }", "fill digits (1 2 3)"},
      {"{ <digits ()> }", "fill digits ()"},
      {"{ <digits ((1) (2 x))> }", "fill digits ((1) (2 'x'))"},
      {"{ return(add(1 2)) }", "return builtin0(1 2)"},
      {"{ return (sub(neg(3) 2)) }", "return builtin1(builtin4(3) 2)"},
      {"{ <digits insert-end((1) 2)> }", "fill digits builtin8((1) 2)"},
      {"{ <count double(4)> }", "fill count user0(4)"},
      {"{<city boston><count 3>return(x)}", "fill city 'boston'; fill count 3; return 'x'"},
      {"{ <city boston> ; the rest of the line\n <count 3> }", "fill city 'boston'; fill count 3"},
      // Blanks before a list's ")" are allowed.
      {"{ <digits (1 2 )> }", "fill digits (1 2)"},
      {"{ <digits ( 1 2\t\n) > }", "fill digits (1 2)"},
      // Bytes from 0x80 up are word characters: UTF-8 words need no quotes.
      {"{ <city z\xc3\xbcrich> }", "fill city 'z\xc3\xbcrich'"},
      {"{ <city \xe6\x9d\xb1\xe4\xba\xac> }", "fill city '\xe6\x9d\xb1\xe4\xba\xac'"},
  };
  // One context serves all rows, so a row also checks that the compiles before it left nothing
  // behind that changes the result.
  Compiling c;
  for (const Row &row : rows) {
    Outcome o = c.Compile(row.text);
    EXPECT_TRUE(o.ok) << row.text << "\n" << o.err;
    EXPECT_EQ(o.commands, row.commands) << row.text;
    EXPECT_EQ(o.left, "") << row.text;
    EXPECT_EQ(o.err, "") << row.text;
  }
}

// Failing compiles report exactly one message, and it belongs to the first fault met. The holder
// stays null, so no commands are seen afterwards.
TEST(NLCommandCompiler, TheFirstErrorEndsTheCompileWithItsText) {
  // Some faults show up later than their cause. In "double (4)" the blank turns double into a
  // string value, so the complaint is about the missing ">" where the list begins. The last three
  // integers are out of range: two lie one step beyond the 32-bit limits, the third is far too
  // long.
  const Row rows[] = {
      {"{ return(add (1 2)) }", "Missing ')'!\n"},
      {"{ return add(1 2) }", "Missing '('!\n"},
      // A blank between a function's name and "(" makes the name a string.
      {"{ <count double (4)> }", "Missing '>'!\n"},
      {"{ <zzz 1> }", "Undefined slot name in grammar: \"zzz\"!\n"},
      {"{ <City 1> }", "Undefined slot name in grammar: \"City\"!\n"},
      {"{ <city $x> }", "No variables are allowed here!\n"},
      {"{ <city []> }", "Empty structure!\n"},
      {"{ <city \"bos> }", "No terminating quote found!\n"},
      {"{ frob }", "Unrecognized NL command \"frob\"\n"},
      {"{ concat(1 2) }", "No variables are allowed here!\n"},
      {"{ insert-begin(1 2) }", "No variables are allowed here!\n"},
      {"{ insert-end(1 2) }", "No variables are allowed here!\n"},
      {"{ \"city\" }", "Unexpected \"!\n"},
      {"{ <city boston }", "Missing '>'!\n"},
      {"{ <city boston", "Missing '>'!\n"},
      {"{ <city", "Unexpected EOF!\n"},
      {"{ <city ; all comment", "Unexpected EOF!\n"},
      {"{ <city boston>", "Unrecognized NL command \"\"\n"},
      // The comment runs to the end of the string, closing brace and all.
      {"{ ; note }", "Unrecognized NL command \"\"\n"},
      {"{ <when [x]> }", "Unexpected token: \"x\"!\n"},
      {"{ <when [\"<\" 1]> }", "Unexpected token: \"<\"!\n"},
      {"{ <when [<hour 10 ]> }", "Missing \">\"!\n"},
      {"{ <count add(1) }", "Missing \")\"!\n"},
      {"{ <count add(1 2 3) }", "Missing \")\"!\n"},
      {"{ <digits (1 2 }", "Unexpected EOF!\n"},
      {"{ <count 2147483648> }", "Integer out of range: \"2147483648\"!\n"},
      {"{ <count -2147483649> }", "Integer out of range: \"-2147483649\"!\n"},
      {"{ <count 99999999999999999999999> }", "Integer out of range: \"99999999999999999999999\"!\n"},
  };
  // The context is reused after each failure, so an error left over from one row would spoil the
  // exact text expected in the next.
  Compiling c;
  for (const Row &row : rows) {
    Outcome o = c.Compile(row.text);
    EXPECT_FALSE(o.ok) << row.text;
    EXPECT_EQ(o.err, row.commands) << row.text;
    EXPECT_EQ(o.commands, "") << row.text;
  }
}

TEST(NLCommandCompiler, EmptyListsAndLeftOverText) {
  Compiling c;
  // Empty input and an empty list both succeed with no commands. In the last text the comment ends
  // at the newline, so the brace after it still closes the list; with no newline the brace would
  // be part of the comment.
  for (const char *text : {"", "   ", "{}", "{ }", "\t{ ; note\n }\n"}) {
    Outcome o = c.Compile(text);
    EXPECT_TRUE(o.ok) << text;
    EXPECT_EQ(o.commands, "") << text;
    EXPECT_EQ(o.left, "") << text;
  }
  // White space after the closing brace is consumed too, so the rest is "x" without its blank.
  Outcome o = c.Compile("{ <city boston> } x");
  EXPECT_TRUE(o.ok);
  EXPECT_EQ(o.commands, "fill city 'boston'");
  EXPECT_EQ(o.left, "x");
  // Without "{" there is no list, and the text is left for the caller to refuse.
  o = c.Compile("  <city boston>");
  EXPECT_TRUE(o.ok);
  EXPECT_EQ(o.commands, "");
  EXPECT_EQ(o.left, "<city boston>");
  // One call compiles one list; a second list stays in the text, and the caller can go on from the
  // position.
  o = c.Compile("{ <city boston> } { <count 1> }");
  EXPECT_EQ(o.left, "{ <count 1> }");
}

// A compile given existing commands puts the new ones after them, and shows its result through the
// holder only when it succeeds.
TEST(NLCommandCompiler, NewCommandsFollowTheHoldersOwn) {
  Compiling c;
  std::size_t position = 0;
  std::int32_t string_variable = 0;
  NLCommand *holder = nullptr;
  mivra_test::OutputCapture capture;
  ASSERT_EQ(CompileNLCommandList("{ <city boston> }", &position, &holder, &string_variable, &c.info()), 1);
  NLCommand *first = holder;
  // The pointer is passed by value, so holder still equals first after this call, and the failing
  // compile below starts from the same commands.
  Outcome o = c.Compile("{ <count 2> return(3) }", holder);
  EXPECT_EQ(o.commands, "fill city 'boston'; fill count 2; return 3");
  // A failing compile leaves the holder as it was.
  position = 0;
  // The position had to go back to 0 because the first compile moved it. The first command here is
  // valid and the second names an unknown slot, so a compile that stored commands as it went would
  // have changed the holder.
  EXPECT_EQ(CompileNLCommandList("{ <count 2> <zzz 1> }", &position, &holder, &string_variable, &c.info()), 0);
  EXPECT_EQ(holder, first);
}

// The limit is exact: 100 nested lists compile and 101 are refused. The input with 100000 brackets
// must come back as an ordinary failure, whatever its message.
TEST(NLCommandCompiler, DeepNestingIsRefusedRatherThanExhaustingTheStack) {
  Compiling c;
  std::string deep = "{ <digits " + std::string(100, '(') + std::string(100, ')') + "> }";
  EXPECT_TRUE(c.Compile(deep).ok);
  std::string deeper = "{ <digits " + std::string(101, '(') + std::string(101, ')') + "> }";
  EXPECT_EQ(c.Compile(deeper).err, "Values nested more than 100 deep!\n");
  std::string huge = "{ <digits " + std::string(100000, '[') + "> }";
  EXPECT_FALSE(c.Compile(huge).ok);
}

// Builds one structure with 45 features, each holding a small structure of its own. Nesting stays
// at two levels, far below the depth limit, so it is the number of features waiting in the outer
// structure that makes the stack grow.
TEST(NLCommandCompiler, StructuresDeeperThanTheFeatureStackGrowIt) {
  Compiling c;
  std::string text = "{ <when [";
  std::string expected = "fill when [";
  for (int i = 0; i < 45; ++i) {
    text += "<f" + std::to_string(i) + " [<g " + std::to_string(i) + ">]> ";
    // The expected text has blanks between features but none before the first, giving "[<f0 [<g
    // 0>]> <f1 [<g 1>]>" and so on, while the input also has a blank after the last.
    expected += (i ? " <f" : "<f") + std::to_string(i) + " [<g " + std::to_string(i) + ">]>";
  }
  Outcome o = c.Compile(text + "]> }");
  EXPECT_TRUE(o.ok) << o.err;
  EXPECT_EQ(o.commands, expected + "]");
}

// Reads text to its end or to the first error, which is listed as "error". Quoted tokens get their
// quotes back, so that they can be told from plain words.
std::vector<std::string> Tokens(const char *text, const char *extra = nullptr, int quotes = 1) {
  std::vector<std::string> tokens;
  std::size_t position = 0;
  int error = 0;
  for (;;) {
    std::string token;
    int quoted = ReadNLToken1(text, &position, &token, extra, quotes, &error);
    if (error) {
      tokens.push_back("error");
      break;
    }
    // An empty token means the end only when it was not quoted, since "" is a real, empty string.
    if (token.empty() && !quoted) break;
    tokens.push_back(quoted ? "\"" + token + "\"" : token);
  }
  return tokens;
}

TEST(NLTokenReader, WordsDelimitersQuotesAndComments) {
  using V = std::vector<std::string>;
  EXPECT_EQ(Tokens("  <city boston>"), (V{"<", "city", "boston", ">"}));
  // The comment swallows everything from the semicolon to the newline, so b and c are lost.
  EXPECT_EQ(Tokens("a;b c\nd"), (V{"a", "d"}));
  EXPECT_EQ(Tokens("a\"b c\"d"), (V{"a", "\"b c\"", "d"}));
  // Four quotes are an opening quote, a doubled quote and a closing quote: a string of one quote
  // character, which Tokens wraps in two more.
  EXPECT_EQ(Tokens("\"\"\"\""), (V{"\"\"\""}));
  // A vertical tab does not count as white space here; it comes out as a token of its own, like
  // the plus sign.
  EXPECT_EQ(Tokens("x\vy+z"), (V{"x", "\v", "y", "+", "z"}));
  // A character passed as extra becomes a delimiter; without it, as in the next check, the dot is
  // part of the word.
  EXPECT_EQ(Tokens("a.b.c", "."), (V{"a", ".", "b", ".", "c"}));
  EXPECT_EQ(Tokens("a.b"), (V{"a.b"}));
  EXPECT_EQ(Tokens("\xc3\xa9t\xc3\xa9!"), (V{"\xc3\xa9t\xc3\xa9", "!"}));
  mivra_test::OutputCapture capture;
  // With quotes set to 0 a quote character is itself an error, and the word before it is still
  // returned.
  EXPECT_EQ(Tokens("a \"b", nullptr, 0), (V{"a", "error"}));
  EXPECT_EQ(Tokens("\"open"), (V{"error"}));
  EXPECT_EQ(Tokens(nullptr), (V{"error"}));
  capture.Stop();
  EXPECT_EQ(capture.ErrLines(), (V{"Unexpected \"!", "No terminating quote found!",
                                   "NON-FATAL ERROR: ReadNLToken1: No input means supplied!"}));
}

TEST(NLTokenReader, Getc2StopsAtTheEndOfTheString) {
  std::size_t position = 0;
  // The byte comes back as 255, not as a negative char. At the end the position stays put, so
  // reading again is harmless and gives the same answer.
  EXPECT_EQ(Getc2("\xff", &position), 0xff);
  EXPECT_EQ(position, 1u);
  EXPECT_EQ(Getc2("\xff", &position), kNLEndOfInput);
  EXPECT_EQ(Getc2("\xff", &position), kNLEndOfInput);
  EXPECT_EQ(position, 1u);
}

}  // namespace
