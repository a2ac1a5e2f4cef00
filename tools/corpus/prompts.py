#!/usr/bin/env python3
"""Makes a training corpus of real human speech from Debian's telephony prompt packages in other
languages: studio recordings of professional speakers, each with a line of what it says.

  prompts.py --out DIR [--cache DIR] [--rates 16000,8000] [--seed 7] [--jobs 3] [--language es ...]

The packages are fetched with `apt-get download` (never installed) and unpacked with
`dpkg-deb -x` into the cache (default ~/.cache/mivra-prompts), outside the repository. Each
prompt's text goes through espeak-ng in its language (`espeak-ng -q -x -v LANG`), and espeak-ng's
symbols are mapped onto the package phone set by PHONES below. A consonant with a close English
counterpart takes that phone (Spanish "D" is "dh"); the vowels, which lie between English ones,
and every sound with no counterpart (taps and trills, the uvular r, nasal and front rounded
vowels, velar fricatives, Russian's "y") are trained as models of their own, named "x.<sound>",
which no English word uses and which the package never ships: it keeps those frames out of the
English phones' models (taught to the nearest English vowels, the foreign vowels cost the
packages accuracy). A prompt that espeak-ng
reads partly in another language (its "(en)" switches), that is not speech ("[tones]"), or that
holds a symbol the table lacks is left out.

Writes <out>/<rate>/<name>.wav at every rate (the 8 kHz recordings resampled by sox, a pad of
0.2-0.4 s at either end so that the pause model sees the start and end, and on the whole file a
dither floor; a seeded half also a pink, white or brown floor at 30-50 dB SNR, for the pads are
otherwise cleaner than the room the speaker was in), <out>/list.txt ("<name>\\t<tokens>\\t<note>"),
<out>/dictionary.txt (each token's phones: one token a word as espeak-ng splits the prompt, so
that the trainer's pauses between words are optional) and <out>/makeup.txt (utterances and
minutes per language and speaker). Prompts are taken in a fixed order (language, then name); the
same seed gives the same corpus. English recordings are never read."""

import argparse
import array
import collections
import gzip
import multiprocessing
import os
import random
import re
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # no cache files beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_corpus import NoiseBank, clip16, read_samples, run, write_samples  # noqa: E402

# Language: (espeak-ng voice, package of the recordings, package of the transcript list, the list's
# file, the speaker's directory under /usr/share/asterisk/sounds).
SOURCES = {
    "es": ("es", "asterisk-core-sounds-es-wav", "asterisk-core-sounds-es", "core-sounds-es.txt.gz", "es_MX_f_Allison"),
    "fr": ("fr", "asterisk-core-sounds-fr-wav", "asterisk-core-sounds-fr", "core-sounds-fr.txt.gz", "fr_CA_f_June"),
    "it": ("it", "asterisk-core-sounds-it-wav", "asterisk-core-sounds-it", "core-sounds-it.txt.gz", "it_IT_m_Carlo"),
    "ru": ("ru", "asterisk-core-sounds-ru-wav", "asterisk-core-sounds-ru", "core-sounds-ru.txt.gz",
           "ru_RU_f_IvrvoiceRU"),
}

# espeak-ng's symbols in these languages onto the package phones (packages/PHONES.md) or a model of
# its own ("x."). Longest symbols are tried first. IPA in the comments.
PHONES = {
    # vowels and diphthongs: their own models, for these languages' vowels are not English ones
    # (a pure e or o lies between two English vowels), and taught to the English models they blur
    # them
    "aI": ["x.a", "x.i"], "aU": ["x.a", "x.u"], "eI": ["x.e", "x.i"], "oI": ["x.o", "x.i"],
    "OI": ["x.o", "x.i"], "EU": ["x.e", "x.u"],
    "a#": ["x.schwa"], "E#": ["x.e"], "E2": ["x.e"], "I2": ["x.i"], "I3": ["x.i"],
    "i": ["x.i"], "I": ["x.i"], "e": ["x.e"], "E": ["x.e"], "a": ["x.a"], "A": ["x.a"], "0": ["x.o"],
    "o": ["x.o"], "O": ["x.o"], "u": ["x.u"], "U": ["x.u"], "@": ["x.schwa"], "V": ["x.schwa"],
    "3": ["x.schwa"],
    "A~": ["x.nasal-a"], "O~": ["x.nasal-o"], "E~": ["x.nasal-e"], "W~": ["x.nasal-oe"],  # fr ɑ̃ ɔ̃ ɛ̃ œ̃
    "W": ["x.oe"], "Y": ["x.oe"], "8": ["x.oe"],  # ø, œ (fr), ɵ (ru)
    # consonants
    "p": ["p"], "b": ["b"], "t": ["t"], "d": ["d"], "k": ["k"], "g": ["g"],
    "f": ["f"], "v": ["v"], "s": ["s"], "z": ["z"], "S": ["sh"], "Z": ["zh"], "h": ["hh"],
    "T": ["th"], "D": ["dh"],            # θ, ð (es)
    "B": ["b"], "Q": ["g"],              # β, ɣ: the lenited b and g of Spanish
    "tS": ["ch"], "dZ": ["jh"],
    "m": ["m"], "n": ["n"], "N": ["ng"], "l": ["l"], "L": ["l"], "j": ["y"], "w": ["w"],
    "J^": ["y"], "J": ["n", "y"], "n^": ["n", "y"], "l^": ["l", "y"],  # ʝ, ɲ, ɲ, ʎ
    "x": ["x.velar-fricative"],          # x (es, ru)
    "*": ["x.tap"], "r": ["x.tap"],      # ɾ: the r of Spanish, Italian and Russian
    "R2": ["x.trill"], "R": ["x.trill"],  # r: Spanish rr, Italian and Russian trills
}
# Per language, where a symbol means another sound.
LANGUAGE_PHONES = {
    "fr": {"r": ["x.uvular-r"], "y": ["x.y"]},  # ʁ, y
    "ru": {"y": ["x.yery"]},                    # ɨ
}
# Stress, length, pause, palatalisation and variant ("2": French liaison, say) marks that carry no
# phone; "@-" is the optional schwa espeak-ng puts beside some r's and in French "de", "je".
IGNORED = set("',%=_:;|!\"[]^#-2")
SKIPPED_MARKS = ("@-",)


def phones(espeak, language):
    """The phones of one espeak-ng word; None when a symbol has no entry."""
    table = dict(PHONES)
    table.update(LANGUAGE_PHONES.get(language, {}))
    out, i = [], 0
    while i < len(espeak):
        if espeak.startswith(SKIPPED_MARKS, i):
            i += 2
            continue
        for length in (2, 1):
            symbol = espeak[i:i + length]
            if len(symbol) == length and symbol in table:
                out += table[symbol]
                i += length
                break
        else:
            if espeak[i] not in IGNORED:
                return None
            i += 1
    return out


def prompt_words(espeak, language):
    """The phones of each word of espeak-ng's output for one prompt; None if the prompt is left out."""
    if "(" in espeak:  # a switch to another language's rules
        return None
    words = []
    for word in espeak.split():
        p = phones(word, language)
        if p is None:
            return None
        if p:
            words.append(p)
    return words or None


def read_transcripts(text):
    """(name, words) of each "name: words" line; comments, empty lines and non-speech left out."""
    out = []
    for line in text.splitlines():
        line = line.strip().lstrip("\ufeff")
        if not line or line.startswith(";") or ": " not in line:
            continue
        name, words = line.split(": ", 1)
        words = words.strip()
        if not words or "[" in words or not re.search(r"\w", words):
            continue
        out.append((name.strip(), words))
    return out


def fetch(cache, package):
    """The unpacked tree of a Debian package in the cache, downloaded once."""
    tree = os.path.join(cache, "unpacked", package)
    if os.path.isdir(tree):
        return tree
    debs = os.path.join(cache, "debs")
    os.makedirs(debs, exist_ok=True)
    found = [f for f in os.listdir(debs) if f.startswith(package + "_") and f.endswith(".deb")]
    if not found:
        print("prompts: downloading %s" % package, file=sys.stderr, flush=True)
        subprocess.run(["apt-get", "download", package], cwd=debs, check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE)
        found = [f for f in os.listdir(debs) if f.startswith(package + "_") and f.endswith(".deb")]
        if not found:
            sys.exit("prompts: apt-get gave no %s" % package)
    partial = tree + ".partial"
    run(["dpkg-deb", "-x", os.path.join(debs, sorted(found)[0]), partial])
    os.rename(partial, tree)
    return tree


def espeak_phonemes(job):
    """espeak-ng's phoneme output for one text, its clauses' lines joined."""
    voice, text = job
    result = subprocess.run(["espeak-ng", "-q", "-x", "-v", voice, text], capture_output=True, text=True, check=True)
    return " ".join(result.stdout.split())


_BANK = None


def render(job):
    """One prompt at every rate; the noise buffers are the corpus seed's, made once a process."""
    global _BANK
    source, out, rates, name, corpus_seed, seed = job
    if _BANK is None:
        _BANK = NoiseBank(corpus_seed)
    bank = _BANK
    rng = random.Random(seed)
    lead, tail = rng.uniform(0.2, 0.4), rng.uniform(0.2, 0.4)
    extra = rng.choice(["pink", "white", "brown"]) if rng.random() < 0.5 else None
    snr = rng.uniform(30.0, 50.0)
    with tempfile.TemporaryDirectory() as tmp:
        for rate in rates:
            speech = os.path.join(tmp, "speech.wav")
            run(["sox", "-R", "-D", source, "-r", str(rate), "-c", "1", "-b", "16", speech])
            samples, got = read_samples(speech)
            values = [float(v) for v in samples]
            power = sum(v * v for v in values) / max(1, len(values))
            values = [0.0] * int(lead * got) + values + [0.0] * int(tail * got)
            noise = random.Random(seed + rate)
            values = bank.add(values, "dither", None, power, got, noise)
            if extra is not None:
                values = bank.add(values, extra, snr, power, got, noise)
            write_samples(os.path.join(out, str(rate), name + ".wav"), array.array("h", (clip16(v) for v in values)),
                          got)
    return name, len(samples) / float(got), extra


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--out", required=True)
    p.add_argument("--cache", default=os.path.expanduser("~/.cache/mivra-prompts"))
    p.add_argument("--rates", default="16000,8000")
    p.add_argument("--seed", type=int, default=7)
    p.add_argument("--jobs", type=int, default=3)
    p.add_argument("--language", action="append", choices=sorted(SOURCES), help="repeatable; default all")
    a = p.parse_args()
    cache = os.path.abspath(a.cache)
    rates = [int(r) for r in a.rates.split(",") if r]
    for rate in rates:
        os.makedirs(os.path.join(a.out, str(rate)), exist_ok=True)
    rng = random.Random(a.seed)
    entries, dictionary, jobs = [], [], []
    left_out = collections.Counter()
    for language in a.language or sorted(SOURCES):
        voice, audio_package, list_package, list_file, speaker = SOURCES[language]
        audio = os.path.join(fetch(cache, audio_package), "usr/share/asterisk/sounds", speaker)
        listing = os.path.join(fetch(cache, list_package), "usr/share/doc", list_package, list_file)
        with gzip.open(listing, "rt", encoding="utf-8") as f:
            transcripts = read_transcripts(f.read())
        present = sorted((n, t) for n, t in transcripts if os.path.isfile(os.path.join(audio, n + ".wav")))
        left_out["%s: no recording" % language] += len(transcripts) - len(present)
        with multiprocessing.Pool(max(1, a.jobs)) as pool:
            lines = pool.map(espeak_phonemes, [(voice, t) for _, t in present], chunksize=16)
        for (prompt, text), espeak in zip(present, lines):
            words = prompt_words(espeak, language)
            if words is None:
                left_out["%s: other language or unknown symbol" % language] += 1
                continue
            name = "%s-%s" % (language, prompt.replace("/", "-"))
            tokens = []
            for k, ph in enumerate(words):
                token = "%s:%s:%d" % (language, prompt.replace("/", "-"), k)
                tokens.append(token)
                dictionary.append("%s %s\n" % (token, " ".join(ph)))
            entries.append((name, language, speaker, tokens, text))
            jobs.append((os.path.join(audio, prompt + ".wav"), a.out, rates, name, a.seed, rng.getrandbits(32)))
    durations, floors = {}, {}
    with multiprocessing.Pool(max(1, a.jobs)) as pool:
        for done, (name, seconds, extra) in enumerate(pool.imap(render, jobs, chunksize=4), 1):
            durations[name], floors[name] = seconds, extra
            if done % 50 == 0 or done == len(jobs):
                print("\rprompts: %d/%d" % (done, len(jobs)), end="", file=sys.stderr, flush=True)
    print(file=sys.stderr)
    with open(os.path.join(a.out, "list.txt"), "w", encoding="utf-8") as f:
        for name, language, speaker, tokens, text in entries:
            f.write("%s\t%s\t%s %s: %s\n" % (name, " ".join(tokens), language, speaker, text))
    with open(os.path.join(a.out, "dictionary.txt"), "w", encoding="utf-8") as f:
        f.writelines(dictionary)
    by_speaker = collections.OrderedDict()
    for name, language, speaker, _, _ in entries:
        n, s = by_speaker.get((language, speaker), (0, 0.0))
        by_speaker[(language, speaker)] = (n + 1, s + durations[name])
    total = sum(s for _, s in by_speaker.values())
    makeup = ["human speech make-up: %d utterances, %.1f minutes of speech (pads not counted)" % (len(entries),
                                                                                                total / 60.0)]
    makeup += ["  %s %s: %d utterances, %.1f minutes" % (lang, spk, n, s / 60.0)
               for (lang, spk), (n, s) in by_speaker.items()]
    floor_counts = collections.Counter("dither+" + f if f else "dither" for f in floors.values())
    makeup.append("  by floor: " + ", ".join("%s %d" % kv for kv in sorted(floor_counts.items())))
    makeup.append("  left out: " + (", ".join("%s %d" % kv for kv in sorted(left_out.items()) if kv[1]) or "none"))
    with open(os.path.join(a.out, "makeup.txt"), "w") as f:
        f.write("\n".join(makeup) + "\n")
    print("\n".join(makeup), file=sys.stderr)


if __name__ == "__main__":
    main()
