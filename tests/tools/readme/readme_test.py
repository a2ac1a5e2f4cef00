#!/usr/bin/env python3
"""Runs the command lines of README.md as a reader would and checks what they print: the demo on
the bundled recording (the command that ./scripts/build runs) against the README's sample output,
the demo on a recording of the test's own, the grammar-writing steps, the file loopback example
and, with --install, the README's C host built with pkg-config and its Java example, each built
and run against an installed prefix.

  readme_test.py SOURCE_DIR BUILD_DIR WORK_DIR [--install]"""

import os
import re
import shutil
import subprocess
import sys

sys.dont_write_bytecode = True

source, build, work = (os.path.abspath(a) for a in sys.argv[1:4])
install = "--install" in sys.argv[4:]
failures = []


def fail(message):
    failures.append(message)
    print("FAILED: " + message, file=sys.stderr)


def blocks(text):
    """The indented code blocks (four blanks) and fenced blocks of a Markdown text, in order, each
    with the heading it stands under."""
    found, heading, lines, current, fence = [], "", text.split("\n"), None, None
    for line in lines:
        if fence is not None:
            if line.startswith("```"):
                found.append((heading, fence, "\n".join(current)))
                fence, current = None, None
            else:
                current.append(line)
            continue
        if line.startswith("```"):
            fence, current = line[3:].strip(), []
            continue
        if line.startswith("    ") or (current is not None and line.strip() == ""):
            if current is None:
                current = []
            current.append(line[4:])
            continue
        if current is not None:
            found.append((heading, "", "\n".join(current).rstrip("\n")))
            current = None
        if line.startswith("#"):
            heading = line.lstrip("#").strip()
    if current is not None:
        found.append((heading, "", "\n".join(current).rstrip("\n")))
    return found


def commands(block):
    """The command lines of a block, with continuation lines joined."""
    return [c.strip() for c in re.sub(r"\\\n\s*", " ", block).split("\n") if c.strip()]


def localise(command, packages=True):
    """A README command line for this build: build/release is the build directory, and (for
    commands run outside the source tree) the repository's packages/ are the source tree's."""
    command = re.sub(r"(?<![\w/.-])build/release(?![\w-])", build, command)
    return re.sub(r"(?<![\w/.-])packages/", source + "/packages/", command) if packages else command


def run(command, cwd, env=None):
    result = subprocess.run(["bash", "-c", command], cwd=cwd, env=env, capture_output=True, text=True, timeout=240)
    return result.returncode, result.stdout, result.stderr


shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
readme = open(os.path.join(source, "README.md"), encoding="utf-8").read()
found = blocks(readme)

# The README speaks of the system, not of the documents behind it: no numbered design sections.
for pattern in (r"\bPart \d", r"\bpiece-0\d"):
    if re.search(pattern, readme):
        fail("README refers to a design section: " + pattern)

# The quick start: the two commands exactly as .ci/run and the demo use them, early on.
head = "\n".join(readme.split("\n")[:40])
for command in ("./scripts/build", "./scripts/test"):
    if "\n    " + command + "\n" not in head:
        fail("the first 40 lines lack the command " + command)
if "./scripts/test" not in open(os.path.join(source, ".ci/run")).read():
    fail(".ci/run does not run ./scripts/test")

# The sample output: the block between the two commands, as ./scripts/build prints it.
quick = [b for h, _, b in found if h.startswith("Quick start")]
try:
    sample = quick[quick.index("./scripts/build") + 1].split("\n")
except (ValueError, IndexError):
    sample = []
    fail("no sample output after ./scripts/build")
script = open(os.path.join(source, "scripts/build")).read()
demo_line = [c for c in commands(script) if c.startswith("build/release/bin/mivra-recognize")]
echoes = re.findall(r'^echo "(.*)"$', script, re.M)
for echo in echoes:
    if echo not in sample:
        fail("the sample lacks the line scripts/build echoes: " + echo)
if len(demo_line) != 1:
    fail("scripts/build has no single demo command")
else:
    rc, out, err = run(localise(demo_line[0], packages=False), source)
    printed = [line for line in out.split("\n") if line]
    if rc != 0 or not printed:
        fail("the demo of scripts/build: exit %d\n%s" % (rc, err))
    for line in printed:
        if line not in sample:
            fail("the demo printed a line that the README's sample lacks: " + repr(line))
    if not any('answer 1: "six four one"' in line for line in printed):
        fail("the demo did not answer \"six four one\"")

# Recordings of the test's own, from the corpus tool: digits, and one command word.
corpus = os.path.join(work, "corpus")
maker = os.path.join(source, "tools/corpus/make_corpus.py")
rc, _, err = run("python3 '%s' --out '%s/digits' --count 1 --seed 4242 --voices train --rates 16000 --words digits "
                 "--voice espeak:en-us && python3 '%s' --out '%s/commands' --count 4 --seed 77 --voices train "
                 "--rates 16000 --words all --max-words 1 --voice espeak:en-us" % (maker, corpus, maker, corpus), work)
if rc != 0:
    fail("the corpus tool failed: " + err)


def utterance(name, wanted=None):
    for line in open(os.path.join(corpus, name, "list.txt")):
        uid, words = line.split("\t")[:2]
        if wanted is None or words == wanted:
            return os.path.join(corpus, name, "16000", uid + ".wav"), words
    return None, None


own_wav, own_words = utterance("digits")
own = [c for c in commands("\n".join(quick)) if "FILE.wav" in c and "mivra-recognize" in c]
if len(own) != 1:
    fail("the quick start has no single command for a WAV of one's own")
elif own_wav:
    rc, out, err = run(localise(own[0]).replace("FILE.wav", own_wav), work)
    if rc != 0 or 'answer 1: "%s"' % own_words not in out:
        fail("own WAV: exit %d, expected \"%s\":\n%s%s" % (rc, own_words, out, err))
if not [c for c in commands("\n".join(quick)) if c.endswith("--live") and "mivra-recognize" in c]:
    fail("the quick start has no --live command")

# Writing a grammar: the steps as written, in a directory of their own, on a "stop".
steps = [b for h, _, b in found if h == "Writing a grammar"]
stop_wav, _ = utterance("commands", "stop")
if len(steps) != 1:
    fail("no single block under \"Writing a grammar\"")
elif stop_wav:
    script_text = " && ".join(localise(c).replace("FILE.wav", stop_wav) for c in commands(steps[0]))
    rc, out, err = run(script_text, work)
    if rc != 0 or 'answer 1: "stop"' not in out:
        fail("writing a grammar: exit %d\n%s%s" % (rc, out, err))
else:
    fail("the corpus gave no \"stop\"")

# The loopback example.
loop = [b for h, _, b in found if h.startswith("Audio devices") and "VOXIRA_AUDIO_LOOPBACK" in b]
if len(loop) != 1:
    fail("no single loopback example")
else:
    rc, out, err = run(" && ".join(localise(c) for c in commands(loop[0])), work)
    if rc != 0 or 'answer 1: "six four one"' not in out:
        fail("loopback example: exit %d\n%s%s" % (rc, out, err))

# The hosts below are built against an installed prefix.
prefix = os.path.join(work, "prefix")
if install:
    rc, _, err = run("cmake --install '%s' --prefix '%s' > /dev/null" % (build, prefix), work)
    if rc != 0:
        fail("cmake --install: " + err)

# The C host, built as the README says.
hosts = [b for h, lang, b in found if lang == "c"]
if len(hosts) != 1:
    fail("no single C host in the README")
elif install:
    host_dir = os.path.join(work, "host")
    os.makedirs(host_dir)
    open(os.path.join(host_dir, "host.c"), "w").write(hosts[0] + "\n")
    lines = [c for h, _, b in found if h == "From C" for c in commands(b) if c.startswith(("cc ", "./host"))]
    env = dict(os.environ, PKG_CONFIG_PATH=os.path.join(prefix, "lib/pkgconfig"),
               LD_LIBRARY_PATH=os.path.join(prefix, "lib"))
    if len(lines) != 2:
        fail("the C host needs its cc and ./host lines")
    else:
        # Strict flags on top of the README's line.
        build_line = lines[0].replace("cc ", "cc -std=c11 -Wall -Wextra -pedantic -Werror ", 1)
        rc, out, err = run(build_line + " && " + lines[1].replace("PREFIX", prefix), host_dir, env)
        if rc != 0 or "answer: six four one" not in out:
            fail("the README's C host: exit %d\n%s%s" % (rc, out, err))
        elif not re.search(r"^  six +frames +\d+ to +\d+$", out, re.M):
            fail("the README's C host printed no word frames:\n" + out)

# The Java example, built and run as the README says against the installed bridge, where the
# build has one (not in sanitizer builds, whose library the VM cannot load without the sanitizer
# runtime).
javas = [b for h, lang, b in found if lang == "java"]
if len(javas) != 1:
    fail("no single Java example in the README")
elif install and os.path.exists(os.path.join(build, "trovik.jar")) and shutil.which("javac"):
    java_dir = os.path.join(work, "java")
    os.makedirs(java_dir)
    name = re.search(r"public class (\w+)", javas[0]).group(1)
    open(os.path.join(java_dir, name + ".java"), "w").write(javas[0] + "\n")
    lines = [c.replace("PREFIX", prefix) for h, _, b in found if h == "From Java" for c in commands(b)
             if c.startswith(("javac ", "java "))]
    if len(lines) != 2:
        fail("the Java example needs its javac and java lines")
    else:
        rc, out, err = run(" && ".join(lines), java_dir)
        if rc != 0 or not re.search(r"^answer: six four one  confidence (\d|[1-9]\d|100)$", out, re.M):
            fail("the README's Java example: exit %d\n%s%s" % (rc, out, err))

if not failures:
    print("README test: all checks passed")
sys.exit(1 if failures else 0)
