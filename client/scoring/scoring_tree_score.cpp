/*
 * Grades one posterior value with the scoring object's classification tree, in one of two ways
 * chosen by its mapping. The grade is zeroed before anything can fail, so a caller that ignores
 * the status reads 0.
 */
#include "client/scoring/scoring_tree_score.h"

#include <vector>

#include "client/scoring/classification_tree.h"
#include "client/scoring/pron_scoring_object.h"
#include "utilities/c_locale.h"
#include "utilities/voxira_status.h"

int ScoringGetTreeScore(PronScoring *scoring, float value, float *grade) {
  *grade = 0.0f;
  if (scoring->tree == nullptr) return VOXIRA_ERROR;
  if (scoring->mapping == SCORING_OPTIMUM) {
    // At least one slot, since values[0] is written even for a tree without attributes; with three
    // attributes the tree gets the value and two nulls.
    std::vector<const void *> values(scoring->tree->attributes().empty() ? 1 : scoring->tree->attributes().size(),
                                     nullptr);
    values[0] = &value;
    const char *name = CTreeClassify(scoring->tree, values.data());
    if (name == nullptr) return VOXIRA_ERROR;
    float number = 0.0f;
    // A class name that is no number grades 0, as reading it with atof would.
    if (ScanFloatC(name, &number)) *grade = number;
    return VOXIRA_OK;
  }
  if (scoring->mapping == SCORING_EXPECTED_VALUE) {
    const float expected = CTreeExpectedValue(scoring->tree, value);
    if (expected < 0.0f) return VOXIRA_ERROR;
    *grade = expected;
    return VOXIRA_OK;
  }
  return VOXIRA_ERROR;
}
