#pragma once
// Reads the backtrace settings of a configuration into a new backtrace record and initialises
// its method. Messages name this function; a refused value gives 0 and leaves no method data.

class ResourcePoolClient;
struct BACKTRACE;
struct VoxiraConfig;

int BacktraceInitializeFromConfiguration(BACKTRACE *bt, ResourcePoolClient *pool, VoxiraConfig *config);
