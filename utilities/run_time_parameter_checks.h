#pragma once
// The table checks that every level of run-time parameter routing makes before it looks at a
// name: settable and value in range for a set, gettable and of the right type for a get. Each
// answers the first non-zero status of its checks, or 0.

int CheckRunTimeSetInt(const char *name, int value);
int CheckRunTimeSetFloat(const char *name, float value);
int CheckRunTimeSetString(const char *name, const char *value);
int CheckRunTimeGetInt(const char *name);
int CheckRunTimeGetFloat(const char *name);
int CheckRunTimeGetString(const char *name);
