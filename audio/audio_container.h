#pragma once
// A growable, thread-safe buffer of 16-bit linear samples at one sampling rate: a producer appends
// while a reader takes chunks by offset; the filling flag tells the reader whether more may come.
// It can be saved as a NIST SPHERE (".wv1") or RIFF/WAVE (".wav") file.

#include <cstdint>
#include <string>

#include "utilities/memory.h"
#include "utilities/mutex.h"

constexpr int kAudioContainerValid = 987012;

class AudioContainer : public AccountedObject {
 public:
  int16_t *samples = nullptr;
  int capacity = 0;  // in samples
  int growth = 0;    // the initial capacity; the least step of growth
  int read_offset = 0;
  int count = 0;  // always below the capacity after an append
  int sampling_rate = 0;
  int filling = 0;
  Mutex mutex;
  int validity = 0;
};

int AudioContainerIsValid(const AudioContainer *container);
AudioContainer *AudioContainer_New(float seconds, int sampling_rate);
int AudioContainer_Delete(AudioContainer *container);
int AudioContainer_ClearForWrite(AudioContainer *container);
int AudioContainer_AddData(AudioContainer *container, const int16_t *samples, int num_samples);
// Makes room for num_samples more; called with the mutex held. 1, or 0 when the array cannot grow.
int AudioContainer_resize(AudioContainer *container, int num_samples);
int AudioContainer_GetNumSamples(AudioContainer *container, int *num_samples_available);
int AudioContainer_GetChunk(AudioContainer *container, int16_t *buffer, int max_samples, int offset,
                            int *num_samples_read);
int AudioContainer_SetFilling(AudioContainer *container, int filling);
int AudioContainer_GetFilling(AudioContainer *container, int *filling);
// 0 on success, 1 on failure, 33 for an invalid container.
int AudioContainer_WriteSphereFile(AudioContainer *container, const char *file_name);
int AudioContainer_WriteRiffFile(AudioContainer *container, const char *file_name);
int16_t *AudioContainer_GetWaveform(AudioContainer *container, int *num_samples);
int AudioContainer_FreeWaveform(AudioContainer *container, int16_t *samples, int num_samples);

// The file names that the two writers use for a given name.
std::string AudioContainerSphereFileName(const char *file_name);
std::string AudioContainerRiffFileName(const char *file_name);
