#pragma once
// The validity test that opens every operation of the recognizer object.

struct RecObject;

// 0 when the object and its recognizer are valid; else 30, with the warning `message` under
// `function` when the object itself is not.
int RecObjectCheck(const RecObject *object, const char *function, const char *message = "RecObject invalid\n");
