#pragma once
// The fast search method: no context on a node (one hypothesis per node), an array as the gstate
// map, and the base operations.

struct GRAMMAR_PROCESSOR;
struct VoxiraConfig;

int GpInitializeMethodFast(GRAMMAR_PROCESSOR *gp, VoxiraConfig *config);
