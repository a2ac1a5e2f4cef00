#pragma once
// Memory accounts of NL values and results.

inline constexpr const char *kNLMiscAccount = "NL Misc Account";
inline constexpr const char *kNLInterpretationAccount = "NL Interpretation Assembly Account";
inline constexpr const char *kNLValueAccount = "NL Value Account";
