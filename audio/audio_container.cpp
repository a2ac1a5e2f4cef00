/*
 * Holds a recording in one heap array that grows as samples are appended, and gives it back as
 * chunks, as a whole copy or as a saved file. The validity tag is tested before the mutex is
 * taken; the count, the filling flag and the array are then read or changed under that mutex, so
 * one thread can append while another reads. A reader keeps its own offset and passes it with each
 * request. Saving is refused while the filling flag is up, so the producer's side has to lower it
 * first.
 */
#include "audio/audio_container.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

#include "audio/waveform_file.h"
#include "audio/waveform_io.h"
#include "utilities/messages.h"
#include "utilities/voxira_status.h"

namespace {

const char *const kAccount = "AudioContainer";
// Keeps every byte count of the sample array within what the allocator takes (2 GiB).
constexpr long long kMaxCapacity = 1LL << 30;

// Runs before the mutex is locked, because the mutex is part of the object being tested. The
// caller's name goes in so that the message appears under the public function.
bool check_valid(const AudioContainer *container, const char *function) {
  if (AudioContainerIsValid(container)) return true;
  report_nonfatal_error(function, "Invalid input AudioContainer!\n");
  return false;
}

// The position just past the last '/', where the file's own name begins.
std::size_t base_name_start(const std::string &name) {
  std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

// The position of the last '.' of the file's own name, npos when it has none. A '.' in a folder
// name ("./rec/utt01") does not count.
std::size_t extension_dot(const std::string &name) {
  std::size_t dot = name.rfind('.');
  // In "./rec/utt01" the last '.' is at 0 and the own name begins at 6, so the file has no
  // extension; in "rec/utt01.wav" the '.' at 9 lies past 4 and counts.
  if (dot == std::string::npos || dot < base_name_start(name)) return std::string::npos;
  return dot;
}

// Shared body of the two writers; the sphere flag selects the name rule, the file kind and the
// message. It returns 0 for success, unlike most functions here, where 1 means success.
int write_file(AudioContainer *container, const char *function, const char *file_name, bool sphere) {
  if (!AudioContainerIsValid(container)) {
    report_nonfatal_error(function, "Invalid input AudioContainer!\n");
    return VOXIRA_INVALID_OBJECT;
  }
  // Without a file name there is nothing to save, which counts as success and leaves the disk
  // untouched.
  if (file_name == nullptr || file_name[0] == '\0') return 0;
  std::string name;
  try {
    // Building the name allocates a string; a failure there becomes the ordinary error code
    // instead of an exception that leaves this function.
    name = sphere ? AudioContainerSphereFileName(file_name) : AudioContainerRiffFileName(file_name);
  } catch (const std::bad_alloc &) {
    report_nonfatal_error(
        function, sphere ? "Error saving SPHERE file '%s'\n" : "Error saving RIFF file '%s'\n", file_name);
    return 1;
  }
  // Held for the whole write so that no append can move the array under the writer.
  MutexLock lock(&container->mutex);
  // More samples may still come while the flag is up, so a file written now could hold only the
  // beginning of the recording.
  if (container->filling) {
    report_nonfatal_error(function, "Container is still being filled, Can't write to file!\n");
    return 1;
  }
  if (container->count <= 0) {
    report_nonfatal_error(function, "Container is empty!\n");
    return 1;
  }
  int written = WriteWaveformFile(name.c_str(), container->samples, container->count,
                                  container->sampling_rate, AUDIO_ENCODING_LINEAR, AUDIO_ENCODING_LINEAR,
                                  sphere ? WAVEFORM_KIND_SPHERE : WAVEFORM_KIND_RIFF);
  // Anything short of every sample is a failure: a partial file is not a saved recording.
  if (written != container->count) {
    report_nonfatal_error(
        function, sphere ? "Error saving SPHERE file '%s'\n" : "Error saving RIFF file '%s'\n", name.c_str());
    return 1;
  }
  report_info(function, "Wrote %d samples to '%s'.\n", written, name.c_str());
  return 0;
}

}  // namespace

// Replaces the extension: "utt01.wav" becomes "utt01.wv1", and "./rec/utt01" becomes
// "./rec/utt01.wv1". A null name is treated as an empty one.
std::string AudioContainerSphereFileName(const char *file_name) {
  std::string name = file_name != nullptr ? file_name : "";
  std::size_t dot = extension_dot(name);
  if (dot != std::string::npos) name.resize(dot);
  return name + ".wv1";
}

// Keeps whatever extension is there, so "utt01.raw" stays as it is and only a bare "utt01" becomes
// "utt01.wav".
std::string AudioContainerRiffFileName(const char *file_name) {
  std::string name = file_name != nullptr ? file_name : "";
  if (extension_dot(name) != std::string::npos) return name;
  return name + ".wav";
}

// Takes no lock. The tag is set as the last step of creation and cleared on deletion.
int AudioContainerIsValid(const AudioContainer *container) {
  return container != nullptr && container->validity == kAudioContainerValid ? 1 : 0;
}

// The initial size is seconds times rate, for example 0.5 s at 16000 gives 8000 samples. Returns
// null when the product or the rate is unusable or memory runs out; otherwise the caller owns the
// container and releases it with AudioContainer_Delete.
AudioContainer *AudioContainer_New(float seconds, int sampling_rate) {
  const char *function = "AudioContainer_New";
  // Formed in double precision and truncated toward zero.
  double wanted = static_cast<double>(seconds) * static_cast<double>(sampling_rate);
  int capacity = 0;
  // Converting a double outside the int range is undefined, so the value is limited first. A NaN
  // or infinite product leaves the capacity at 0, which is refused below.
  if (std::isfinite(wanted) && wanted > 0) {
    capacity = wanted >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(wanted);
  } else if (std::isfinite(wanted) && wanted < 0) {
    // A negative size is never allocated; it is carried only so that the message can show it.
    capacity = wanted <= static_cast<double>(INT_MIN) ? INT_MIN : static_cast<int>(wanted);
  }
  AudioContainer *container = new (kAccount) AudioContainer;
  // The rate needs its own test, since a negative rate times a negative duration gives a positive
  // capacity. A product limited to INT_MAX fails here too, being above 1 << 30.
  if (capacity <= 0 || capacity > kMaxCapacity || sampling_rate <= 0) {
    report_nonfatal_error(function, "Couldn't allocate AudioContainer data buffer of size %d!\n", capacity);
    delete container;
    return nullptr;
  }
  container->samples =
      static_cast<int16_t *>(CALLOC(static_cast<std::size_t>(capacity), sizeof(int16_t), kAccount));
  if (container->samples == nullptr) {
    report_nonfatal_error(function, "Couldn't allocate AudioContainer data buffer of size %d!\n", capacity);
    delete container;
    return nullptr;
  }
  container->capacity = capacity;
  // Fixed from here on: later growth adds at least this much, so small appends do not reallocate
  // each time.
  container->growth = capacity;
  container->sampling_rate = sampling_rate;
  container->validity = kAudioContainerValid;
  return container;
}

// The inner block ends before the delete, so the mutex is unlocked by the time it is destroyed
// along with its container. No other thread may be using or waiting for the container at this
// point.
int AudioContainer_Delete(AudioContainer *container) {
  if (!check_valid(container, "AudioContainer_Delete")) return 0;
  {
    MutexLock lock(&container->mutex);
    FREE(container->samples);
    container->samples = nullptr;
    container->validity = 0;
  }
  delete container;
  return 1;
}

// Empties the container but keeps its array at the size it has grown to. A raised filling flag is
// reported and then lowered; it does not stop the clearing.
int AudioContainer_ClearForWrite(AudioContainer *container) {
  const char *function = "AudioContainer_ClearForWrite";
  if (!check_valid(container, function)) return 0;
  MutexLock lock(&container->mutex);
  if (container->filling) {
    report_nonfatal_error(function, "Container is still being filled, Clearing it is an error!\n");
  }
  // The whole capacity is zeroed, not just the used part, which keeps everything past the count at
  // zero.
  std::memset(container->samples, 0, static_cast<std::size_t>(container->capacity) * sizeof(int16_t));
  container->count = 0;
  container->read_offset = 0;
  container->filling = 0;
  return 1;
}

// Returns 1 at once when the samples fit with room to spare. With capacity 8000, growth 8000 and
// count 7000, adding 500 changes nothing, adding 1000 grows to 16000, and adding 9000 grows to
// 8000 + 18000 = 26000.
int AudioContainer_resize(AudioContainer *container, int num_samples) {
  const char *function = "AudioContainer_resize";
  if (!AudioContainerIsValid(container) || num_samples < 0) return 0;
  long long needed = static_cast<long long>(container->count) + num_samples;
  // Strictly less: an append that would fill the array exactly also grows it, which keeps the
  // count below the capacity.
  if (needed < container->capacity) return 1;
  long long old_capacity = container->capacity;
  // Either step exceeds num_samples, so the new array always holds the old samples and the added
  // ones. The sums are 64-bit because twice num_samples can pass the int range.
  long long new_capacity =
      container->growth > num_samples ? old_capacity + container->growth : old_capacity + 2LL * num_samples;
  if (new_capacity > kMaxCapacity) {
    report_nonfatal_error(
        function, "Couldn't realloc data buffer from %d to %lld (short) samples, leaving it unchanged!\n",
        container->capacity, new_capacity);
    return 0;
  }
  // The result goes to a separate pointer, so that after a failure the container still has its old
  // array.
  void *grown = REALLOC(container->samples, static_cast<std::size_t>(new_capacity) * sizeof(int16_t),
                        kAccount, static_cast<std::size_t>(old_capacity) * sizeof(int16_t));
  if (grown == nullptr) {
    report_nonfatal_error(
        function, "Couldn't realloc data buffer from %d to %lld (short) samples, leaving it unchanged!\n",
        container->capacity, new_capacity);
    return 0;
  }
  container->samples = static_cast<int16_t *>(grown);
  // Only the old part carries over, so the added part is zeroed to match a freshly created array.
  std::memset(container->samples + old_capacity, 0,
              static_cast<std::size_t>(new_capacity - old_capacity) * sizeof(int16_t));
  container->capacity = static_cast<int>(new_capacity);
  report_info(function, "Resized AudioContainer from %d to %d samples\n", static_cast<int>(old_capacity),
              container->capacity);
  return 1;
}

// Appends all the samples or none. A count of 0 is accepted even with a null buffer and changes
// nothing.
int AudioContainer_AddData(AudioContainer *container, const int16_t *samples, int num_samples) {
  const char *function = "AudioContainer_AddData";
  if (!check_valid(container, function)) return 0;
  if (num_samples < 0 || (samples == nullptr && num_samples > 0)) {
    report_nonfatal_error(function, "Couldn't add %d samples from %s!\n", num_samples,
                          samples == nullptr ? "no buffer" : "the buffer");
    return 0;
  }
  MutexLock lock(&container->mutex);
  // Must come before the copy below, since growing can move the array and change the samples
  // pointer.
  if (!AudioContainer_resize(container, num_samples)) {
    report_nonfatal_error(function, "Couldn't resize data buffer, not adding samples!!!\n");
    return 0;
  }
  if (num_samples > 0) {
    std::memcpy(container->samples + container->count, samples,
                static_cast<std::size_t>(num_samples) * sizeof(int16_t));
    container->count += num_samples;
  }
  return 1;
}

// The output is set to 0 before the container is checked, so after a failure it does not hold an
// old count.
int AudioContainer_GetNumSamples(AudioContainer *container, int *num_samples_available) {
  const char *function = "AudioContainer_GetNumSamples";
  if (num_samples_available == nullptr) {
    report_nonfatal_error(function, "Invalid pointer to num_samples_available!\n");
    return 0;
  }
  *num_samples_available = 0;
  if (!check_valid(container, function)) return 0;
  MutexLock lock(&container->mutex);
  *num_samples_available = container->count;
  return 1;
}

// The buffer must have room for max_samples, as whatever the recording cannot fill is zeroed. With
// 1000 samples stored, offset 900 and a maximum of 160, it copies 100, clears 60 and reports 100.
int AudioContainer_GetChunk(AudioContainer *container, int16_t *buffer, int max_samples, int offset,
                            int *num_samples_read) {
  const char *function = "AudioContainer_GetChunk";
  if (num_samples_read == nullptr) {
    report_nonfatal_error(function, "Invalid pointer to num_samples_read!\n");
    return 0;
  }
  *num_samples_read = 0;
  if (buffer == nullptr) {
    report_nonfatal_error(function, "No input chunk!\n");
    return 0;
  }
  if (!check_valid(container, function)) return 0;
  // A negative maximum would copy and clear past the buffer.
  if (max_samples < 0) return 0;
  MutexLock lock(&container->mutex);
  // Nothing at or past the end: how a reader learns that nothing new has arrived.
  if (offset < 0 || offset >= container->count) return 0;
  // Summed in 64 bits, because offset plus max_samples can exceed an int when a caller passes a
  // very large maximum.
  long long end = std::min<long long>(static_cast<long long>(offset) + max_samples, container->count);
  int copied = static_cast<int>(end - offset);
  std::memcpy(buffer, container->samples + offset, static_cast<std::size_t>(copied) * sizeof(int16_t));
  std::memset(buffer + copied, 0, static_cast<std::size_t>(max_samples - copied) * sizeof(int16_t));
  *num_samples_read = copied;
  return 1;
}

int AudioContainer_SetFilling(AudioContainer *container, int filling) {
  if (!check_valid(container, "AudioContainer_SetFilling")) return 0;
  MutexLock lock(&container->mutex);
  container->filling = filling;
  return 1;
}

// A result of 0 means failure, not "not filling"; the flag itself comes back through the pointer.
int AudioContainer_GetFilling(AudioContainer *container, int *filling) {
  const char *function = "AudioContainer_GetFilling";
  if (filling == nullptr) return 0;
  *filling = 0;
  if (!check_valid(container, function)) return 0;
  MutexLock lock(&container->mutex);
  *filling = container->filling;
  return 1;
}

int AudioContainer_WriteSphereFile(AudioContainer *container, const char *file_name) {
  return write_file(container, "AudioContainer_WriteSphereFile", file_name, true);
}

int AudioContainer_WriteRiffFile(AudioContainer *container, const char *file_name) {
  return write_file(container, "AudioContainer_WriteRiffFile", file_name, false);
}

// Returns a copy that the caller owns and gives back through AudioContainer_FreeWaveform. An empty
// container yields null with the number at 0, so a returned block holds at least one sample.
int16_t *AudioContainer_GetWaveform(AudioContainer *container, int *num_samples) {
  const char *function = "AudioContainer_GetWaveform";
  if (!AudioContainerIsValid(container) || num_samples == nullptr) return nullptr;
  *num_samples = 0;
  MutexLock lock(&container->mutex);
  int count = container->count;
  if (count <= 0) {
    report_nonfatal_error(function, "AudioContainer is empty!\n");
    return nullptr;
  }
  int16_t *copy = static_cast<int16_t *>(MALLOC(static_cast<std::size_t>(count), sizeof(int16_t), kAccount));
  if (copy == nullptr) {
    report_nonfatal_error(function, "Error creating data buffer of size %d\n", count);
    return nullptr;
  }
  int got = 0;
  // The lock stays held from reading the count to the end of the copy, so the two agree.
  // AudioContainer_GetChunk locks the same mutex again on this thread, so this depends on a mutex
  // that its owner may lock twice.
  if (!AudioContainer_GetChunk(container, copy, count, 0, &got)) {
    report_nonfatal_error(function, "Error copying samples into buffer\n");
    FREE(copy);
    return nullptr;
  }
  if (got != count) {
    report_nonfatal_error(function, "Error getting samples (got %d, wanted %d)\n", got, count);
    FREE(copy);
    return nullptr;
  }
  *num_samples = count;
  return copy;
}

// The container is only compared with null and its tag is not read. A count of 0 frees nothing;
// AudioContainer_GetWaveform never hands out such a block.
int AudioContainer_FreeWaveform(AudioContainer *container, int16_t *samples, int num_samples) {
  if (container == nullptr || samples == nullptr || num_samples == 0) return 0;
  FREE(samples);
  return 1;
}
