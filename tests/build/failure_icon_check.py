#!/usr/bin/env python3
"""Fails when a message box that says something failed or was refused carries the information
icon; prints each one as path:line: call.

A message box is a call of ShowInfo(io, text[, caption]) (the information box by definition) or
of Inform(text[, caption[, kind]]) on a user interface. Such a call says a failure when its
texts hold one of the failure words below: its string literals, and the literals of the
constants (kName) it names. It must give the warning or error icon: MsgKind::Warning or
MsgKind::Error among its arguments (a choice between the information icon for a success and
the warning icon for a failure passes). Callbacks that take no icon (an importer's
Ui.Inform(text, caption), the cost library's ShowMessage) leave the icon to the window that
answers them, and are not looked at; neither are declarations and definitions of Inform.

Usage: failure_icon_check.py <source root>"""
import os
import re
import sys

ROOTS = ("tenderloom",)
FAILURE = re.compile(
    "失败|不能|无法|错误|未能|不存在|出错|没有找到|未找到|缺少|损坏|不可用|未生成|未导入|未打印|超时")
CALL = re.compile(r"\b(ShowInfo|Inform)\s*\(")
CONSTANT = re.compile(r'\b(k[A-Z]\w*)\s*(?:\[\])?\s*=\s*((?:"(?:[^"\\]|\\.)*"\s*)+);')
LITERAL = re.compile(r'"((?:[^"\\]|\\.)*)"')
NAME = re.compile(r"\bk[A-Z]\w*\b")


def sources(root):
    for top in ROOTS:
        for folder, _, files in os.walk(os.path.join(root, top)):
            for name in sorted(files):
                if name.endswith((".cpp", ".h")):
                    yield os.path.join(folder, name)


def call_text(text, start):
    """The call's argument text from the opening parenthesis at `start`, strings skipped."""
    depth, i = 1, start
    while i < len(text) and depth:
        c = text[i]
        if c == '"':
            i += 1
            while i < len(text) and text[i] != '"':
                i += 2 if text[i] == "\\" else 1
        elif c == "(":
            depth += 1
        elif c == ")":
            depth -= 1
        i += 1
    return text[start:i - 1]


def main(root):
    texts = {path: open(path, encoding="utf-8", errors="replace").read() for path in sources(root)}
    constants = {}
    for text in texts.values():
        for m in CONSTANT.finditer(text):
            constants[m.group(1)] = "".join(LITERAL.findall(m.group(2)))
    bad = []
    for path, text in texts.items():
        if not path.endswith(".cpp"):
            continue
        for m in CALL.finditer(text):
            before = text[max(0, m.start() - 4):m.start()]
            if before.endswith("Ui.") or before.endswith("::"):
                continue
            args = call_text(text, m.end())
            if "std::string&" in args or "QString&" in args:
                continue  # a declaration or definition
            if "MsgKind::Warning" in args or "MsgKind::Error" in args:
                continue
            said = "".join(LITERAL.findall(args))
            said += "".join(constants.get(n, "") for n in NAME.findall(args))
            if FAILURE.search(said):
                line = text.count("\n", 0, m.start()) + 1
                bad.append(f"{os.path.relpath(path, root)}:{line}: "
                           f"{' '.join((m.group(0) + args + ')').split())[:160]}")
    for b in bad:
        print(b)
    if bad:
        print(f"{len(bad)} failure message(s) under the information icon: give them "
              "MsgKind::Warning (or MsgKind::Error)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "."))
