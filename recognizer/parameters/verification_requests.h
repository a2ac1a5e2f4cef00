#pragma once
// The speaker-verification requests ("rec.sv..." names) reach the recognizer object through
// this table, which the object installs on its recognizer when it holds a verifier. Without
// one every request answers 1 (VOXIRA_ERROR) and does nothing else; a getter first sets its
// output to 0 (an empty string for a buffer of size 1 or more).

#include "recognizer/parameters/parameter_ops.h"

struct VerificationRequests {
  ParameterOps<void> handlers;
  void *context;  // passed to every handler as its first argument
};

// 1 for the names of the verification requests and results.
int IsVerificationRequestName(const char *name);
