#pragma once
// Builds a package's front end: the representation that "fe.UseAsdfFrontEnd" chooses (the
// record-based one from the control file, or the default one over the feature registry) under
// a front-end handle.

class FrontEnd;
class ResourcePool;
struct VoxiraConfig;

// Null, after a NON-FATAL message, when the package cannot have a front end ("mp.Version" below
// 2 for the default representation, or no representation could be built).
FrontEnd *FrontEndCreate(VoxiraConfig *config, ResourcePool *pool, const char *control_file);
