#!/usr/bin/env python3
"""Fails when an include between folders runs up the layers; prints each one as path:line: text.

The layers are read from the layer list of docs/architecture.md (the code block under
"## Layers"): one row per rank, the top row highest. A row names its folders first (each name
ends in "/", or is main.cpp, the program's own file); the first other word starts what they
hold. A folder name is under tenderloom/ ("ui/dialogs/", "shell/"), or beside it when no such
folder is there ("pdfkiln/", "roles/"). An include from one folder into another must point to
a lower row; folders of one row never include each other. Every source folder must have a row,
and so must every folder an include points into. Besides the ranks, headless code never
includes a window folder (a ui/ path): only the programs (main.cpp, app/, roles/) and other
window folders do. Inside a folder no files include each other, two of them or more round a loop
(a header and its source file count as one); a module's own parts (MODULE_PARTS) are one with
it.

Usage: layering_check.py <source root>"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
# The folders whose sources are checked; includes into any other place are not the layers'.
ROOTS = ("tenderloom", "pdfkiln", "platform", "xchgio", "costhub", "roles")
# Programs with windows of their own: they may include window folders from headless files.
PROGRAMS = ("tenderloom/main.cpp", "tenderloom/app/", "roles/")
# Headers that are part of the module beside them, which may include them back: shared only by
# that module's sources.
MODULE_PARTS = {
    "tenderloom/excel/excel_importer": "tenderloom/excel/excel_import",
    "tenderloom/import/merge_rules_internal": "tenderloom/import/merge_rules",
}


def read_layers(root):
    """The rows of the layer list, top first: each a list of path prefixes. A row is its
    folder names (each ending in "/", or main.cpp), then a description."""
    path = os.path.join(root, "docs", "architecture.md")
    with open(path, encoding="utf-8") as f:
        text = f.read()
    m = re.search(r"^## Layers\n.*?^```\n(.*?)^```", text, re.S | re.M)
    if not m:
        raise ValueError(f"{path}: no code block under '## Layers'")
    rows = []
    for line in m.group(1).splitlines():
        if not line.strip():
            continue
        names = []
        for word in line.split():
            if not (word.endswith("/") or word == "main.cpp"):
                break  # the description
            names.append(word)
        if not names:
            raise ValueError(f"{path}: a row of the layer list names no folder: {line.strip()}")
        rows.append([resolve(root, n) for n in names])
    return rows


def resolve(root, name):
    if name == "main.cpp":
        return "tenderloom/main.cpp"
    name = name.rstrip("/") + "/"
    inside = "tenderloom/" + name
    if os.path.isdir(os.path.join(root, inside)) or not os.path.isdir(os.path.join(root, name)):
        return inside
    return name


def ranks_of(rows):
    """Prefix -> rank (0 the bottom row)."""
    ranks = {}
    for i, row in enumerate(reversed(rows)):
        for prefix in row:
            ranks[prefix] = i
    return ranks


def folder_of(path, ranks):
    """The longest listed prefix of `path`, or None."""
    best = None
    for prefix in ranks:
        if path == prefix or path.startswith(prefix):
            if best is None or len(prefix) > len(best):
                best = prefix
    return best


def in_window_folder(path):
    return "/ui/" in path or path.startswith("tenderloom/ui/")


def sources(root):
    for top in ROOTS:
        base = os.path.join(root, top)
        for dirpath, dirs, names in os.walk(base):
            dirs.sort()
            for n in sorted(names):
                if n.endswith((".h", ".cpp", ".c")):
                    full = os.path.join(dirpath, n)
                    yield os.path.relpath(full, root).replace(os.sep, "/"), full


def check(root):
    """The failures, each a line of text."""
    ranks = ranks_of(read_layers(root))
    failures = []
    unranked = set()
    within = {}  # (file's unit, included unit) of one folder -> the first such include
    for rel, full in sources(root):
        here = folder_of(rel, ranks)
        if here is None:
            top = os.path.dirname(rel) + "/"
            if top not in unranked:
                unranked.add(top)
                failures.append(f"{rel}: {top} has no row in the layer list of docs/architecture.md")
            continue
        with open(full, encoding="utf-8", errors="replace") as f:
            for no, text in enumerate(f, 1):
                m = INCLUDE.match(text)
                if not m:
                    continue
                target = m.group(1)
                if not target.startswith(tuple(r + "/" for r in ROOTS)):
                    continue
                there = folder_of(target, ranks)
                where = f"{rel}:{no}: {text.strip()}"
                if there is None:
                    failures.append(f"{where}  (its folder has no row in the layer list)")
                    continue
                if (in_window_folder(target) and not in_window_folder(rel)
                        and not rel.startswith(PROGRAMS)):
                    failures.append(f"{where}  (headless code includes a window folder)")
                    continue
                if there == here:
                    a, b = os.path.splitext(rel)[0], os.path.splitext(target)[0]
                    if os.path.dirname(a) == os.path.dirname(b) and a != b:
                        within.setdefault((a, b), where)
                    continue
                if ranks[there] > ranks[here]:
                    failures.append(f"{where}  ({there} stands above {here})")
                elif ranks[there] == ranks[here]:
                    failures.append(f"{where}  ({there} and {here} share a row: neither includes "
                                    "the other)")
    failures.extend(loops_within_folders(within))
    return failures


def loops_within_folders(within):
    """Files of one folder that include each other, two of them or more round a loop (a header
    and its source count as one; a module's own part is one with its module)."""
    edges = {}
    for a, b in within:
        if MODULE_PARTS.get(a) != b and MODULE_PARTS.get(b) != a:
            edges.setdefault(a, set()).add(b)
    failures = []
    for loop in strongly_connected(edges):
        if len(loop) < 2:
            continue
        if len(loop) == 2:
            a, b = sorted(loop)
            failures.append(f"{within[(a, b)]}  ({a} and {b} include each other: what both need "
                            f"goes into a header of its own below them; the other way: "
                            f"{within[(b, a)]})")
            continue
        members = set(loop)
        includes = sorted(w for (a, b), w in within.items() if a in members and b in members)
        failures.append(f"{includes[0]}  ({', '.join(sorted(loop))} include each other round a "
                        f"loop: what one needs of the others goes into a header of its own below "
                        f"them; the includes: {'; '.join(includes)})")
    return failures


def strongly_connected(edges):
    """The strongly connected parts of a graph given as node -> set of nodes (Tarjan's walk,
    without recursion so that a long chain does not reach Python's limit)."""
    index, low, on_stack, stack, parts = {}, {}, set(), [], []
    nodes = sorted(set(edges) | {b for bs in edges.values() for b in bs})
    for start in nodes:
        if start in index:
            continue
        work = [(start, iter(sorted(edges.get(start, ()))))]
        index[start] = low[start] = len(index)
        stack.append(start)
        on_stack.add(start)
        while work:
            node, rest = work[-1]
            advanced = False
            for nxt in rest:
                if nxt not in index:
                    index[nxt] = low[nxt] = len(index)
                    stack.append(nxt)
                    on_stack.add(nxt)
                    work.append((nxt, iter(sorted(edges.get(nxt, ())))))
                    advanced = True
                    break
                if nxt in on_stack:
                    low[node] = min(low[node], index[nxt])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                part = []
                while True:
                    n = stack.pop()
                    on_stack.discard(n)
                    part.append(n)
                    if n == node:
                        break
                parts.append(part)
    return parts


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "."
    if not os.path.isdir(os.path.join(root, "tenderloom")):
        print(f"no tenderloom/ under {root}: nothing to check is a failure")
        return 2
    try:
        failures = check(root)
    except (OSError, ValueError) as e:
        print(e)
        return 2
    for line in failures:
        print(line)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
