#!/usr/bin/env python3
"""Lists rings of source units that include each other, across the tree.

A unit is a source file with the header of the same name beside it (foo.cpp + foo.h), or a source
file alone. A header without a source file of its name (declarations shared by several sources, or
header-only code) is no unit of its own: what includes it depends on what it includes. Unit A
depends on unit B when a file of A includes B's header, directly or through such headers. Any
strongly connected group of more than one unit is a ring; the script prints each and exits 1 when
it finds one.

Usage: include_rings.py [repository root]
"""
import os
import re
import sys

SOURCE_DIRS = ["platform", "utilities", "audio", "front-end", "lexicon", "recognizer", "client",
               "nl", "verifier", "java"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def units(root):
    found = {}
    for top in SOURCE_DIRS:
        for dirpath, _, files in os.walk(os.path.join(root, top)):
            for name in files:
                stem, ext = os.path.splitext(name)
                if ext not in (".h", ".cpp", ".c"):
                    continue
                rel = os.path.relpath(os.path.join(dirpath, stem), root)
                found.setdefault(rel, []).append(os.path.join(dirpath, name))
    return found


def includes(path, stem_of_file, found):
    here = os.path.dirname(stem_of_file)
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    for target in INCLUDE.findall(text):
        stem = os.path.splitext(target)[0]
        for candidate in (stem, os.path.normpath(os.path.join(here, stem))):
            if candidate in found:
                yield candidate
                break


def is_unit(paths):
    return any(not p.endswith(".h") for p in paths)


def edges(root, found):
    graph = {u: set() for u, paths in found.items() if is_unit(paths)}
    for unit in graph:
        seen = set()
        pending = [(p, unit) for p in found[unit]]
        while pending:
            path, stem = pending.pop()
            for target in includes(path, stem, found):
                if target in seen:
                    continue
                seen.add(target)
                if target in graph:
                    if target != unit:
                        graph[unit].add(target)
                else:
                    pending.extend((p, target) for p in found[target])
    return graph


def rings(graph):
    # Tarjan's strongly connected components, iteratively: the graph can be deep.
    index, low, on_stack, stack, result = {}, {}, set(), [], []
    counter = 0
    for start in sorted(graph):
        if start in index:
            continue
        work = [(start, iter(sorted(graph[start])))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            advanced = False
            for child in children:
                if child not in index:
                    index[child] = low[child] = counter
                    counter += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(graph[child]))))
                    advanced = True
                    break
                if child in on_stack:
                    low[node] = min(low[node], index[child])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                group = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    group.append(member)
                    if member == node:
                        break
                if len(group) > 1:
                    result.append(sorted(group))
    return result


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
    found = units(root)
    groups = rings(edges(root, found))
    for group in groups:
        print("ring: " + " <-> ".join(group))
    return 1 if groups else 0


if __name__ == "__main__":
    sys.exit(main())
