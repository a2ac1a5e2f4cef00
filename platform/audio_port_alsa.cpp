// The ALSA backend of the audio port: non-blocking PCM capture and playback at an exact rate,
// with the provider's ring as the device's period and period count, and the simple mixer for
// volumes. Done flags are emulated on each poll: capture fills the queued buffers in order with
// what the device has; a playback buffer is done once the device has played its last frame.

#include <alsa/asoundlib.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <vector>

#include "platform/audio_port.h"
#include "utilities/messages.h"

namespace {

// Bounds the work of one poll when a device recovers from overruns again and again.
constexpr int kMaxRecoveriesPerPoll = 4;

// Drives ALSA devices without blocking and maps card volumes onto mixer lines. In AlsaPcm a queued
// buffer waits in pending_ and moves only when polled: capture fills the head and marks it done,
// while playback writes the head, moves it to taken_ and marks it done once the count of played
// frames reaches its end. Stopping or closing marks all held buffers done. AlsaMixer collects
// element pointers when opened and answers by index into them, so its lines exist only while it is
// open. The factory function at the end builds both directions and the mixer from one device name
// and opens none of them.
std::string AlsaError(const char *what, int error) { return std::string(what) + ": " + snd_strerror(error); }

class AlsaPcm : public WavePort {
 public:
  AlsaPcm(std::string device, snd_pcm_stream_t stream) : device_(std::move(device)), stream_(stream) {}
  // Destruction still sets done flags, so buffers left in the queues must outlive the port.
  ~AlsaPcm() override { CloseHandle(); }

  int Open(const AudioPortFormat &format, int period_frames, int periods) override {
    // A port that is already open reports success without looking at the new format; it must be
    // closed before it can change.
    if (pcm_ != nullptr) return AUDIO_PORT_OK;
    if (format.bits_per_sample != 8 && format.bits_per_sample != 16) {
      return Fail(AUDIO_PORT_BAD_FORMAT, "only 8- and 16-bit samples are supported");
    }
    // Non-blocking mode makes reads and writes return -EAGAIN instead of waiting, and both poll
    // loops depend on that to end.
    int error = snd_pcm_open(&pcm_, device_.c_str(), stream_, SND_PCM_NONBLOCK);
    if (error < 0) {
      // A null pcm_ is how every other method recognises a closed port.
      pcm_ = nullptr;
      if (error == -EBUSY) return Fail(AUDIO_PORT_ALLOCATED, AlsaError("snd_pcm_open", error));
      return Fail(error == -ENOENT ? AUDIO_PORT_NO_DEVICE : AUDIO_PORT_ERROR, AlsaError("snd_pcm_open", error));
    }
    int result = Configure(format, period_frames, periods);
    if (result != AUDIO_PORT_OK) {
      // Without this close a refused format would leave the handle set, and the next Open would
      // report success on an unconfigured device.
      CloseHandle();
      return result;
    }
    // The sound is mono, so a frame is a single sample: 2 bytes at 16 bits, 1 byte at 8.
    frame_bytes_ = format.bits_per_sample / 8;
    return AUDIO_PORT_OK;
  }

  int Close() override {
    // Buffers are given back before the device is closed, so the caller can reclaim them even if
    // the close fails. The handle counts as closed either way.
    Forget();
    if (pcm_ == nullptr) return AUDIO_PORT_OK;
    int error = snd_pcm_close(pcm_);
    pcm_ = nullptr;
    if (error < 0) return Fail(AUDIO_PORT_ERROR, AlsaError("snd_pcm_close", error));
    return AUDIO_PORT_OK;
  }

  int GetId(int *id) override {
    *id = -1;
    if (pcm_ == nullptr) return Fail(AUDIO_PORT_ERROR, "the device is not open");
    snd_pcm_info_t *info = nullptr;
    snd_pcm_info_alloca(&info);
    // Card and device are packed into one number: card 1, device 3 gives 1003. If ALSA gives no
    // information the id stays -1 and the call still succeeds.
    if (snd_pcm_info(pcm_, info) == 0) *id = snd_pcm_info_get_card(info) * 1000 + static_cast<int>(snd_pcm_info_get_device(info));
    return AUDIO_PORT_OK;
  }

  // Falls back to the name the port was made with when the device is closed or reports no name of
  // its own.
  std::string ProductName() override {
    if (pcm_ != nullptr) {
      snd_pcm_info_t *info = nullptr;
      snd_pcm_info_alloca(&info);
      if (snd_pcm_info(pcm_, info) == 0) {
        const char *name = snd_pcm_info_get_name(info);
        if (name != nullptr && name[0] != '\0') return name;
      }
    }
    return device_;
  }

  int Queue(AudioPortBuffer *buffer) override {
    if (pcm_ == nullptr) return Fail(AUDIO_PORT_ERROR, "the device is not open");
    buffer->done = false;
    buffer->bytes_recorded = 0;
    // The port keeps the caller's pointer and does not own the buffer, which must stay in place
    // until it is marked done.
    pending_.push_back(Pending{buffer, 0, 0});
    // Playback data is offered to the device at once, so sound can begin without waiting for the
    // next poll. Capture buffers just wait to be filled.
    if (stream_ == SND_PCM_STREAM_PLAYBACK) Poll();
    return AUDIO_PORT_OK;
  }

  int Start() override {
    if (pcm_ == nullptr) return Fail(AUDIO_PORT_ERROR, "the device is not open");
    // ALSA starts a stream only from the prepared state, so a stream in any other state is
    // prepared first.
    if (snd_pcm_state(pcm_) != SND_PCM_STATE_PREPARED) {
      int error = snd_pcm_prepare(pcm_);
      if (error < 0) return Fail(AUDIO_PORT_ERROR, AlsaError("snd_pcm_prepare", error));
    }
    int error = snd_pcm_start(pcm_);
    if (error < 0) return Fail(AUDIO_PORT_ERROR, AlsaError("snd_pcm_start", error));
    return AUDIO_PORT_OK;
  }

  int Reset() override {
    Forget();
    if (pcm_ == nullptr) return AUDIO_PORT_OK;
    // Dropping discards what the device still holds instead of playing it out. The prepare that
    // follows makes the stream ready for another Start or write.
    int error = snd_pcm_drop(pcm_);
    if (error < 0) return Fail(AUDIO_PORT_ERROR, AlsaError("snd_pcm_drop", error));
    error = snd_pcm_prepare(pcm_);
    if (error < 0) return Fail(AUDIO_PORT_ERROR, AlsaError("snd_pcm_prepare", error));
    return AUDIO_PORT_OK;
  }

  void Poll() override {
    if (pcm_ == nullptr) return;
    if (stream_ == SND_PCM_STREAM_CAPTURE) {
      PollCapture();
    } else {
      PollPlayback();
    }
  }

 private:
  // Progress of one queued buffer. `end` stays 0 until playback has handed over the whole buffer,
  // and capture does not use it.
  struct Pending {
    AudioPortBuffer *buffer;
    int offset;              // bytes already handed over (playback) or filled (capture)
    unsigned long long end;  // playback: the frame count written once the buffer is taken
  };

  int Configure(const AudioPortFormat &format, int period_frames, int periods) {
    snd_pcm_hw_params_t *hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    int error = snd_pcm_hw_params_any(pcm_, hw);
    if (error < 0) return Fail(AUDIO_PORT_ERROR, AlsaError("snd_pcm_hw_params_any", error));
    // The chain stops at the first refusal, and `error` keeps its code for the message. The final
    // 0 of the rate call asks for exactly this rate, so a device that could only come near it is
    // reported as a bad format.
    if ((error = snd_pcm_hw_params_set_access(pcm_, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0 ||
        (error = snd_pcm_hw_params_set_format(pcm_, hw, format.bits_per_sample == 16 ? SND_PCM_FORMAT_S16_LE
                                                                                     : SND_PCM_FORMAT_U8)) < 0 ||
        (error = snd_pcm_hw_params_set_channels(pcm_, hw, 1)) < 0 ||
        (error = snd_pcm_hw_params_set_rate(pcm_, hw, static_cast<unsigned>(format.sampling_rate), 0)) < 0) {
      return Fail(AUDIO_PORT_BAD_FORMAT, AlsaError("the device refuses the format", error));
    }
    if (period_frames > 0) {
      snd_pcm_uframes_t period = static_cast<snd_pcm_uframes_t>(period_frames);
      int dir = 0;
      // The call overwrites `period` with what the device can do, and the buffer size is computed
      // from that. Asking for 800 frames and 4 periods gives 3200; if the device settles on 1024,
      // it becomes 4096. Both sizes are wishes, so their results are not checked.
      snd_pcm_hw_params_set_period_size_near(pcm_, hw, &period, &dir);
      if (periods > 0) {
        snd_pcm_uframes_t size = period * static_cast<snd_pcm_uframes_t>(periods);
        snd_pcm_hw_params_set_buffer_size_near(pcm_, hw, &size);
      }
    }
    error = snd_pcm_hw_params(pcm_, hw);
    if (error < 0) {
      return Fail(error == -EINVAL ? AUDIO_PORT_BAD_FORMAT : AUDIO_PORT_ERROR, AlsaError("snd_pcm_hw_params", error));
    }
    if (stream_ == SND_PCM_STREAM_PLAYBACK) {
      // Playback starts with the first frame written, so that a short sound plays at all.
      snd_pcm_sw_params_t *sw = nullptr;
      snd_pcm_sw_params_alloca(&sw);
      if ((error = snd_pcm_sw_params_current(pcm_, sw)) < 0 ||
          (error = snd_pcm_sw_params_set_start_threshold(pcm_, sw, 1)) < 0 || (error = snd_pcm_sw_params(pcm_, sw)) < 0) {
        return Fail(AUDIO_PORT_ERROR, AlsaError("snd_pcm_sw_params", error));
      }
    }
    return AUDIO_PORT_OK;
  }

  // Closes without recording an error, so that after a failed Configure LastErrorText still tells
  // why the format was refused.
  void CloseHandle() {
    Forget();
    if (pcm_ != nullptr) snd_pcm_close(pcm_);
    pcm_ = nullptr;
  }

  // Every buffer the port holds counts as done from now on.
  void Forget() {
    // A capture buffer that was only partly filled is marked done as well; its bytes_recorded
    // tells how much of it holds sound.
    for (Pending &p : pending_) p.buffer->done = true;
    for (Pending &p : taken_) p.buffer->done = true;
    pending_.clear();
    taken_.clear();
  }

  // Recovers from an overrun or underrun; false when the device cannot go on.
  bool Recover(int error, const char *what) {
    // A suspended device is resumed if its driver can do that; otherwise it is prepared afresh, as
    // after an overrun or underrun. Preparing leaves the stream stopped: capture has to start it
    // again, while playback restarts with its next write.
    if (error == -ESTRPIPE) {
      while ((error = snd_pcm_resume(pcm_)) == -EAGAIN) {
      }
      if (error == 0) return true;
    }
    error = snd_pcm_prepare(pcm_);
    if (error < 0) {
      Fail(AUDIO_PORT_ERROR, AlsaError(what, error));
      return false;
    }
    return true;
  }

  void PollCapture() {
    int recoveries = 0;
    // Each round works on the oldest buffer, and the loop goes on to the next only when that one
    // is full, so buffers complete in the order they were queued.
    while (!pending_.empty()) {
      Pending &head = pending_.front();
      AudioPortBuffer *buffer = head.buffer;
      // Only whole frames are requested: a 16-bit buffer of 3200 bytes with 1200 filled has room
      // for (3200 - 1200) / 2 = 1000 frames.
      snd_pcm_uframes_t wanted = static_cast<snd_pcm_uframes_t>((buffer->length - head.offset) / frame_bytes_);
      // Devices that report frames without writing them (ALSA's "null") then give silence, not
      // whatever the buffer held before.
      std::memset(buffer->data + head.offset, frame_bytes_ == 1 ? 0x80 : 0, wanted * static_cast<std::size_t>(frame_bytes_));
      // With no room for a frame the device is not asked; `got` is 0 and the buffer completes
      // below. An empty buffer is thus done at once with nothing recorded.
      snd_pcm_sframes_t got = wanted > 0 ? snd_pcm_readi(pcm_, buffer->data + head.offset, wanted) : 0;
      // Nothing has arrived yet. The offset stays, and a later poll carries on from there.
      if (got == -EAGAIN) return;
      if (got == -EPIPE || got == -ESTRPIPE) {
        report_warning("AlsaCapture", "*** All the buffers are full.  Samples may be lost! ***\n");
        // Four recoveries are allowed in a poll; the fifth overrun ends it and leaves the buffer
        // queued for the next one.
        if (++recoveries > kMaxRecoveriesPerPoll || !Recover(static_cast<int>(got), "capture overrun")) return;
        if (snd_pcm_start(pcm_) < 0) return;
        continue;
      }
      if (got < 0) {
        Fail(AUDIO_PORT_ERROR, AlsaError("snd_pcm_readi", static_cast<int>(got)));
        return;
      }
      head.offset += static_cast<int>(got) * frame_bytes_;
      buffer->bytes_recorded = head.offset;
      // A trailing part smaller than a frame cannot be filled, so a 16-bit buffer of 5 bytes is
      // done at 4.
      if (buffer->length - head.offset < frame_bytes_) {
        buffer->done = true;
        // `head` refers to the element removed here and must not be used after this.
        pending_.pop_front();
        continue;
      }
      // A short read means the device has no more for now.
      if (static_cast<snd_pcm_uframes_t>(got) < wanted) return;
    }
  }

  void PollPlayback() {
    int recoveries = 0;
    // A device that ran dry after everything was played is made ready again quietly.
    if (snd_pcm_state(pcm_) == SND_PCM_STATE_XRUN && Outstanding() == 0) Recover(-EPIPE, "playback underrun");
    while (!pending_.empty()) {
      Pending &head = pending_.front();
      AudioPortBuffer *buffer = head.buffer;
      snd_pcm_uframes_t left = static_cast<snd_pcm_uframes_t>((buffer->length - head.offset) / frame_bytes_);
      // A buffer passes here on the round after its last write. Its end is the running total at
      // that moment: 800 frames written after 1600 give an end of 2400. It is not done yet, since
      // the device may still be playing it.
      if (left == 0) {
        head.end = written_;
        taken_.push_back(head);
        pending_.pop_front();
        continue;
      }
      snd_pcm_sframes_t put = snd_pcm_writei(pcm_, buffer->data + head.offset, left);
      // Leaves the loop rather than the method, because buffers taken earlier may have finished
      // playing and MarkPlayed must still run.
      if (put == -EAGAIN) break;
      if (put == -EPIPE || put == -ESTRPIPE) {
        report_warning("AlsaPlayback", "*** Playback ran dry.  The device was restarted. ***\n");
        if (++recoveries > kMaxRecoveriesPerPoll || !Recover(static_cast<int>(put), "playback underrun")) break;
        // The offset has not moved, so the same frames are offered again to the restarted device.
        continue;
      }
      if (put < 0) {
        Fail(AUDIO_PORT_ERROR, AlsaError("snd_pcm_writei", static_cast<int>(put)));
        break;
      }
      head.offset += static_cast<int>(put) * frame_bytes_;
      written_ += static_cast<unsigned long long>(put);
      // A partial write means the device's buffer is full; the rest goes out in a later poll.
      if (static_cast<snd_pcm_uframes_t>(put) < left) break;
    }
    MarkPlayed();
  }

  // Frames written that the device has not played yet.
  unsigned long long Outstanding() {
    snd_pcm_state_t state = snd_pcm_state(pcm_);
    if (state != SND_PCM_STATE_RUNNING && state != SND_PCM_STATE_DRAINING) {
      // Not started (fewer frames than its threshold never happen: it is 1) or ran dry: nothing
      // left to play.
      return 0;
    }
    snd_pcm_sframes_t delay = 0;
    // A failed query or a negative delay counts as nothing outstanding, so buffers cannot wait for
    // ever on a device that gives no usable answer.
    if (snd_pcm_delay(pcm_, &delay) < 0 || delay < 0) return 0;
    return static_cast<unsigned long long>(delay);
  }

  void MarkPlayed() {
    if (taken_.empty()) return;
    unsigned long long outstanding = Outstanding();
    // The comparison keeps the unsigned subtraction from wrapping when the device reports more
    // delay than was written.
    unsigned long long played = written_ > outstanding ? written_ - outstanding : 0;
    // Ends never decrease along the queue, so the first unfinished buffer stops the search. With
    // 2400 written and 700 outstanding, 1700 have been played: a buffer ending at 1600 is done and
    // one ending at 2400 stays.
    while (!taken_.empty() && taken_.front().end <= played) {
      taken_.front().buffer->done = true;
      taken_.pop_front();
    }
  }

  std::string device_;
  snd_pcm_stream_t stream_;
  snd_pcm_t *pcm_ = nullptr;
  int frame_bytes_ = 2;
  // Buffers not yet filled or fully written, oldest first.
  std::deque<Pending> pending_;
  // Playback only: buffers handed over completely and waiting to be heard.
  std::deque<Pending> taken_;
  // Total of frames written. It runs on across Reset and Close, which does no harm because it is
  // compared only with ends taken from the same counter.
  unsigned long long written_ = 0;
};

// The simple mixer of the device's card. Destination 0 is the capture side (type wave-in) with a
// microphone line for every element that has a capture volume; destination 1 is the playback
// side (speakers) with one wave-out line, "PCM", else "Master".
class AlsaMixer : public MixerPort {
 public:
  // An empty card name stands for a device without a mixer: the count is then 0 and Open finds no
  // device.
  explicit AlsaMixer(std::string card) : card_(std::move(card)) {}
  ~AlsaMixer() override { Close(); }

  int DeviceCount() override {
    if (card_.empty()) return 0;
    // An open mixer is counted without the trial open below, whose Close would drop the elements
    // in use.
    if (mixer_ != nullptr) return 1;
    if (Open() != AUDIO_PORT_OK) return 0;
    Close();
    return 1;
  }

  int Open() override {
    if (mixer_ != nullptr) return AUDIO_PORT_OK;
    if (card_.empty()) return AUDIO_PORT_NO_DEVICE;
    int error = snd_mixer_open(&mixer_, 0);
    if (error < 0) {
      mixer_ = nullptr;
      return AUDIO_PORT_NO_DEVICE;
    }
    // The order is fixed: the card is attached, the simple element class registered, and only then
    // can the elements be loaded. A failure at any step closes the half-built mixer.
    if (snd_mixer_attach(mixer_, card_.c_str()) < 0 || snd_mixer_selem_register(mixer_, nullptr, nullptr) < 0 ||
        snd_mixer_load(mixer_) < 0) {
      Close();
      return AUDIO_PORT_NO_DEVICE;
    }
    capture_.clear();
    playback_ = nullptr;
    snd_mixer_elem_t *master = nullptr;
    for (snd_mixer_elem_t *elem = snd_mixer_first_elem(mixer_); elem != nullptr; elem = snd_mixer_elem_next(elem)) {
      if (!snd_mixer_selem_is_active(elem)) continue;
      // An element with both kinds of volume can serve on both sides, so the two tests are
      // independent.
      if (snd_mixer_selem_has_capture_volume(elem)) capture_.push_back(elem);
      if (snd_mixer_selem_has_playback_volume(elem)) {
        const char *name = snd_mixer_selem_get_name(elem);
        if (std::strcmp(name, "PCM") == 0) playback_ = elem;
        if (std::strcmp(name, "Master") == 0) master = elem;
      }
    }
    // "Master" is held aside until the walk ends, so "PCM" wins wherever it stands in the element
    // order.
    if (playback_ == nullptr) playback_ = master;
    return AUDIO_PORT_OK;
  }

  void Close() override {
    if (mixer_ != nullptr) snd_mixer_close(mixer_);
    mixer_ = nullptr;
    // The elements belong to the mixer handle, so pointers to them must not outlive it.
    capture_.clear();
    playback_ = nullptr;
  }

  int DestinationCount(int *count) override {
    *count = mixer_ != nullptr ? 2 : 0;
    return mixer_ != nullptr ? AUDIO_PORT_OK : AUDIO_PORT_NO_DEVICE;
  }

  int GetDestination(int destination, AudioMixerLine *line) override {
    if (mixer_ == nullptr || destination < 0 || destination > 1) return AUDIO_PORT_NO_DEVICE;
    *line = AudioMixerLine{};
    if (destination == 0) {
      line->type = AUDIO_MIXER_DST_WAVEIN;
      line->name = line->short_name = "Capture";
      // The source counts match the bounds that Element checks, so each index below the count
      // yields a line.
      line->sources = static_cast<int>(capture_.size());
    } else {
      line->type = AUDIO_MIXER_DST_SPEAKERS;
      line->name = line->short_name = "Playback";
      line->sources = playback_ != nullptr ? 1 : 0;
    }
    return AUDIO_PORT_OK;
  }

  int GetSource(int destination, int source, AudioMixerLine *line) override {
    snd_mixer_elem_t *elem = Element(destination, source);
    if (elem == nullptr) return AUDIO_PORT_NO_DEVICE;
    *line = AudioMixerLine{};
    line->type = destination == 0 ? AUDIO_MIXER_SRC_MICROPHONE : AUDIO_MIXER_SRC_WAVEOUT;
    line->name = line->short_name = snd_mixer_selem_get_name(elem);
    // Elements are collected only if they have a volume for their side, so every source line has
    // exactly one control.
    line->controls = 1;
    return AUDIO_PORT_OK;
  }

  int FindVolumeControl(int destination, int source, int *control) override {
    if (Element(destination, source) == nullptr) return AUDIO_PORT_NO_DEVICE;
    *control = destination == 0 ? source : kPlaybackControl;
    return AUDIO_PORT_OK;
  }

  int GetValue(int control, unsigned *value) override {
    snd_mixer_elem_t *elem = ControlElement(control);
    if (elem == nullptr) return AUDIO_PORT_NO_DEVICE;
    long min = 0, max = 0, level = 0;
    bool capture = control != kPlaybackControl;
    int error = capture ? snd_mixer_selem_get_capture_volume_range(elem, &min, &max)
                        : snd_mixer_selem_get_playback_volume_range(elem, &min, &max);
    // An empty range is refused because the scaling divides by max - min.
    if (error < 0 || max <= min) return AUDIO_PORT_ERROR;
    error = capture ? snd_mixer_selem_get_capture_volume(elem, SND_MIXER_SCHN_MONO, &level)
                    : snd_mixer_selem_get_playback_volume(elem, SND_MIXER_SCHN_MONO, &level);
    if (error < 0) return AUDIO_PORT_ERROR;
    // Maps the device's range onto 0 to 65535, rounding to the nearest step. With a range of 0 to
    // 31, level 15 gives (983025 + 15) / 31 = 31710, and SetValue turns 31710 back into 15.
    long long scaled = (static_cast<long long>(level - min) * 65535 + (max - min) / 2) / (max - min);
    *value = static_cast<unsigned>(scaled < 0 ? 0 : scaled > 65535 ? 65535 : scaled);
    return AUDIO_PORT_OK;
  }

  int SetValue(int control, unsigned value) override {
    snd_mixer_elem_t *elem = ControlElement(control);
    if (elem == nullptr) return AUDIO_PORT_NO_DEVICE;
    long min = 0, max = 0;
    bool capture = control != kPlaybackControl;
    int error = capture ? snd_mixer_selem_get_capture_volume_range(elem, &min, &max)
                        : snd_mixer_selem_get_playback_volume_range(elem, &min, &max);
    // Equal limits are accepted here, unlike in GetValue: the division is by 65535, and the level
    // comes out as min.
    if (error < 0 || max < min) return AUDIO_PORT_ERROR;
    if (value > 65535) value = 65535;
    long level = min + static_cast<long>((static_cast<long long>(value) * (max - min) + 32767) / 65535);
    // The level goes to all channels, whereas GetValue reads just one.
    error = capture ? snd_mixer_selem_set_capture_volume_all(elem, level)
                    : snd_mixer_selem_set_playback_volume_all(elem, level);
    return error < 0 ? AUDIO_PORT_ERROR : AUDIO_PORT_OK;
  }

 private:
  // Far above any likely number of capture elements, so that it does not collide with a capture
  // index.
  static constexpr int kPlaybackControl = 1 << 20;

  // The single bounds check for lines and controls. It gives null for a closed mixer, an index out
  // of range, or a card without a playback element.
  snd_mixer_elem_t *Element(int destination, int source) {
    if (mixer_ == nullptr) return nullptr;
    if (destination == 0 && source >= 0 && source < static_cast<int>(capture_.size())) return capture_[source];
    if (destination == 1 && source == 0) return playback_;
    return nullptr;
  }

  // Any id other than the playback one is tried as a capture index, so a negative or unknown id
  // ends as null in Element.
  snd_mixer_elem_t *ControlElement(int control) {
    return control == kPlaybackControl ? Element(1, 0) : Element(0, control);
  }

  std::string card_;
  snd_mixer_t *mixer_ = nullptr;
  // The position in this list is both the source number and the control id, so ids hold only until
  // the mixer is opened again.
  std::vector<snd_mixer_elem_t *> capture_;
  snd_mixer_elem_t *playback_ = nullptr;
};

// The control device of the card a PCM name points at; "default" for names without a card, and
// none for ALSA's "null" device.
std::string MixerCardOf(const std::string &device) {
  // The empty result makes AlsaMixer report no devices.
  if (device == "null") return "";
  std::size_t colon = device.find(':');
  if (colon == std::string::npos) return "default";
  // Keeps what lies between the colon and the first comma, since a mixer belongs to a card and not
  // to one of its devices: "plughw:1,0" becomes "hw:1", and "dmix:2" becomes "hw:2".
  std::string card = device.substr(colon + 1);
  std::size_t comma = card.find(',');
  if (comma != std::string::npos) card.resize(comma);
  return "hw:" + card;
}

}  // namespace

AudioPorts platform_alsa_audio_ports(const char *device) {
  // A null or empty name becomes "default", and ports.device reports that resolved name. Capture
  // and playback get separate ports on it, each opened and closed on its own.
  std::string name = device != nullptr && device[0] != '\0' ? device : "default";
  AudioPorts ports;
  ports.input = std::make_unique<AlsaPcm>(name, SND_PCM_STREAM_CAPTURE);
  ports.output = std::make_unique<AlsaPcm>(name, SND_PCM_STREAM_PLAYBACK);
  ports.mixer = std::make_unique<AlsaMixer>(MixerCardOf(name));
  ports.device = name;
  return ports;
}
