#pragma once
// The one way every reader opens a named file of outside input (configuration and package files,
// data and model files, waveforms, token streams, enciphered and big-endian files). Only a regular
// file has a whole content that ends: a device such as /dev/zero never ends, a FIFO may block
// forever, and a directory has no content at all. So a named input is opened only when it is a
// regular file, or a FIFO where the reader allows one; opening never waits. A FIFO's reads wait at
// most the pipe wait limit for each chunk of data, and fail (ferror, errno ETIMEDOUT) past it, so
// that a writer that never writes cannot hold the reading thread. Readers that accept a FIFO must
// bound what they gather from it themselves (a token or line past its limit is refused and reading
// stops at once; counts are believed only as far as the data arrives).

#include <cstdio>

enum class InputKind {
  kRegularFile,        // anything else is refused
  kRegularFileOrPipe,  // a FIFO (a named pipe, or /dev/fd/N of a shell pipe) is read too
};

// Opens the named file for reading (binary and text are the same here). Null when the file cannot
// be opened or is of a kind that the reader does not accept; errno then tells which (ENOENT and
// the like from the system, EISDIR for a directory, EINVAL for any other kind). Close with fclose.
std::FILE *open_input_file(const char *path, InputKind kind = InputKind::kRegularFile);

// True when the mode opens for reading only ("r", "rb", "rt"): such opens go through
// open_input_file; a mode that writes or updates does not.
bool is_read_only_mode(const char *mode);

// The longest wait for data from a FIFO, in milliseconds (10 seconds unless set); a value of 0 or
// less restores that default.
int pipe_wait_limit_ms();
void set_pipe_wait_limit_ms(int milliseconds);
