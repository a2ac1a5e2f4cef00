#pragma once
// A posterior's grade through the scoring object's tree: the most probable class's name read as a
// number ("optimum") or the expected class number ("expected_value"). 1 with grade 0 when there is
// no grade (no tree, "dont_score", no class, a negative expected value).

struct PronScoring;

int ScoringGetTreeScore(PronScoring *scoring, float value, float *grade);
