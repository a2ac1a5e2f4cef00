#pragma once
// The phone processor's state memory: six blocks of scores and tags that the recurrences work in.

struct PHONE_PROCESSOR;

// The six state-memory blocks, made at the first need; 1/0.
int PpInitStateMemory(PHONE_PROCESSOR *pp);
