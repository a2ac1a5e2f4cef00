#pragma once
// The settings that reach the native provider as (name, value) pairs, and the checks of their
// values that initialisation and run-time attributes share.

#include <string>

constexpr int kNativeMaxBuffers = 32;
constexpr int kNativeMinBuffers = 4;

enum NativePortBehavior {
  NATIVE_OPEN_ON_DEMAND = 0,
  NATIVE_OPEN_AFTER_FIRST_USE = 1,
  NATIVE_OPEN_RIGHT_AWAY = 2,
  NATIVE_UNKNOWN_BEHAVIOR = 3,
};

// The port behaviour of a text (3 for a text that is none of the names), and the name of a code.
int NativePortBehaviorFromName(const char *name);
const char *NativePortBehaviorName(int behavior);

struct NativeArguments {
  std::string device;  // the device name given to Init, or the value of "audio.Device"
  int input_behavior = 0;
  int output_behavior = 0;
  int number_of_buffers = 4;
  int chunk_ms = 100;
  int input_volume = 64;
  int output_volume = 64;
  std::string microphone = "mic";
  int degrade_gracefully = 1;
  int control_input_volume = 1;
  int control_output_volume = 1;
};

// Takes the pairs in order into the settings, which start from their defaults; 0 or the status of
// the first value refused (46, or 40 for the integer flags), after its non-fatal message.
int ParseNativeArguments(char **arguments, NativeArguments *settings);

// The device to open: the name when it is a plain device name, "default" for an empty name, and
// "default" with a warning for anything else (a configuration value never names a plugin with
// arguments, a file or a command).
std::string NativeDeviceToOpen(const char *device);

// An int that is the whole text (blanks around it allowed).
bool ParseWholeInt(const char *text, int *value);

enum ChunkSecondsCheck { CHUNK_OK, CHUNK_NOT_A_NUMBER, CHUNK_TOO_LARGE, CHUNK_TOO_SMALL };
// Chunk seconds as milliseconds, truncated: at most 1.0 second and at least 1 millisecond, so that
// every buffer holds samples. Warns below 0.05 seconds.
ChunkSecondsCheck ParseChunkSeconds(const char *text, int *chunk_ms);
// ParseChunkSeconds with its non-fatal message under the function's name: 0, or the status given
// for the refusal.
int CheckChunkSeconds(const char *function, const char *value, int *chunk_ms, int not_a_number, int too_large,
                      int too_small);
