#pragma once
// The audio port: what the native audio provider needs of a sound device, in the shape of the
// wave-in, wave-out and mixer calls it was written for. A direction is opened in one mono PCM
// format, is given buffers in order, and marks each buffer done when the device has filled it
// (capture) or played it (playback). Nothing blocks and no thread of the port's own runs: the
// device moves data only when Poll is called, which the provider does on every read, write and
// query.
//
// Backends: ALSA for real devices, a file loopback chosen by the environment variable
// VOXIRA_AUDIO_LOOPBACK (a directory: capture serves waveform files from it, playback writes a
// waveform file into it), and the fakes of the tests, installed through a factory.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum AudioPortResult {
  AUDIO_PORT_OK = 0,
  AUDIO_PORT_ERROR = 1,      // a device failure; LastErrorText says which
  AUDIO_PORT_NO_DEVICE = 2,  // no such device (or no mixer)
  AUDIO_PORT_ALLOCATED = 4,  // the device is held by the other direction (a half-duplex driver)
  AUDIO_PORT_BAD_FORMAT = 32,  // the device does not take the format exactly
};

// Mono linear PCM: 16 bits signed little-endian, or 8 bits unsigned.
struct AudioPortFormat {
  int sampling_rate;
  int bits_per_sample;
};

struct AudioPortBuffer {
  char *data = nullptr;
  int length = 0;          // bytes: room to record into, or bytes to play
  int bytes_recorded = 0;  // capture: bytes the device filled
  int user = 0;            // the provider's index of the buffer
  bool prepared = false;
  bool done = false;  // set by the port; cleared when the buffer is prepared
};

class WavePort {
 public:
  virtual ~WavePort() = default;
  // The period and the number of periods are the size of the provider's ring: a device that has
  // buffers of its own sizes them alike.
  virtual int Open(const AudioPortFormat &format, int period_frames, int periods) = 0;
  virtual int Close() = 0;
  // An identifier of the device that the open chose.
  virtual int GetId(int *id) = 0;
  virtual std::string ProductName() = 0;
  virtual int Prepare(AudioPortBuffer *buffer);
  virtual int Unprepare(AudioPortBuffer *buffer);
  // Capture: adds an empty buffer to fill. Playback: queues a buffer to play.
  virtual int Queue(AudioPortBuffer *buffer) = 0;
  // Capture only: starts filling the queued buffers.
  virtual int Start();
  // Stops at once: every queued buffer is marked done and leaves the queue.
  virtual int Reset() = 0;
  // Lets the device move data; done flags change only here and in Reset.
  virtual void Poll() = 0;
  const std::string &LastErrorText() const { return error_text_; }

 protected:
  int Fail(int result, const std::string &text) {
    error_text_ = text;
    return result;
  }

 private:
  std::string error_text_;
};

// Line types, as the provider looks for them.
enum {
  AUDIO_MIXER_DST_SPEAKERS = 4,
  AUDIO_MIXER_DST_WAVEIN = 7,
  AUDIO_MIXER_SRC_MICROPHONE = 0x1003,
  AUDIO_MIXER_SRC_WAVEOUT = 0x1008,
};

struct AudioMixerLine {
  int type = 0;
  std::string name;
  std::string short_name;
  int sources = 0;   // destinations only
  int controls = 0;  // controls of the line
};

// Mixer 0 of the device: destination lines, their source lines, and one volume control per line
// that has one, valued 0 to 65535.
class MixerPort {
 public:
  virtual ~MixerPort() = default;
  virtual int DeviceCount() = 0;
  virtual int Open() = 0;
  virtual void Close() = 0;
  virtual int DestinationCount(int *count) = 0;
  virtual int GetDestination(int destination, AudioMixerLine *line) = 0;
  virtual int GetSource(int destination, int source, AudioMixerLine *line) = 0;
  // The line's volume control: 0 and its id, or AUDIO_PORT_NO_DEVICE when it has none.
  virtual int FindVolumeControl(int destination, int source, int *control) = 0;
  virtual int GetValue(int control, unsigned *value) = 0;
  virtual int SetValue(int control, unsigned value) = 0;
};

struct AudioPorts {
  std::unique_ptr<WavePort> input;
  std::unique_ptr<WavePort> output;
  std::unique_ptr<MixerPort> mixer;
  std::string device;  // what the ports were opened on, as the provider reports it
};

// Waveform file access for the loopback, given by the caller (the port knows no file formats).
struct AudioLoopbackFiles {
  // Samples of a whole file (freed with release), their count and rate; null when unreadable.
  int16_t *(*read)(const char *path, int *sampling_rate, int *count);
  void (*release)(int16_t *samples);
  // Writes a RIFF/WAVE file of 16-bit linear samples; the count written, -1 on failure.
  int (*write)(const char *path, const int16_t *samples, int count, int sampling_rate);
};

// The environment variable that chooses the loopback, and the files it uses in its directory.
constexpr const char *kAudioLoopbackVariable = "VOXIRA_AUDIO_LOOPBACK";
constexpr const char *kAudioLoopbackInputList = "input.list";
constexpr const char *kAudioLoopbackInput = "input.wav";
constexpr const char *kAudioLoopbackOutput = "output.wav";

// One entry of the loopback's "input.list": a waveform file (relative to the directory) or a
// pause of some milliseconds.
struct AudioLoopbackItem {
  std::string file;   // empty for a pause
  int pause_ms = 0;
};
// The entries of a list text: one a line, blanks around them and empty lines ignored, "-pause:MS"
// for MS milliseconds (0 to one hour) of silence. False, with the offending line, for a pause it
// cannot read.
bool platform_parse_loopback_list(const std::string &text, std::vector<AudioLoopbackItem> *items, std::string *bad_line);

typedef AudioPorts (*AudioPortFactory)(const char *device, const AudioLoopbackFiles &files);

// The ports for a device: the installed factory's, else the loopback when VOXIRA_AUDIO_LOOPBACK
// names a directory, else ALSA on the device (which must be a name that
// platform_audio_device_name_allowed accepts).
AudioPorts platform_open_audio_ports(const char *device, const AudioLoopbackFiles &files);
// Installs a factory for tests (null restores the built-in choice); returns the old one.
AudioPortFactory platform_set_audio_port_factory(AudioPortFactory factory);

// True for the plain ALSA device names that are safe to take from configuration: "default",
// "null", "sysdefault" and "sysdefault:N", "hw:N", "hw:N,M", "plughw:N", "plughw:N,M",
// "dsnoop:N" and "dmix:N" (N and M decimal). Anything else could name a plugin with arguments, a
// file or a command.
bool platform_audio_device_name_allowed(const char *name);

// The backends, for the factory and for tests that reach them directly.
AudioPorts platform_alsa_audio_ports(const char *device);
AudioPorts platform_loopback_audio_ports(const std::string &directory, const AudioLoopbackFiles &files);
