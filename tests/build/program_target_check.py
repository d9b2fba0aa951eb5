#!/usr/bin/env python3
"""Checks that the program target (tl_program, what `make run` builds) builds everything the full
build writes into the binary folder: the programs, every library loaded at run time and every
file of the shipped program folder (bin/data). Anything only the full build makes would be
missing for a user who followed the README.

Usage: program_target_check.py <build folder>. Reads the build's ninja graph; builds nothing.
"""
import os
import shlex
import subprocess
import sys

# What a user's program folder and binary folder must hold, named here, not taken from the build:
# the program, the rule editor, the libraries the program opens at run time and the workbook
# reader it starts.
REQUIRED_BINARIES = ["tenderloom", "Roles", "Pdfkiln.dll", "CostHubPlugIn.dll", "XchgIO.Dll",
                     "Crypt.dll", "Edfkiln.dll", "tl_workbook_reader"]


def commands(build, target):
    run = subprocess.run(["ninja", "-C", build, "-t", "commands", target],
                         capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit(f"ninja cannot list the commands of {target}: {run.stderr.strip() or run.stdout.strip()}")
    return {line for line in run.stdout.splitlines() if line.strip()}


def bin_outputs(build, line):
    """What a command writes into the binary folder: a linked file (-o bin/...) or, for a
    generator step, the fact that it writes there at all."""
    bin_dir = os.path.join(build, "bin")
    words = shlex.split(line, posix=True)
    if "-c" in words:
        return []  # a compile writes an object file, whatever paths its definitions name
    if "-o" in words:
        out = words[words.index("-o") + 1]
        full = os.path.normpath(out if os.path.isabs(out) else os.path.join(build, out))
        if os.path.dirname(full) == bin_dir and not os.path.basename(full).endswith("_tests"):
            return [os.path.basename(full)]
        return []
    if any(w == bin_dir or w.startswith(bin_dir + "/") for w in words):
        return [line]
    return []


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: program_target_check.py <build folder>")
    build = os.path.abspath(sys.argv[1])
    if not os.path.isfile(os.path.join(build, "build.ninja")):
        sys.exit(f"{build} is not a Ninja build folder: the check reads the ninja graph "
                 "(configure with -G Ninja, as the Makefile does)")
    everything = commands(build, "all")
    program = commands(build, "tl_program")

    failures = []
    made_by_program = set()
    for line in program:
        made_by_program.update(bin_outputs(build, line))
    for name in REQUIRED_BINARIES:
        if name not in made_by_program:
            failures.append(f"the program target does not build bin/{name}")
    for line in sorted(everything - program):
        for out in bin_outputs(build, line):
            failures.append("only the full build writes into the binary folder: " + out)
    if failures:
        print("\n".join(failures))
        sys.exit(1)
    print(f"tl_program builds all {len(made_by_program)} outputs of the binary folder")


if __name__ == "__main__":
    main()
