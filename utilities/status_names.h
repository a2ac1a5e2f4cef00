#pragma once
// The names of the status codes (index 0 to 151; 91 is the empty name) and of the events (0 to 21).
extern const char *const kVoxiraStatusNames[152];
extern const char *const kVoxiraEventNames[22];
