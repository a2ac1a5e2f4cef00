#!/usr/bin/env python3
"""Synthesises a speech corpus: random word strings from the vocabulary, spoken by espeak-ng and
flite in many voices and speeds (and pitches, for espeak-ng), padded with silence and resampled
by sox, with seeded noise at chosen signal-to-noise ratios. Writes <out>/<rate>/<name>.wav for every rate and
<out>/list.txt with one "<name><TAB><words>" line per utterance. The same seed gives the same
corpus.

  make_corpus.py --out DIR --count N --seed S [--voices train|eval] [--rates 16000,8000]
                 [--snr 30,20] [--noisy-share 0.3] [--words digits|commands|all] [--max-words 4]
                 [--voice ENGINE:VOICE[+VARIANT] ...] [--sentences FILE]

--sentences speaks the word strings of FILE (one a line, empty lines skipped) in their order, the
first again after the last, in place of random strings.

--voice (repeatable) speaks with the chosen voices only, in place of --voices; they must all be
training voices or all reserved ones.

Voices of the evaluation set are never used for training: flite awb and rms, espeak-ng variants
+f3 and +m3 (with any voice), and the espeak-ng voice en-gb-x-rp."""

import argparse
import array
import math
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


def synthesise(engine, voice, variant, text, speed, pitch, path):
    if engine == "espeak":
        name = voice + ("+" + variant if variant else "")
        run(["espeak-ng", "-v", name, "-s", str(speed), "-p", str(pitch), "-w", path, text])
    else:
        # flite's speed is a duration factor: above 1 is slower.
        run(["flite", "-voice", voice, "--setf", "duration_stretch=%.3f" % (175.0 / speed),
             "-t", text, "-o", path])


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
    a = p.parse_args()
    sentences = []
    if a.sentences:
        with open(a.sentences) as f:
            sentences = [" ".join(line.split()) for line in f if line.strip()]
        if not sentences:
            sys.exit("make_corpus: no sentences in %s" % a.sentences)
    for tool in ("espeak-ng", "flite", "sox"):
        if shutil.which(tool) is None:
            sys.exit("make_corpus: %s is not installed" % tool)
    rates = [int(r) for r in a.rates.split(",") if r]
    snrs = [float(s) for s in a.snr.split(",") if s]
    # "commands" alone gives utterances that a digits grammar does not cover.
    words = {"digits": DIGITS, "commands": COMMANDS, "all": DIGITS + COMMANDS}[a.words]
    voices = chosen_voices(a.voice) if a.voice else voice_list(a.voices)
    rng = random.Random(a.seed)
    for rate in rates:
        os.makedirs(os.path.join(a.out, str(rate)), exist_ok=True)
    lines = []
    with tempfile.TemporaryDirectory() as tmp:
        raw = os.path.join(tmp, "raw.wav")
        for n in range(a.count):
            engine, voice, variant = voices[rng.randrange(len(voices))]
            if sentences:
                text = sentences[n % len(sentences)]
            else:
                text = " ".join(rng.choice(words) for _ in range(rng.randint(1, a.max_words)))
            speed = rng.randint(130, 210)
            pitch = rng.randint(25, 75)
            lead, tail = rng.uniform(0.15, 0.5), rng.uniform(0.15, 0.5)
            snr = rng.choice(snrs) if snrs and rng.random() < a.noisy_share else None
            noise_seed = rng.getrandbits(32)
            name = "u%05d" % n
            synthesise(engine, voice, variant, text, speed, pitch, raw)
            for rate in rates:
                path = os.path.join(a.out, str(rate), name + ".wav")
                # -R and -D: no randomised dither, so that the output is the same every run.
                run(["sox", "-R", "-D", raw, "-r", str(rate), "-c", "1", "-b", "16", path,
                     "pad", "%.3f" % lead, "%.3f" % tail])
                if snr is not None:
                    samples, got = read_samples(path)
                    write_samples(path, add_noise(samples, snr, random.Random(noise_seed)), got)
            tag = "%s:%s%s speed %d%s%s" % (engine, voice, "+" + variant if variant else "", speed,
                                            " pitch %d" % pitch if engine == "espeak" else "",
                                            " snr %g" % snr if snr is not None else "")
            lines.append("%s\t%s\t%s\n" % (name, text, tag))
            if (n + 1) % 50 == 0 or n + 1 == a.count:
                print("\rmake_corpus: %d/%d" % (n + 1, a.count), end="", file=sys.stderr, flush=True)
    print(file=sys.stderr)
    with open(os.path.join(a.out, "list.txt"), "w") as f:
        f.writelines(lines)


if __name__ == "__main__":
    main()
