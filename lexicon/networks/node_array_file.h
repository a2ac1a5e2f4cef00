#pragma once
// Node-array files: a package's compiled grammars, all node arrays with their word and model
// symbols, the dynamic-grammar labels and an optional section of constraint bit arrays. Versions
// 2 to 4 begin with a 34-byte version line; a file without one is read as version 1. Integers
// are big-endian. Everything in the file is checked against the data really there and against
// the tables and arrays it indexes: a file that fails leaves the set invalid, never the process
// ended or memory outside a record touched.

class StaticNodes;
struct PFSG_CONTROL;

inline constexpr const char kNodeArrayFileLine4[] = "BINARY NODE-ARRAY FILE FORMAT 4.0\n";
inline constexpr const char kNodeArrayFileLine3[] = "BINARY NODE-ARRAY FILE FORMAT 3.0\n";
inline constexpr const char kNodeArrayFileLine2[] = "BINARY NODE-ARRAY FILE FORMAT 2.0\n";
inline constexpr int kNodeArrayFileLineLength = 34;
// A version 2 array of this name ends the file's list early.
inline constexpr const char kNodeArrayEndOfList[] = "node array end of list";

// Reads the file into a default-constructed set; 1 on success. The control (may be null)
// receives the constraint lists, or the ignore flag for an old-format section.
int ReadBinaryStaticNodes_v4(StaticNodes *set, PFSG_CONTROL *control, const char *path);
// A new set read from a node-array file; its valid flag tells whether the file could be read.
StaticNodes *NewStaticNodesFromFile(PFSG_CONTROL *control, const char *path);
int ReadBinaryStaticNodes_v1(StaticNodes *set, const char *path);
