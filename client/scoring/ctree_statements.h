#pragma once
// The statement reader of classification-tree attribute files: comments dropped, gaps collapsed,
// one statement per "." at a line end.

#include <cstdio>
#include <string>
#include <vector>

// Reads the open file to its end and returns its statements in order (without the empty one that
// closes the list). Throws ClassificationTreeException("parse: unexpected end of file") when a
// quoted text is not closed.
std::vector<std::string> ParseStatements(std::FILE *file);
// The same over text already read.
std::vector<std::string> ParseStatementText(const std::string &text);
