// The native provider: initialisation, opening and closing each direction, the buffer rings and
// everything that moves samples. Volumes, mixer, source, destination and attributes are in
// audio_provider_native_controls.cpp.

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "audio/audio_format.h"
#include "audio/audio_provider_native.h"
#include "audio/native_arguments.h"
#include "audio/waveform_io.h"
#include "utilities/messages.h"
#include "utilities/string_utils.h"
#include "utilities/voxira_status.h"

namespace {

// Captures and plays audio through a pair of polled ports, with a ring of buffers for each
// direction. Init settles the arguments, tries formats on the device with TestDevice, and then
// allocates the rings. Recording queues its buffers once, after which ReadSamples copies out the
// finished ones and gives them back to the device. Playback fills buffers in WriteSamples, drains
// after IndicateAllSamplesWritten, and is finished when QueryPlaybackDone finds all used buffers
// done. The flags recording_, writing_ and draining_ decide which calls are accepted, and the port
// behaviours decide whether a device is closed when its work ends.
constexpr const char *kObjectAccount = "AudioProvider 95/NT Native";
constexpr const char *kBufferAccount = "95/NT Audio Provider Wav Buffers";
constexpr const char *kInvalidObject = "AudioProviderInfo Object is invalid\n";

// GetSupportedFormats hands out this table itself, and Init intersects it with the requested
// format to get its candidates. The linear entries have 16 bits per sample and the companded ones
// 8.
constexpr AudioFormat kNativeFormats[] = {
    {8000, 16, AUDIO_ENCODING_LINEAR}, {16000, 16, AUDIO_ENCODING_LINEAR}, {22050, 16, AUDIO_ENCODING_LINEAR},
    {8000, 8, AUDIO_ENCODING_MULAW},   {16000, 8, AUDIO_ENCODING_MULAW},   {22050, 8, AUDIO_ENCODING_MULAW},
    {8000, 8, AUDIO_ENCODING_ALAW},
};
constexpr int kNativeFormatCount = static_cast<int>(sizeof kNativeFormats / sizeof kNativeFormats[0]);

// Port results as provider statuses: a format the device refuses lets the caller try the next.
int PortStatus(int result) {
  if (result == AUDIO_PORT_OK) return VOXIRA_OK;
  // Init goes on to its next candidate on this status alone; any other failure ends the
  // initialisation.
  if (result == AUDIO_PORT_BAD_FORMAT) return VOXIRA_AUDIO_FORMAT_NOT_SUPPORTED;
  return VOXIRA_AUDIO_ERROR;
}

// The channel count is dropped, so the port learns only the rate and the sample count. The
// returned block goes back through LoopbackRelease.
int16_t *LoopbackRead(const char *path, int *rate, int *count) {
  int channels = 0;
  return ReadLinearWaveformFile(path, rate, count, &channels);
}
// Uses free, so the block given by LoopbackRead has to come from the malloc family.
void LoopbackRelease(int16_t *samples) { std::free(samples); }
// Samples are linear both in memory and in the file, so nothing is companded on the way.
int LoopbackWrite(const char *path, const int16_t *samples, int count, int rate) {
  constexpr int kRiff = 2;
  return WriteWaveformFile(path, samples, count, rate, AUDIO_ENCODING_LINEAR, AUDIO_ENCODING_LINEAR, kRiff);
}
constexpr AudioLoopbackFiles kLoopbackFiles = {LoopbackRead, LoopbackRelease, LoopbackWrite};

}  // namespace

// The new object passes to the caller and no pointer to it is kept here. Init still has to be
// called before the ports exist. For a name other than "native" the caller gets a null provider
// with the status.
int AudioProviderNativeLoader(AudioProviderInfo **provider, const char *name) {
  *provider = nullptr;
  if (std::strcmp(name, "native") != 0) return VOXIRA_UNKNOWN_AUDIO_PROVIDER;
  *provider = new ("AudioProvider") AudioProviderInfoNative;
  return VOXIRA_OK;
}

AudioProviderInfoNative::AudioProviderInfoNative() = default;

// Guards the entry points: a false result has already been reported under the caller's name, so
// callers just return an error.
bool AudioProviderInfoNative::Valid(const char *function, const char *message) {
  if (validity_ == kNativeProviderValid) return true;
  report_nonfatal_error(function, "%s", message);
  return false;
}

// Reports twice: first what was being attempted, then the port's own error text, cut to 256
// characters. Both go through a "%s" format, so a percent sign in the text is harmless.
void AudioProviderInfoNative::PortFailure(const char *function, const char *message, WavePort *port) {
  report_nonfatal_error(function, "%s", message);
  std::string text = port->LastErrorText().substr(0, 256);
  report_nonfatal_error(function, "%s\n", text.c_str());
}

// Frames in one chunk at the current rate: 100 ms at 8000 Hz gives 100 * 8000 / 1000 = 800. The
// product is formed in long long so that a long chunk cannot overflow int. The result depends on
// current_, which must be set before a port is opened.
int AudioProviderInfoNative::BufferFrames() const {
  return static_cast<int>(static_cast<long long>(chunk_ms_) * current_.sampling_rate / 1000);
}

// Tears down in a fixed order: running transfers, devices, the host's volumes, the mixer, the
// ports and last the buffers.
AudioProviderInfoNative::~AudioProviderInfoNative() {
  static const char *const fn = "AudioProviderInfoNative::~AudioProviderInfoNative";
  if (validity_ != kNativeProviderValid) {
    report_nonfatal_error(fn, "AudioObject is invalid-Something is amiss!\n");
  } else if (ports_.input != nullptr) {
    // StopRecording and KillPlayback close a device only under open-on-demand, so the two
    // unconditional closings below are still needed for the other behaviours.
    if (recording_) StopRecording();
    if (writing_) {
      int total = 0;
      KillPlayback(&total);
    }
    InternalCloseInputDevice();
    ForceCloseOutputDevice();
    // Restoring goes through the mixer, so it has to happen before the mixer is closed. A saved
    // value of -1 means that the volume could not be read, and it is left alone.
    if (initialized_) {
      if (saved_input_volume_ >= 0) SetInputVolume(saved_input_volume_);
      if (saved_output_volume_ >= 0) SetOutputVolume(saved_output_volume_);
    }
  }
  // The ports go before the buffers they may still name.
  if (ports_.mixer != nullptr) ports_.mixer->Close();
  ports_ = AudioPorts{};
  FreeWaveBuffers();
  FREE(device_name_);
}

// ---- Initialisation ------------------------------------------------------------------------------

int AudioProviderInfoNative::Init(const char *device, const AudioFormat *format, char **arguments) {
  // Runs in dependent steps: arguments, ports, mixer, the host's volumes, format trial, buffers,
  // configured volumes. Each step uses what the earlier ones stored, so the order matters.
  static const char *const fn = "AudioProviderInfoNative::Init";
  if (validity_ != kNativeProviderValid) {
    report_nonfatal_error(fn, "AudioObject is invalid-Something is amiss!\n");
    return VOXIRA_AUDIO_ERROR;
  }
  microphone_ = "mic";
  // Arguments are parsed into a local first, so a parsing failure returns before the configured
  // values reach the members.
  NativeArguments parsed;
  parsed.device = device != nullptr ? device : "";
  int status = ParseNativeArguments(arguments, &parsed);
  if (status != VOXIRA_OK) return status;
  input_behavior_ = parsed.input_behavior;
  output_behavior_ = parsed.output_behavior;
  num_buffers_ = parsed.number_of_buffers;
  chunk_ms_ = parsed.chunk_ms;
  input_volume_ = parsed.input_volume;
  output_volume_ = parsed.output_volume;
  microphone_ = parsed.microphone;
  degrade_gracefully_ = parsed.degrade_gracefully;
  control_input_volume_ = parsed.control_input_volume;
  control_output_volume_ = parsed.control_output_volume;

  // The loopback functions are passed along so that the port layer can read and write wave files
  // without knowing the file format code.
  ports_ = platform_open_audio_ports(NativeDeviceToOpen(parsed.device.c_str()).c_str(), kLoopbackFiles);
  port_device_ = ports_.device;

  // The result is ignored on purpose: without a mixer the provider still records and plays, and
  // the volume calls answer VOXIRA_NOT_IMPLEMENTED, which the opening methods accept.
  MixerInit(microphone_.c_str());
  // The volumes found before any opening applies the configured ones, so that destruction gives
  // the host its own back.
  int volume = 0;
  // The getter compares the device with the configured volume, which has not been applied yet, so
  // a mismatch warning at this point is normal.
  saved_input_volume_ = GetInputVolume(&volume) == VOXIRA_OK ? volume : -1;
  saved_output_volume_ = GetOutputVolume(&volume) == VOXIRA_OK ? volume : -1;

  // The intersection cannot hold more entries than the native table, so this size is enough.
  AudioFormat candidates[kNativeFormatCount];
  int count = AudioFormatsIntersection(kNativeFormats, kNativeFormatCount, format, 1, candidates, kNativeFormatCount);
  bool accepted = false;
  for (int i = 0; i < count && !accepted; ++i) {
    // TestDevice reads these members, and BufferFrames takes the rate from current_, so they are
    // set before each trial. When the trial succeeds they simply stay as the chosen format.
    current_ = candidates[i];
    input_format_ = AudioPortFormat{current_.sampling_rate, current_.bits_per_sample};
    output_format_ = input_format_;
    status = TestDevice();
    if (status == VOXIRA_OK) {
      accepted = true;
    } else if (status != VOXIRA_AUDIO_FORMAT_NOT_SUPPORTED) {
      return status;
    }
  }
  if (!accepted) {
    // With no usable format, GetFormat reports zeros instead of the last candidate that was
    // refused.
    current_ = AudioFormat{0, 0, 0};
    InternalCloseInputDevice();
    ForceCloseOutputDevice();
    return VOXIRA_AUDIO_FORMAT_NOT_SUPPORTED;
  }
  // The block size follows from the accepted format, so the rings cannot be allocated before the
  // trial has ended.
  status = AllocateWaveBuffers();
  if (status != VOXIRA_OK) {
    InternalCloseInputDevice();
    ForceCloseOutputDevice();
    return status;
  }
  SetInputVolume(input_volume_);
  SetOutputVolume(output_volume_);
  // From here on the destructor gives the saved volumes back to the host.
  initialized_ = true;
  // TestDevice leaves the output open under this behaviour, so OpenOutputDevice returns at once;
  // the volume was applied just above.
  if (output_behavior_ == NATIVE_OPEN_RIGHT_AWAY) {
    status = OpenOutputDevice();
    if (status != VOXIRA_OK) {
      InternalCloseInputDevice();
      return status;
    }
  }
  return VOXIRA_OK;
}

// Opens both directions with the candidate format, learns the device name and finds out whether
// the driver can hold both open together. Afterwards it closes each direction whose behaviour is
// not open right away. Init calls it once per candidate.
int AudioProviderInfoNative::TestDevice() {
  static const char *const fn = "TestInputDevice";
  if (!Valid("TestDevice", kInvalidObject)) return VOXIRA_AUDIO_ERROR;
  // OpenInputDevice does nothing when the input is open, so an input left from an earlier trial
  // must be closed for the new format to be tried.
  if (input_open_) InternalCloseInputDevice();
  int status = OpenInputDevice();
  if (status != VOXIRA_OK) return status;
  if (ports_.input->GetId(&input_id_) != AUDIO_PORT_OK) {
    PortFailure(fn, "waveInGetID error!\n", ports_.input.get());
    return VOXIRA_AUDIO_ERROR;
  }
  // Taken now, because the loop below may close the input.
  std::string input_name = ports_.input->ProductName();
  if (output_open_) {
    status = ForceCloseOutputDevice();
    if (status != VOXIRA_OK) {
      InternalCloseInputDevice();
      return status;
    }
  }
  report_info("TestDevice", "Trying to open Wave Out device.\n");
  // Runs at most twice. If the first pass finds the output allocated while the input is open, both
  // behaviours become open-on-demand; the second pass then closes the input before trying again. A
  // further refusal finds input_open_ false and ends the loop.
  for (;;) {
    if (input_behavior_ == NATIVE_OPEN_ON_DEMAND) {
      status = CloseInputDevice();
      if (status != VOXIRA_OK) return status;
    }
    int result = ports_.output->Open(output_format_, BufferFrames(), num_buffers_);
    if (result == AUDIO_PORT_OK) break;
    PortFailure(fn, "waveOutOpen error!\n", ports_.output.get());
    // A busy output with the input already closed is not a half-duplex driver: give up.
    if (result != AUDIO_PORT_ALLOCATED || !input_open_) {
      InternalCloseInputDevice();
      return PortStatus(result);
    }
    report_nonfatal_error(fn, "Wav Out and Wav In cannot be  open at same time\n");
    report_nonfatal_error(fn, "Setting port behaviors to \"open-on-demand\"\n");
    input_behavior_ = NATIVE_OPEN_ON_DEMAND;
    output_behavior_ = NATIVE_OPEN_ON_DEMAND;
    // Remembered for the object's lifetime: the opening methods then cycle the driver, and
    // SetAttribute refuses any behaviour but open-on-demand.
    half_duplex_ = true;
  }
  output_open_ = true;
  if (ports_.output->GetId(&output_id_) != AUDIO_PORT_OK) {
    PortFailure(fn, "waveOutGetID error!\n", ports_.output.get());
    return VOXIRA_AUDIO_ERROR;
  }
  // A mismatch is reported but accepted: both directions stay usable, and device_name_ holds the
  // input's name.
  if (input_id_ != output_id_) {
    std::string output_name = ports_.output->ProductName();
    report_nonfatal_error(fn, "Wave Mapper selected different input and output devices\n");
    report_nonfatal_error(fn, "Setting audio.Device to \"%s\", the input device\n", input_name.c_str());
    report_nonfatal_error(fn, "The output device is \"%s\"\n", output_name.c_str());
  }
  // A previous trial may have stored a name already. The extra byte in the new block is for the
  // terminating zero.
  FREE(device_name_);
  device_name_ = static_cast<char *>(MALLOC(input_name.size() + 1, 1, kObjectAccount));
  std::memcpy(device_name_, input_name.c_str(), input_name.size() + 1);
  status = VOXIRA_OK;
  // The trial is over, so only a direction that is to be open right away keeps its device.
  if (output_behavior_ != NATIVE_OPEN_RIGHT_AWAY) {
    status = ForceCloseOutputDevice();
    if (status != VOXIRA_OK) return status;
  }
  if (input_behavior_ != NATIVE_OPEN_RIGHT_AWAY) status = InternalCloseInputDevice();
  return status;
}

// ---- Opening and closing -------------------------------------------------------------------------

int AudioProviderInfoNative::ForceHalfDuplex() {
  // Opens and closes the input and then the output, stopping at the first failure. On success both
  // are closed again. It does not touch input_open_ or output_open_, so callers use it only while
  // the other direction is closed.
  static const char *const fn = "ForceHalfDuplex";
  if (ports_.input->Open(input_format_, BufferFrames(), num_buffers_) != AUDIO_PORT_OK) {
    PortFailure(fn, "waveInOpen error!\n", ports_.input.get());
    return VOXIRA_AUDIO_ERROR;
  }
  if (ports_.input->Close() != AUDIO_PORT_OK) {
    PortFailure(fn, "Couldn't close Wave Device!\n", ports_.input.get());
    return VOXIRA_AUDIO_ERROR;
  }
  if (ports_.output->Open(output_format_, BufferFrames(), num_buffers_) != AUDIO_PORT_OK) {
    PortFailure(fn, "Failed waveOutOpen\n", ports_.output.get());
    return VOXIRA_AUDIO_ERROR;
  }
  if (ports_.output->Close() != AUDIO_PORT_OK) {
    PortFailure(fn, "Couldn't close Wave Device!\n", ports_.output.get());
    return VOXIRA_AUDIO_ERROR;
  }
  return VOXIRA_OK;
}

// Opens the input if needed and applies the stored volume. Calling it on an open input succeeds
// without reopening, so a changed format or volume needs a close first.
int AudioProviderInfoNative::OpenInputDevice() {
  static const char *const fn = "OpenInputDevice";
  if (!Valid(fn, kInvalidObject)) return VOXIRA_AUDIO_ERROR;
  if (input_open_) {
    if (input_behavior_ == NATIVE_OPEN_ON_DEMAND) report_info(fn, "Already open for input\n");
    return VOXIRA_OK;
  }
  // Playback that is still draining gives way to the recording: CloseOutputDevice kills it, and
  // under open-on-demand also closes the output. Samples not yet played are lost.
  if (output_open_ && draining_) CloseOutputDevice();
  // A half-duplex driver is cycled through both directions before each opening.
  if (half_duplex_ && !output_open_ && ForceHalfDuplex() != VOXIRA_OK) {
    report_nonfatal_error(fn, "Can't open either input or output.\n");
    return VOXIRA_AUDIO_ERROR;
  }
  report_info(fn, "Trying to open Wave In device.\n");
  int result = ports_.input->Open(input_format_, BufferFrames(), num_buffers_);
  if (result != AUDIO_PORT_OK) {
    PortFailure(fn, "waveInOpen error!\n", ports_.input.get());
    return PortStatus(result);
  }
  // Set before the volume step, because InternalCloseInputDevice skips a device that is not marked
  // open.
  input_open_ = true;
  input_source_error_ = 0;
  input_volume_error_ = 0;
  int status = SetInputVolume(input_volume_);
  // A device without a volume control (60) has nothing to apply.
  if (status != VOXIRA_OK && status != VOXIRA_NOT_IMPLEMENTED) {
    // With graceful degradation the device stays open and the failure is merely recorded, to be
    // read through the attribute audio.native.input_volume_error. Otherwise the opening is undone.
    if (degrade_gracefully_) {
      report_nonfatal_error(fn, "Error setting Input volume!\n");
      input_volume_error_ = 1;
    } else {
      InternalCloseInputDevice();
      return status;
    }
  }
  return VOXIRA_OK;
}

// Output counterpart of OpenInputDevice, with one more step: the stored destination must be
// acceptable too. Both error flags start from zero at each real opening, so they describe the
// latest one.
int AudioProviderInfoNative::OpenOutputDevice() {
  static const char *const fn = "OpenOutputDevice";
  if (!Valid(fn, kInvalidObject)) return VOXIRA_AUDIO_ERROR;
  if (output_open_) {
    if (output_behavior_ == NATIVE_OPEN_ON_DEMAND) report_info(fn, "Already open for output\n");
    return VOXIRA_OK;
  }
  // The cycle opens the input, so it is left out while the input is in use.
  if (half_duplex_ && !input_open_ && ForceHalfDuplex() != VOXIRA_OK) {
    report_nonfatal_error(fn, "Can't open either input or output.\n");
    return VOXIRA_AUDIO_ERROR;
  }
  int result = ports_.output->Open(output_format_, BufferFrames(), num_buffers_);
  if (result != AUDIO_PORT_OK) {
    PortFailure(fn, "Failed waveOutOpen\n", ports_.output.get());
    return PortStatus(result);
  }
  output_open_ = true;
  output_source_error_ = 0;
  output_volume_error_ = 0;
  int status = SetOutputVolume(output_volume_);
  if (status != VOXIRA_OK && status != VOXIRA_NOT_IMPLEMENTED) {
    if (!degrade_gracefully_) {
      ForceCloseOutputDevice();
      return status;
    }
    report_nonfatal_error(fn, "Error setting Output volume!\n");
    output_volume_error_ = 1;
  }
  // Fails for any stored destination but the speaker. Degrading keeps the output open and sets
  // output_source_error_; otherwise the device is closed again.
  status = ApplyOutputDestination();
  if (status != VOXIRA_OK) {
    if (!degrade_gracefully_) {
      ForceCloseOutputDevice();
      return status;
    }
    report_nonfatal_error(fn, "Error setting Output source!\n");
    output_source_error_ = 1;
  }
  return VOXIRA_OK;
}

// Stops a running recording under any behaviour, but closes the device only under open-on-demand.
// A failed stop does not prevent the closing.
int AudioProviderInfoNative::CloseInputDevice() {
  static const char *const fn = "CloseInputDevice";
  if (!Valid(fn, kInvalidObject)) return VOXIRA_AUDIO_ERROR;
  if (recording_ && StopRecording() != VOXIRA_OK) {
    report_nonfatal_error(fn, "Error stopping wavein, will still try to close it!\n");
  }
  if (input_behavior_ != NATIVE_OPEN_ON_DEMAND) return VOXIRA_OK;
  return InternalCloseInputDevice();
}

// Closes whatever the behaviour says, and does nothing when the input is closed or the ports do
// not exist yet. The flag is cleared before the port is asked, so a failed close still counts as
// closed and is not repeated. It leaves recording_ alone.
int AudioProviderInfoNative::InternalCloseInputDevice() {
  static const char *const fn = "CloseInputDevice";
  if (!input_open_ || ports_.input == nullptr) return VOXIRA_OK;
  input_open_ = false;
  if (ports_.input->Close() != AUDIO_PORT_OK) {
    PortFailure(fn, "Couldn't close Wave Device!\n", ports_.input.get());
    return VOXIRA_AUDIO_ERROR;
  }
  return VOXIRA_OK;
}

// Kills unfinished playback first, then closes only under open-on-demand. KillPlayback calls back
// into this method, but with both flags cleared, so the nesting ends there and the second close
// finds nothing open.
int AudioProviderInfoNative::CloseOutputDevice() {
  static const char *const fn = "CloseOutputDevice";
  if (!Valid(fn, kInvalidObject)) return VOXIRA_AUDIO_ERROR;
  if (writing_ || draining_) {
    report_nonfatal_error(fn, "Closing output device before playback is done.  Will try to kill it.\n");
    int total = 0;
    if (KillPlayback(&total) != VOXIRA_OK) {
      report_nonfatal_error(fn, "Error stopping waveout, will still try to close it!\n");
    }
  }
  if (output_behavior_ != NATIVE_OPEN_ON_DEMAND) return VOXIRA_OK;
  return WaveOutClose(fn);
}

// Ignores the port behaviour and leaves writing_ and draining_ unchanged, unlike
// CloseOutputDevice.
int AudioProviderInfoNative::ForceCloseOutputDevice() { return WaveOutClose("CloseOutputDevice"); }

// The name passed in labels the error reports. As with the input, the open flag goes down before
// the port's answer is known.
int AudioProviderInfoNative::WaveOutClose(const char *function) {
  if (!output_open_ || ports_.output == nullptr) return VOXIRA_OK;
  output_open_ = false;
  if (ports_.output->Close() != AUDIO_PORT_OK) {
    PortFailure(function, "Couldn't close Wave Device!\n", ports_.output.get());
    return VOXIRA_AUDIO_ERROR;
  }
  return VOXIRA_OK;
}

// ---- Buffers -------------------------------------------------------------------------------------

int AudioProviderInfoNative::AllocateWaveBuffers() {
  // Bytes per chunk: 16-bit samples at 8000 Hz with 100 ms give 2 * 100 * 8000 / 1000 = 1600. No
  // port may hold a buffer when this method runs, since the old blocks are freed.
  buffer_size_ = current_.bits_per_sample / 8 * chunk_ms_ * current_.sampling_rate / 1000;
  report_info("AllocateWaveBuffers", "Allocating %d audio buffers.\n", num_buffers_);
  // Must come before allocated_buffers_ is updated, because the old count tells how many blocks
  // there are to free.
  FreeWaveBuffers();
  for (int i = 0; i < num_buffers_; ++i) {
    for (AudioPortBuffer *buffer : {&input_buffers_[i], &output_buffers_[i]}) {
      *buffer = AudioPortBuffer{};
      buffer->data = static_cast<char *>(MALLOC(static_cast<std::size_t>(buffer_size_), 1, kBufferAccount));
      buffer->length = buffer_size_;
      // Each buffer carries its place in the ring.
      buffer->user = i;
    }
  }
  allocated_buffers_ = num_buffers_;
  allocated_size_ = buffer_size_;
  return VOXIRA_OK;
}

// Counts by allocated_buffers_, the number that really have blocks, and sets it to zero, so a
// second call frees nothing.
void AudioProviderInfoNative::FreeWaveBuffers() {
  for (int i = 0; i < allocated_buffers_; ++i) {
    FREE(input_buffers_[i].data);
    FREE(output_buffers_[i].data);
    input_buffers_[i] = AudioPortBuffer{};
    output_buffers_[i] = AudioPortBuffer{};
  }
  allocated_buffers_ = 0;
  allocated_size_ = 0;
}

// ---- Recording -----------------------------------------------------------------------------------

int AudioProviderInfoNative::StartRecording(int *descriptor, int *polling_ms) {
  // Opens the input if necessary, queues the whole ring and starts the device. The descriptor
  // stays -1, as there is nothing to wait on; the caller polls ReadSamples at the interval
  // returned, one chunk.
  static const char *const fn = "StartRecording";
  *descriptor = -1;
  *polling_ms = -1;
  if (!Valid(fn, kInvalidObject)) return VOXIRA_AUDIO_ERROR;
  // Under open-on-demand an input that is open without a recording is out of sequence. Under the
  // other behaviours an idle open input is normal and is reused.
  if (recording_ || (input_open_ && input_behavior_ == NATIVE_OPEN_ON_DEMAND)) return VOXIRA_OUT_OF_SEQUENCE_CALL;
  if (!input_open_) {
    int status = OpenInputDevice();
    if (status != VOXIRA_OK) return status;
  }
  queued_ = 0;
  for (int i = 0; i < num_buffers_; ++i) {
    AudioPortBuffer *buffer = &input_buffers_[i];
    // A buffer is prepared before it is queued, and queued_ counts those the device has taken.
    // That count is the ring length for reading.
    buffer->length = buffer_size_;
    if (ports_.input->Prepare(buffer) != AUDIO_PORT_OK) {
      PortFailure(fn, "WaveInPrepareHeader Error\n", ports_.input.get());
      return VOXIRA_AUDIO_ERROR;
    }
    if (ports_.input->Queue(buffer) != AUDIO_PORT_OK) {
      PortFailure(fn, "WaveInAddBuffer Error\n", ports_.input.get());
      return VOXIRA_AUDIO_ERROR;
    }
    ++queued_;
  }
  // Started after the queueing, so that the device has somewhere to put the first samples.
  if (ports_.input->Start() != AUDIO_PORT_OK) {
    PortFailure(fn, "waveInStart error!\n", ports_.input.get());
    ports_.input->Reset();
    return VOXIRA_AUDIO_ERROR;
  }
  // Buffers were queued from index 0 upwards, so reading begins there and keeps the order of
  // capture.
  input_index_ = 0;
  input_position_ = 0;
  input_left_ = 0;
  recording_ = true;
  *polling_ms = chunk_ms_;
  return VOXIRA_OK;
}

// Gives the buffer just read back to the device and moves to the next one, even when the device
// refused it.
int AudioProviderInfoNative::ReturnBufferToInputQueue() {
  static const char *const fn = "ReturnBufferToInputQueue";
  // The preceding buffer is the one queued most recently. With four queued and index 0 it is
  // number 3; if that one is already done, the device has filled everything it had. With a single
  // buffer, previous equals the index and the test is skipped.
  int previous = input_index_ == 0 ? queued_ - 1 : input_index_ - 1;
  if (previous != input_index_ && input_buffers_[previous].done) {
    report_warning(fn, "*** All the buffers are full.  Samples may be lost! ***\n");
  }
  AudioPortBuffer *buffer = &input_buffers_[input_index_];
  int status = VOXIRA_OK;
  buffer->length = buffer_size_;
  if (ports_.input->Prepare(buffer) != AUDIO_PORT_OK) {
    PortFailure(fn, "*** Can't prepare header!\n", ports_.input.get());
    status = VOXIRA_AUDIO_ERROR;
  }
  if (ports_.input->Queue(buffer) != AUDIO_PORT_OK) {
    PortFailure(fn, "*** Can't AddBuffer!\n", ports_.input.get());
    status = VOXIRA_AUDIO_ERROR;
  }
  // Wraps at the number queued: with four, index 3 is followed by 0.
  input_index_ = input_index_ + 1 >= queued_ ? 0 : input_index_ + 1;
  return status;
}

// Copies what is ready and returns without waiting, so fewer samples than asked for, or none, is a
// normal result. With 1600-byte buffers, a request for 500 two-byte samples takes 1000 bytes and
// leaves 600. The next such request takes those 600, requeues the buffer, and takes 400 from the
// following one if it is done.
int AudioProviderInfoNative::ReadSamples(void *buffer, int max_count, int sample_size, int *count) {
  static const char *const fn = "ReadSamples";
  *count = 0;
  if (!recording_ || queued_ < 1) return VOXIRA_OK;
  ports_.input->Poll();
  char *out = static_cast<char *>(buffer);
  // Positions and remainders are kept in bytes; max_count is in samples, so the product is widened
  // before multiplying.
  const long long wanted = static_cast<long long>(max_count) * sample_size;
  long long copied = 0;
  int status = VOXIRA_OK;
  // A remainder belongs to a buffer that an earlier call has already unprepared, so it is copied
  // directly. The buffer goes back to the device only when it is empty.
  if (input_left_ > 0) {
    AudioPortBuffer &current = input_buffers_[input_index_];
    int n = static_cast<int>(std::min<long long>(input_left_, wanted));
    std::memcpy(out, current.data + input_position_, static_cast<std::size_t>(n));
    input_position_ += n;
    input_left_ -= n;
    copied += n;
    if (input_left_ == 0) status = ReturnBufferToInputQueue();
  }
  while (copied < wanted && input_left_ == 0 && input_buffers_[input_index_].done) {
    AudioPortBuffer &current = input_buffers_[input_index_];
    if (ports_.input->Unprepare(&current) != AUDIO_PORT_OK) {
      PortFailure(fn, "*** Couldn't unprepare header!\n", ports_.input.get());
      *count = static_cast<int>(copied / sample_size);
      return VOXIRA_AUDIO_ERROR;
    }
    // Keeps the reported length within the block, so the copy can neither run past it nor take a
    // negative size.
    int recorded = std::clamp(current.bytes_recorded, 0, current.length);
    int n = static_cast<int>(std::min<long long>(recorded, wanted - copied));
    std::memcpy(out + copied, current.data, static_cast<std::size_t>(n));
    copied += n;
    // The caller's space is full: note where to continue and keep the buffer out of the queue
    // until the rest has been read.
    if (recorded > n) {
      input_position_ = n;
      input_left_ = recorded - n;
      break;
    }
    // A failed requeue does not stop the copying; the first error is returned at the end together
    // with the count.
    int returned = ReturnBufferToInputQueue();
    if (status == VOXIRA_OK) status = returned;
  }
  *count = static_cast<int>(copied / sample_size);
  return status;
}

// Stopping twice is harmless: the second call warns and succeeds. Samples that were recorded but
// not read are dropped.
int AudioProviderInfoNative::StopRecording() {
  static const char *const fn = "StopRecording";
  if (validity_ != kNativeProviderValid) {
    report_nonfatal_error(fn, "Invalid AudioProviderInfo Object!\n");
    return VOXIRA_AUDIO_ERROR;
  }
  if (!recording_) {
    report_warning(fn, "Not recording!\n");
    return VOXIRA_OK;
  }
  // Cleared before the reset, so ReadSamples leaves the buffers alone even if the reset fails.
  recording_ = false;
  input_left_ = 0;
  if (ports_.input->Reset() != AUDIO_PORT_OK) {
    PortFailure(fn, "Couldn't reset Wave Device!\n", ports_.input.get());
    return VOXIRA_AUDIO_ERROR;
  }
  if (!input_open_) {
    report_nonfatal_error(fn, "Wave Device Alreday Closed!\n");
    return VOXIRA_OK;
  }
  if (input_behavior_ == NATIVE_OPEN_ON_DEMAND) return InternalCloseInputDevice();
  return VOXIRA_OK;
}

// ---- Playback ------------------------------------------------------------------------------------

int AudioProviderInfoNative::StartPlayback(int *descriptor, int *polling_ms) {
  // Makes the ring empty and accepts writes from then on. No sample reaches the device before
  // WriteSamples queues one.
  static const char *const fn = "StartPlayback";
  *descriptor = -1;
  *polling_ms = -1;
  if (!Valid(fn, kInvalidObject)) return VOXIRA_AUDIO_ERROR;
  // Draining playback may be replaced by a new one, so an output still open for that reason is not
  // an error.
  if (writing_ || (output_open_ && output_behavior_ == NATIVE_OPEN_ON_DEMAND && !draining_)) {
    return VOXIRA_OUT_OF_SEQUENCE_CALL;
  }
  // The ring is about to be refilled: the device must not hold any of it.
  if (draining_ && output_open_) ports_.output->Reset();
  if (!output_open_) {
    int status = OpenOutputDevice();
    if (status != VOXIRA_OK) return status;
  }
  output_index_ = 0;
  total_written_ = 0;
  // Zero means that no buffer has been used yet, which lets WriteSamples take each one on the
  // first lap without looking at its done flag.
  queued_ = 0;
  writing_ = true;
  draining_ = false;
  for (int i = 0; i < num_buffers_; ++i) {
    output_buffers_[i].prepared = false;
    output_buffers_[i].length = 0;
  }
  *polling_ms = chunk_ms_;
  return VOXIRA_OK;
}

// Queues as many samples as there are free buffers for and returns at once; *count says how many
// were taken, and the caller offers the rest later. With four buffers of 800 samples, a first
// write of 5000 takes 3200 if none has finished meanwhile.
int AudioProviderInfoNative::WriteSamples(const void *buffer, int max_count, int sample_size, int *count) {
  static const char *const fn = "WriteSamples";
  *count = 0;
  if (max_count < 1) return VOXIRA_OK;
  if (!writing_ || !output_open_) {
    report_nonfatal_error(fn, "Not playing!\n");
    return VOXIRA_OUT_OF_SEQUENCE_CALL;
  }
  // Whole samples per buffer, for instance 1600 / 2 = 800. sample_size must not be zero.
  const int per_buffer = buffer_size_ / sample_size;
  if (per_buffer < 1) return VOXIRA_AUDIO_ERROR;
  ports_.output->Poll();
  const char *in = static_cast<const char *>(buffer);
  while (*count < max_count) {
    AudioPortBuffer *current = &output_buffers_[output_index_];
    // After the first lap a buffer may be overwritten only when the device is done with it.
    // Playback order follows the ring, so one busy buffer ends the call.
    if (queued_ >= num_buffers_ && !current->done) break;
    // A short piece still takes a whole buffer, so many small writes exhaust the ring sooner than
    // a few large ones.
    int n = std::min(max_count - *count, per_buffer);
    std::memcpy(current->data, in + static_cast<std::size_t>(*count) * sample_size,
                static_cast<std::size_t>(n) * sample_size);
    current->length = n * sample_size;
    *count += n;
    total_written_ += n;
    if (ports_.output->Prepare(current) != AUDIO_PORT_OK) {
      PortFailure(fn, "*** WaveOutPrepareHeader Error\n", ports_.output.get());
      return VOXIRA_AUDIO_ERROR;
    }
    if (ports_.output->Queue(current) != AUDIO_PORT_OK) {
      PortFailure(fn, "*** WaveInAddBuffer Error\n", ports_.output.get());
      return VOXIRA_AUDIO_ERROR;
    }
    // Stops growing at the ring size, so it says how many buffers were ever used and
    // QueryPlaybackDone looks at no others.
    if (queued_ < num_buffers_) ++queued_;
    output_index_ = (output_index_ + 1) % num_buffers_;
  }
  return VOXIRA_OK;
}

// Ends the writing phase. The query made here closes an on-demand output at once if nothing is
// left to play; its answer is dropped, since a later query reports done as well.
int AudioProviderInfoNative::IndicateAllSamplesWritten() {
  if (!Valid("IndicateAllSamplesWritten", kInvalidObject)) return VOXIRA_AUDIO_ERROR;
  writing_ = false;
  draining_ = true;
  int done = 0;
  return QueryPlaybackDone(&done);
}

// Nonblocking test for the end of playback, and also the step that finishes it: the caller must
// keep asking until *done is 1.
int AudioProviderInfoNative::QueryPlaybackDone(int *done) {
  static const char *const fn = "QueryPlaybackDone";
  *done = 0;
  if (!Valid(fn, kInvalidObject)) return VOXIRA_AUDIO_ERROR;
  if (writing_) {
    report_nonfatal_error(fn, "IndicateAllSamplesWritten was not called!\n");
    return VOXIRA_OUT_OF_SEQUENCE_CALL;
  }
  if (!draining_) {
    *done = 1;
    return VOXIRA_OK;
  }
  if (output_open_) ports_.output->Poll();
  // The first unfinished buffer ends the test with *done still 0. If nothing was written, the loop
  // is empty and playback counts as done.
  for (int i = 0; i < queued_; ++i) {
    AudioPortBuffer &current = output_buffers_[i];
    if (!current.done) return VOXIRA_OK;
    current.length = 0;
  }
  *done = 1;
  // Cleared before the closing, because CloseOutputDevice would otherwise take the playback as
  // unfinished and kill it.
  draining_ = false;
  return CloseOutputDevice();
}

// Drops what has not been played. The total is the number of samples WriteSamples took since
// StartPlayback, not the number heard.
int AudioProviderInfoNative::KillPlayback(int *total_written) {
  static const char *const fn = "KillPlayback";
  *total_written = 0;
  if (validity_ != kNativeProviderValid) {
    report_nonfatal_error(fn, "Invalid AudioProviderInfo Object!\n");
    return VOXIRA_AUDIO_ERROR;
  }
  *total_written = total_written_;
  if (!output_open_) return VOXIRA_OK;
  if (!writing_ && !draining_) {
    report_warning("audio_waveout_stop", "Not playing!\n");
    return VOXIRA_OK;
  }
  if (ports_.output->Reset() != AUDIO_PORT_OK) {
    report_nonfatal_error(fn, "Couldn't reset Wave Device!\n");
    std::string text = ports_.output->LastErrorText().substr(0, 256);
    report_nonfatal_error("KillPlaybck", "%s\n", text.c_str());
    return VOXIRA_AUDIO_ERROR;
  }
  // Both flags must be down before CloseOutputDevice is called, or the two methods would call each
  // other again.
  writing_ = false;
  draining_ = false;
  return CloseOutputDevice();
}

// ---- Device information --------------------------------------------------------------------------

int AudioProviderInfoNative::GetDevice(char *buffer, int size) {
  const char *name = device_name_ != nullptr ? device_name_ : "";
  StringNCopy(buffer, name, size);
  // The terminating zero counts: a name of 10 characters needs a size of 11.
  return std::strlen(name) + 1 > static_cast<std::size_t>(size) ? VOXIRA_OUTPUT_BUFFER_TOO_SMALL : VOXIRA_OK;
}

int AudioProviderInfoNative::GetFormat(AudioFormat *format) {
  *format = current_;
  return VOXIRA_OK;
}

// The caller gets a pointer to the static table and must not free it.
const AudioFormat *AudioProviderInfoNative::GetSupportedFormats(int *count) {
  *count = kNativeFormatCount;
  return kNativeFormats;
}
