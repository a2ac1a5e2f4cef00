#!/usr/bin/env python3
"""Synthesises a speech corpus: random word strings from the vocabulary, spoken by espeak-ng and
flite in many voices and speeds (and pitches, for espeak-ng), padded with silence and resampled
by sox, with seeded noise at chosen signal-to-noise ratios. Writes <out>/<rate>/<name>.wav for every rate and
<out>/list.txt with one "<name><TAB><words>" line per utterance. The same seed gives the same
corpus.

  make_corpus.py --out DIR --count N --seed S [--voices train|eval] [--rates 16000,8000]
                 [--snr 30,20] [--noisy-share 0.3] [--words digits|commands|all] [--max-words 4]
                 [--voice ENGINE:VOICE[+VARIANT] ...] [--sentences FILE]
                 [--word-list FILE [--word-list-share 1]]
                 [--jobs 3] [--balance] [--vary] [--floor KIND[:SNR] ...] [--channel band|mulaw|alaw|reverb ...]

--balance speaks as many utterances with flite as with espeak-ng, whatever the number of voices.

--vary makes a varied training corpus: balanced as --balance, flite's few voices widened with its
pitch controls and sox's pitch shift, every voice perturbed (vocal-tract length by resampling
0.85-1.15 with the tempo corrected, pitch and rate ranges, peak loudness -35..-6 dBFS), and on
every pad and utterance a random noise floor (dither, white, pink or brown noise, mains hum at
10-50 dB SNR, or none for a clean share) and random channels (300-3400 Hz band, mu-law or a-law
round trip at 8 kHz, small room reverberation, DC offset, a gain step).

--floor and --channel (repeatable) put the same floors and channels on every utterance, for
measuring robustness (on the reserved voices, say): KIND is dither, white, pink, brown or hum,
SNR in dB (dither has none).

The corpus's make-up (utterances per engine, voice, floor and channel) is printed and written
to <out>/makeup.txt.

--sentences speaks the word strings of FILE (one a line, empty lines skipped) in their order, the
first again after the last, in place of random strings.

--word-list draws the random strings of a share of the utterances (--word-list-share, all by
default) from the words of FILE (one a line, "#" starts a comment), the others' from --words:
tools/corpus/command-words.txt gives every phone of packages/PHONES.md its data (train with the
dictionary derived from the same list, packages/dictionary-wide.txt).

--voice (repeatable) speaks with the chosen voices only, in place of --voices; they must all be
training voices or all reserved ones.

Voices of the evaluation set are never used for training: flite awb and rms, espeak-ng variants
+f3 and +m3 (with any voice), and the espeak-ng voice en-gb-x-rp."""

import argparse
import array
import collections
import math
import multiprocessing
import os
import random
import shutil
import subprocess
import sys
import tempfile
import wave

DIGITS = ["zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "oh"]
COMMANDS = ["yes", "no", "stop", "go", "start", "cancel", "help", "up", "down", "left", "right",
            "call", "repeat", "next", "previous", "menu", "ten", "back", "forward", "play", "pause",
            "select", "enter", "exit", "open", "close", "delete", "send", "on", "off"]

# (engine, voice, variant); variant "" means the voice's own.
ESPEAK_TRAIN_VOICES = ["en-us", "en-gb", "en-gb-scotland", "en-gb-x-gbclan", "en-gb-x-gbcwmd",
                       "en-029", "en-us-nyc"]
ESPEAK_TRAIN_VARIANTS = ["", "m1", "m2", "m4", "m5", "m6", "m7", "f1", "f2", "f4", "f5"]
FLITE_TRAIN_VOICES = ["kal", "kal16", "slt"]

ESPEAK_EVAL = [("en-gb-x-rp", "")] + [(v, x) for v in ("en-us", "en-gb") for x in ("m3", "f3")]
FLITE_EVAL_VOICES = ["awb", "rms"]


def is_reserved(engine, voice, variant):
    if engine == "flite":
        return voice in FLITE_EVAL_VOICES
    return voice == "en-gb-x-rp" or variant in ("m3", "f3")


def voice_list(which):
    if which == "train":
        voices = [("espeak", v, x) for v in ESPEAK_TRAIN_VOICES for x in ESPEAK_TRAIN_VARIANTS]
        voices += [("flite", v, "") for v in FLITE_TRAIN_VOICES]
    else:
        voices = [("espeak", v, x) for v, x in ESPEAK_EVAL] + [("flite", v, "") for v in FLITE_EVAL_VOICES]
    if any(is_reserved(*v) != (which == "eval") for v in voices):
        sys.exit("make_corpus: a reserved voice in the training set (or the reverse)")
    return voices


def parse_voice(text):
    engine, sep, rest = text.partition(":")
    voice, _, variant = rest.partition("+")
    if not sep or engine not in ("espeak", "flite") or not voice or (engine == "flite" and variant):
        sys.exit("make_corpus: --voice wants espeak:VOICE[+VARIANT] or flite:VOICE, not " + text)
    return (engine, voice, variant)


def chosen_voices(texts):
    voices = [parse_voice(t) for t in texts]
    if len({is_reserved(*v) for v in voices}) > 1:
        sys.exit("make_corpus: --voice mixes reserved and training voices")
    return voices


def run(args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


FLITE_F0 = {"kal": (105.0, 14.0), "kal16": (105.0, 14.0), "slt": (160.0, 20.0), "awb": (110.0, 15.0),
            "rms": (100.0, 15.0)}


def synthesise(engine, voice, variant, text, speed, pitch, path, variation=None):
    if engine == "espeak":
        name = voice + ("+" + variant if variant else "")
        run(["espeak-ng", "-v", name, "-s", str(speed), "-p", str(pitch), "-w", path, text])
    else:
        # flite's speed is a duration factor: above 1 is slower.
        args = ["flite", "-voice", voice, "--setf", "duration_stretch=%.3f" % (175.0 / speed)]
        if variation is not None:
            # Widened voices: the pitch mean and range around the voice's own.
            mean, stdev = FLITE_F0.get(voice, (110.0, 15.0))
            args += ["--setf", "int_f0_target_mean=%.1f" % (mean * variation["f0"]),
                     "--setf", "int_f0_target_stdev=%.1f" % (stdev * variation["f0_range"])]
        run(args + ["-t", text, "-o", path])


def render(raw, path, rate, lead, tail, variation, floors, channels, bank, rng, tmp):
    """One output file with the variation's speaker perturbation, the channels and the floors; the
    floors cover the pads too, the SNR is against the speech's mean power."""
    speech = os.path.join(tmp, "speech.wav")
    run(["sox", "-R", "-D", raw, "-c", "1", "-b", "16", speech] + sox_effects(variation, channels, rate))
    codec = next((c for c in channels if c in ("mulaw", "alaw")), None)
    if codec is not None and rate == 8000:
        # A telephone coder's round trip: 8-bit companded and back.
        coded = os.path.join(tmp, "coded.wav")
        run(["sox", "-R", "-D", speech, "-e", "u-law" if codec == "mulaw" else "a-law", "-b", "8", coded])
        run(["sox", "-R", "-D", coded, "-e", "signed-integer", "-b", "16", speech])
    samples, got = read_samples(speech)
    values = [float(v) for v in samples]
    if variation is not None and variation["step"] is not None:
        at, db = variation["step"]
        k = int(at * len(values))
        g = 10.0 ** (db / 20.0)
        values[k:] = [v * g for v in values[k:]]
    power = sum(v * v for v in values) / max(1, len(values))
    values = [0.0] * int(lead * got) + values + [0.0] * int(tail * got)
    for kind, snr in floors:
        values = bank.add(values, kind, snr, power, got, rng)
    dc = variation["dc"] if variation is not None else 0.0
    write_samples(path, array.array("h", (clip16(v + dc) for v in values)), got)


def read_samples(path):
    with wave.open(path, "rb") as w:
        if w.getsampwidth() != 2 or w.getnchannels() != 1:
            sys.exit("make_corpus: sox gave an unexpected format for " + path)
        return array.array("h", w.readframes(w.getnframes())), w.getframerate()


def write_samples(path, samples, rate):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(samples.tobytes())


def add_noise(samples, snr_db, rng):
    """White Gaussian noise at the ratio to the signal's mean power; values clip to 16 bits."""
    power = sum(float(s) * s for s in samples) / max(1, len(samples))
    sigma = math.sqrt(power / (10.0 ** (snr_db / 10.0))) if power > 0 else 0.0
    out = array.array("h", bytes(2 * len(samples)))
    for i, s in enumerate(samples):
        out[i] = max(-32768, min(32767, int(round(s + rng.gauss(0.0, sigma)))))
    return out


FLOOR_KINDS = ("dither", "white", "pink", "brown", "hum")
CHANNELS = ("band", "mulaw", "alaw", "reverb")
NOISE_SECONDS = 20


def clip16(v):
    return max(-32768, min(32767, int(round(v))))


class NoiseBank:
    """Long seeded noise buffers per kind and rate, unit power (dither: +-1 LSB triangular), of which
    each utterance takes a slice from a random place: cheap in plain Python and reproducible."""

    def __init__(self, seed):
        self.seed = seed
        self.buffers = {}

    def buffer(self, kind, rate):
        key = (kind, rate)
        if key not in self.buffers:
            rng = random.Random("%d-%s-%d" % (self.seed, kind, rate))
            n = NOISE_SECONDS * rate
            if kind == "dither":
                out = [rng.random() - rng.random() for _ in range(n)]
            elif kind == "white":
                out = [rng.gauss(0.0, 1.0) for _ in range(n)]
            elif kind == "pink":
                # Paul Kellet's economy filter over white noise: -3 dB an octave.
                b0 = b1 = b2 = 0.0
                out = []
                for _ in range(n):
                    w = rng.gauss(0.0, 1.0)
                    b0 = 0.99765 * b0 + w * 0.0990460
                    b1 = 0.96300 * b1 + w * 0.2965164
                    b2 = 0.57000 * b2 + w * 1.0526913
                    out.append(b0 + b1 + b2 + w * 0.1848)
            elif kind == "brown":
                # Leaky integration of white noise: -6 dB an octave, no drift.
                y = 0.0
                out = []
                for _ in range(n):
                    y = 0.998 * y + rng.gauss(0.0, 1.0)
                    out.append(y)
            else:
                # Mains hum: 50 or 60 Hz with falling harmonics (a whole number of periods).
                f = 50.0 if rng.random() < 0.5 else 60.0
                out = [sum(a * math.sin(2 * math.pi * f * h * i / rate + ph)
                           for h, a, ph in ((1, 1.0, 0.0), (2, 0.5, 1.0), (3, 0.3, 2.0), (5, 0.1, 0.5)))
                       for i in range(n)]
            if kind != "dither":
                mean = sum(out) / n
                power = sum((v - mean) ** 2 for v in out) / n
                scale = 1.0 / math.sqrt(power)
                out = [(v - mean) * scale for v in out]
            self.buffers[key] = out
        return self.buffers[key]

    def add(self, samples, kind, snr_db, speech_power, rate, rng):
        buf = self.buffer(kind, rate)
        start = rng.randrange(len(buf))
        if kind == "dither":
            gain = 1.0
        else:
            gain = math.sqrt(speech_power / (10.0 ** (snr_db / 10.0))) if speech_power > 0 else 0.0
        n = len(buf)
        return [s + gain * buf[(start + i) % n] for i, s in enumerate(samples)]


def parse_floor(text):
    kind, _, snr = text.partition(":")
    if kind not in FLOOR_KINDS or (kind == "dither") == bool(snr):
        sys.exit("make_corpus: --floor wants dither or white|pink|brown|hum:SNR, not " + text)
    return (kind, float(snr) if snr else None)


def draw_variation(engine, rng):
    """The speaker and channel variation of one utterance of a --vary corpus."""
    v = {"vtl": rng.uniform(0.85, 1.15), "peak": rng.uniform(-35.0, -6.0)}
    if engine == "flite":
        v["f0"] = rng.uniform(0.7, 1.5)
        v["f0_range"] = rng.uniform(0.3, 2.0)
        v["cents"] = rng.choice([0, 0, rng.randint(-300, 300)])
    floors = []
    r = rng.random()
    if r >= 0.3:  # the rest is the clean share (digital zeros in the pads)
        kind = rng.choice(["dither", "dither", "white", "pink", "pink", "brown", "hum"])
        floors.append((kind, None if kind == "dither" else rng.uniform(10.0, 50.0)))
        if kind != "dither" and rng.random() < 0.3:
            floors.append(("dither", None))
    channels = []
    if rng.random() < 0.2:
        channels.append("band")
    if rng.random() < 0.25:
        channels.append(rng.choice(["mulaw", "alaw"]))
    if rng.random() < 0.15:
        channels.append("reverb")
    v["reverb"] = (rng.randint(10, 40), rng.randint(20, 60))  # reverberance %, room scale %
    v["dc"] = rng.uniform(-300.0, 300.0) if rng.random() < 0.15 else 0.0
    v["step"] = (rng.uniform(0.2, 0.8), rng.uniform(-6.0, 6.0)) if rng.random() < 0.15 else None
    v["floors"], v["channels"] = floors, channels
    return v


def sox_effects(v, channels, rate):
    """The sox effects of a variation and channels at one output rate, before the pads."""
    effects = []
    if v is not None:
        # Vocal-tract length: resampling moves formants and pitch together; tempo restores the
        # duration.
        effects += ["speed", "%.4f" % v["vtl"], "tempo", "-s", "%.4f" % (1.0 / v["vtl"])]
        if v.get("cents"):
            effects += ["pitch", str(v["cents"])]
    if "reverb" in channels:
        rev, room = v["reverb"] if v is not None else (20, 40)
        effects += ["reverb", str(rev), "50", str(room), "0", "0", "0"]
    effects += ["rate", "-h", str(rate)]
    if "band" in channels:
        effects += ["sinc", "300-%d" % min(3400, rate // 2 - 200)]
    if v is not None:
        effects += ["norm", "%.2f" % v["peak"]]
    return effects


_BANK = None


def make_utterance(job):
    """Synthesises one utterance and writes it at every rate."""
    global _BANK
    (out, seed, rates, name, engine, voice, variant, text, speed, pitch, lead, tail, snr, noise_seed,
     variation, floors, channels) = job
    if _BANK is None:
        _BANK = NoiseBank(seed)
    with tempfile.TemporaryDirectory() as tmp:
        raw = os.path.join(tmp, "raw.wav")
        synthesise(engine, voice, variant, text, speed, pitch, raw, variation)
        for rate in rates:
            path = os.path.join(out, str(rate), name + ".wav")
            if not floors and not channels and variation is None:
                # -R and -D: no randomised dither, so that the output is the same every run.
                run(["sox", "-R", "-D", raw, "-r", str(rate), "-c", "1", "-b", "16", path,
                     "pad", "%.3f" % lead, "%.3f" % tail])
            else:
                render(raw, path, rate, lead, tail, variation, floors, channels, _BANK,
                       random.Random(noise_seed + rate), tmp)
            if snr is not None:
                samples, got = read_samples(path)
                write_samples(path, add_noise(samples, snr, random.Random(noise_seed)), got)
    return name


def makeup_lines(counts, total):
    lines = ["corpus make-up: %d utterances" % total]
    for title, table in counts.items():
        lines.append("  by %s: " % title + ", ".join("%s %d" % (k, n) for k, n in sorted(table.items())))
    return lines


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--out", required=True)
    p.add_argument("--count", type=int, required=True)
    p.add_argument("--seed", type=int, required=True)
    p.add_argument("--voices", choices=["train", "eval"], default="train")
    p.add_argument("--rates", default="16000,8000")
    p.add_argument("--snr", default="", help="comma-separated ratios in dB; empty for none")
    p.add_argument("--noisy-share", type=float, default=0.3)
    p.add_argument("--words", choices=["digits", "commands", "all"], default="all")
    p.add_argument("--max-words", type=int, default=4)
    p.add_argument("--voice", action="append", default=[], help="ENGINE:VOICE[+VARIANT]; repeatable")
    p.add_argument("--sentences", help="a file of word strings to speak, one a line")
    p.add_argument("--word-list", help="a file of words to draw the strings from, one a line")
    p.add_argument("--word-list-share", type=float, default=1.0, help="the share of strings from --word-list")
    p.add_argument("--jobs", type=int, default=3, help="parallel synthesis processes")
    p.add_argument("--balance", action="store_true", help="as many flite utterances as espeak-ng ones")
    p.add_argument("--vary", action="store_true", help="balanced engines, speaker, floor and channel variety")
    p.add_argument("--floor", action="append", default=[], help="KIND[:SNR] on every utterance; repeatable")
    p.add_argument("--channel", action="append", default=[], choices=CHANNELS, help="on every utterance; repeatable")
    a = p.parse_args()
    fixed_floors = [parse_floor(f) for f in a.floor]
    sentences = []
    if a.sentences:
        with open(a.sentences) as f:
            sentences = [" ".join(line.split()) for line in f if line.strip()]
        if not sentences:
            sys.exit("make_corpus: no sentences in %s" % a.sentences)
    listed = []
    if a.word_list:
        if sentences:
            sys.exit("make_corpus: --sentences and --word-list exclude each other")
        try:
            with open(a.word_list) as f:
                listed = [w for w in (line.split("#", 1)[0].strip().lower() for line in f) if w]
        except OSError as e:
            sys.exit("make_corpus: cannot read %s: %s" % (a.word_list, e.strerror))
        if not listed or any(len(w.split()) > 1 for w in listed):
            sys.exit("make_corpus: %s wants one word a line" % a.word_list)
    for tool in ("espeak-ng", "flite", "sox"):
        if shutil.which(tool) is None:
            sys.exit("make_corpus: %s is not installed" % tool)
    rates = [int(r) for r in a.rates.split(",") if r]
    snrs = [float(s) for s in a.snr.split(",") if s]
    # "commands" alone gives utterances that a digits grammar does not cover.
    words = {"digits": DIGITS, "commands": COMMANDS, "all": DIGITS + COMMANDS}[a.words]
    voices = chosen_voices(a.voice) if a.voice else voice_list(a.voices)
    rng = random.Random(a.seed)
    bank = NoiseBank(a.seed)
    by_engine = {e: [v for v in voices if v[0] == e] for e in ("espeak", "flite")}
    counts = collections.OrderedDict((k, collections.Counter()) for k in ("engine", "voice", "floor", "channel"))
    for rate in rates:
        os.makedirs(os.path.join(a.out, str(rate)), exist_ok=True)
    lines, jobs = [], []
    for n in range(a.count):
        if (a.vary or a.balance) and all(by_engine.values()):
            # As many flite utterances as espeak-ng ones, whatever the number of voices.
            engine = rng.choice(["espeak", "flite"])
            engine, voice, variant = by_engine[engine][rng.randrange(len(by_engine[engine]))]
        else:
            engine, voice, variant = voices[rng.randrange(len(voices))]
        if sentences:
            text = sentences[n % len(sentences)]
        else:
            drawn = listed if listed and rng.random() < a.word_list_share else words
            text = " ".join(rng.choice(drawn) for _ in range(rng.randint(1, a.max_words)))
        speed = rng.randint(130, 210)
        pitch = rng.randint(25, 75)
        lead, tail = rng.uniform(0.15, 0.5), rng.uniform(0.15, 0.5)
        snr = rng.choice(snrs) if snrs and rng.random() < a.noisy_share else None
        noise_seed = rng.getrandbits(32)
        variation = draw_variation(engine, random.Random(rng.getrandbits(32))) if a.vary else None
        floors = fixed_floors + (variation["floors"] if variation else [])
        channels = list(dict.fromkeys(a.channel + (variation["channels"] if variation else [])))
        name = "u%05d" % n
        jobs.append((a.out, a.seed, rates, name, engine, voice, variant, text, speed, pitch, lead, tail, snr,
                     noise_seed, variation, floors, channels))
        tag = "%s:%s%s speed %d%s%s" % (engine, voice, "+" + variant if variant else "", speed,
                                        " pitch %d" % pitch if engine == "espeak" else "",
                                        " snr %g" % snr if snr is not None else "")
        if variation is not None:
            tag += " vtl %.3f peak %.1f" % (variation["vtl"], variation["peak"])
        floor_names = ["%s%s" % (k, "" if x is None else " %.0f" % x) for k, x in floors]
        if floor_names:
            tag += " floor " + "+".join(floor_names)
        if channels:
            tag += " channel " + "+".join(channels)
        lines.append("%s\t%s\t%s\n" % (name, text, tag))
        counts["engine"][engine] += 1
        counts["voice"]["%s:%s%s" % (engine, voice, "+" + variant if variant else "")] += 1
        counts["floor"]["+".join(k for k, _ in floors) or "clean"] += 1
        counts["channel"]["+".join(channels) or "none"] += 1
    # Every draw is made above, in order; the files are made in parallel and come out the same.
    with multiprocessing.Pool(max(1, a.jobs)) as pool:
        for done, _ in enumerate(pool.imap(make_utterance, jobs, chunksize=8), 1):
            if done % 50 == 0 or done == a.count:
                print("\rmake_corpus: %d/%d" % (done, a.count), end="", file=sys.stderr, flush=True)
    print(file=sys.stderr)
    with open(os.path.join(a.out, "list.txt"), "w") as f:
        f.writelines(lines)
    makeup = makeup_lines(counts, a.count)
    with open(os.path.join(a.out, "makeup.txt"), "w") as f:
        f.write("\n".join(makeup) + "\n")
    print("\n".join(makeup), file=sys.stderr)


if __name__ == "__main__":
    main()
