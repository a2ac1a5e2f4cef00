#pragma once
// Creating a record-based front end from a front-end control file: the control file's objects,
// the front end's configuration settings (filterbank offset, first-pass filterbank, lookahead)
// and the record's named compute structures with their compute functions.

struct ASDF;
struct VoxiraConfig;
class ResourcePoolClient;

// The record, ready for an utterance; none after a NON-FATAL error when the control file can't
// be loaded, a structure can't be made, or the configuration can't be served.
ASDF *create_asdf_from_control_file(const char *path, VoxiraConfig *config, ResourcePoolClient *pool_client);

// Reads "fe.fbank.Offset" and "fe.UseFirstPassVtnScore" and sets up lookahead, vocal tract
// normalisation and its multi-pass form. 1, or 0 after a
// NON-FATAL error for a setting that can't be served. Without a configuration: a NON-FATAL error,
// nothing is set up, and 1.
int AsdfInitializeConfiguration(ASDF *record, VoxiraConfig *config);

// Creates the record's structures, all with one ring size: the larger lookahead maximum (the
// record's or the vocal tract scales') plus 30. With vocal tract normalisation, every scale's
// chain and the un-warped chain take the place of the ordinary features past the third.
// 1, or 0 when a structure can't be made.
int allocate_compute_structures(ASDF *record);

// The ring size that allocate_compute_structures gives every structure.
int AsdfRingSize(const ASDF *record);
