#!/usr/bin/env python3
"""Fails when an include runs up the layers: prints each offending include as path:line: text.

The layers, bottom up: the lower areas (base, projectfiles, checks, exchange, import), the
application-wide services (shell), the open project without a window (project), the areas that
stand on the project (reports, burn, excel, interchange), and the application's windows (ui:
widgets, dialogs, project_window, main_window). Usage: layering_check.py <source root>"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')

# (what may not be included, where, except where) — each a list of path prefixes.
RULES = [
    ("the services never include the project session or the windows",
     ["tenderloom/project/", "tenderloom/ui/"], ["tenderloom/shell/"], []),
    ("nothing headless includes a window folder",
     ["tenderloom/ui/"], ["tenderloom/"],
     ["tenderloom/ui/", "tenderloom/app/", "tenderloom/main.cpp"]),
    ("the lower areas never include the services or the project session",
     ["tenderloom/shell/", "tenderloom/project/"],
     ["tenderloom/base/", "tenderloom/projectfiles/", "tenderloom/Adapter/", "tenderloom/Serializer/",
      "tenderloom/checks/", "tenderloom/exchange/", "tenderloom/import/"], []),
    ("the project window, the dialogs and the widgets never include the main window",
     ["tenderloom/ui/main_window/"],
     ["tenderloom/ui/project_window/", "tenderloom/ui/dialogs/",
      "tenderloom/ui/widgets/"], []),
]


def sources(root):
    base = os.path.join(root, "tenderloom")
    for dirpath, _, names in os.walk(base):
        for n in sorted(names):
            if n.endswith((".h", ".cpp")):
                full = os.path.join(dirpath, n)
                yield os.path.relpath(full, root).replace(os.sep, "/"), full


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "."
    if not os.path.isdir(os.path.join(root, "tenderloom")):
        print(f"no tenderloom/ under {root}: nothing to check is a failure")
        return 2
    failures = 0
    for rel, full in sources(root):
        with open(full, encoding="utf-8", errors="replace") as f:
            for no, text in enumerate(f, 1):
                m = INCLUDE.match(text)
                if not m:
                    continue
                target = m.group(1)
                for why, banned, where, spared in RULES:
                    if (any(rel.startswith(w) for w in where)
                            and not any(rel.startswith(s) for s in spared)
                            and any(target.startswith(b) for b in banned)):
                        print(f"{rel}:{no}: {text.strip()}  ({why})")
                        failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
