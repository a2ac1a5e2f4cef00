// The exception an interpretation reports through the first answer's "exception" slot.

#include <gtest/gtest.h>

#include <string>

#include "client/results/rec_result.h"
#include "client/results/rec_result_exception.h"
#include "nl/nl_result.h"
#include "nl/nl_result_slots.h"
#include "nl/nl_value.h"
#include "support/capture.h"
#include "utilities/voxira_status.h"

using mivra_test::OutputCapture;

namespace {

// A result of one answer whose NL result fills "exception" with the features given (NULL: none).
RecResult *ResultWithException(const char *status, const char *explanation) {
  RecResult *result = RecResultNew();
  NLResult *nl = NLInitializeResult(nullptr);
  NLValue *structure = NLNewValue(nullptr);
  // One value carries both strings in turn and is freed before the result is read, so the
  // structure must hold its own copy of what is added.
  NLValue *text = NLNewValue(nullptr);
  NLSetValueToEmptyStructure(structure);
  // A null argument leaves the feature out altogether, which is different from adding it with an
  // empty string.
  if (status != nullptr) {
    NLSetValueToString(text, status);
    NLAddFeatureValuePairToStructure(structure, "status", text);
  }
  if (explanation != nullptr) {
    NLSetValueToString(text, explanation);
    NLAddFeatureValuePairToStructure(structure, "explanation", text);
  }
  NLFillSlotWithValue(nl, "exception", structure);
  NLFreeValue(text);
  NLFreeValue(structure);
  RRInternalSetNumAnswers(result, 1);
  // The NL result is handed over with answer 0 and is not freed here, unlike the two values used
  // to build it.
  RRInternalSetRes(result, 0, "call home", -10, 50, nl);
  return result;
}

// Deletes the result at the end of the scope, also when a failed ASSERT leaves the test early.
struct ResultHolder {
  explicit ResultHolder(RecResult *r) : result(r) {}
  ~ResultHolder() { RecResultDelete(result); }
  RecResult *result;
};

TEST(RecResultException, HandsOutTheStatusCodeAndExplanation) {
  ResultHolder r(ResultWithException("UNKNOWN_GRAMMAR", "no such grammar"));
  // Neither -1 nor "x" is an expected outcome, so an out-argument that was never written fails the
  // checks below.
  int code = -1;
  char text[64] = "x";
  ASSERT_EQ(RecResultException(r.result, &code, text, sizeof text), VOXIRA_OK);
  // The slot holds the status name without its VOXIRA_ prefix, and the reader turns it into the
  // numeric code.
  EXPECT_EQ(code, VOXIRA_UNKNOWN_GRAMMAR);
  EXPECT_STREQ(text, "no such grammar");
  // Either out-argument may be left out.
  code = -1;
  // A null text with size 0 means the explanation is not wanted. A real buffer with size 0 is
  // refused instead, as the next test shows.
  EXPECT_EQ(RecResultException(r.result, &code, nullptr, 0), VOXIRA_OK);
  EXPECT_EQ(code, VOXIRA_UNKNOWN_GRAMMAR);
  EXPECT_EQ(RecResultException(r.result, nullptr, text, sizeof text), VOXIRA_OK);
}

TEST(RecResultException, StatusesOfEachFailure) {
  ResultHolder good(ResultWithException("UNKNOWN_GRAMMAR", "no such grammar"));
  ResultHolder unknown(ResultWithException("NO_SUCH_STATUS", "why"));
  ResultHolder no_status(ResultWithException(nullptr, "why"));
  ResultHolder no_explanation(ResultWithException("ERROR", nullptr));
  // This one has an answer but no NL result, while the result named empty has no answer at all.
  // The two give different statuses.
  ResultHolder without_nl(RecResultNew());
  RRInternalSetNumAnswers(without_nl.result, 1);
  RRInternalSetRes(without_nl.result, 0, "call home", -10, 50, nullptr);
  ResultHolder empty(RecResultNew());

  // Keeps anything the failing calls print out of the test output. The text itself is not checked.
  OutputCapture quiet;
  int code = -1;
  char text[64] = "x";
  EXPECT_EQ(RecResultException(good.result, &code, text, 0), VOXIRA_VALUE_NOT_ALLOWABLE);
  EXPECT_EQ(RecResultException(without_nl.result, &code, text, sizeof text), VOXIRA_PARAMETER_NOT_SET);
  EXPECT_EQ(RecResultException(empty.result, &code, text, sizeof text), VOXIRA_RECRESULT_EMPTY);
  EXPECT_EQ(RecResultException(nullptr, &code, text, sizeof text), VOXIRA_RECRESULT_INVALID);

  // A status name that is not known does not fail the call: the code becomes 152 and the
  // explanation is still delivered.
  EXPECT_EQ(RecResultException(unknown.result, &code, text, sizeof text), VOXIRA_OK);
  EXPECT_EQ(code, 152);
  EXPECT_STREQ(text, "why");

  // A feature that is missing gives the getter's status and an empty buffer.
  code = -1;
  const int missing_status = RecResultException(no_status.result, &code, text, sizeof text);
  EXPECT_NE(missing_status, VOXIRA_OK);
  EXPECT_STREQ(text, "");
  // The code reads VOXIRA_OK although the call failed, so a caller has to test the returned status
  // before using it. The explanation "why" was present but is not handed out either.
  EXPECT_EQ(code, VOXIRA_OK);
  EXPECT_NE(RecResultException(no_explanation.result, &code, text, sizeof text), VOXIRA_OK);
  EXPECT_STREQ(text, "");

  // An explanation longer than the buffer is not copied.
  char small[4] = "x";
  // "no such grammar" has 15 characters and needs 16 bytes with its terminator, against the 4
  // offered. The buffer is emptied rather than given a shortened text.
  EXPECT_EQ(RecResultException(good.result, &code, small, sizeof small), VOXIRA_OUTPUT_BUFFER_TOO_SMALL);
  EXPECT_STREQ(small, "");
}

}  // namespace
