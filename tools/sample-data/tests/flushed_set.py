#!/usr/bin/env python3
"""A set the tool says it wrote is on disk. Traced by strace as the system
sees it: when the set takes its name, every file written in it has been
flushed since its last write, and every folder of it since the last name made
or removed in it; the folder holding the set is flushed after that rename,
before "Wrote". Staged in memory (/dev/shm, so copied across file systems)
and built in place.

Argument: the hotel-sample-data program. Exits 77 (skipped) where strace is
missing or cannot trace."""

import os
import re
import shutil
import subprocess
import sys
import tempfile

TRACED = ("write,pwrite64,writev,pwritev,pwritev2,copy_file_range,sendfile,ftruncate,fallocate,"
          "fsync,fdatasync,rename,renameat,renameat2,mkdir,mkdirat,unlink,unlinkat,rmdir,symlink,symlinkat,"
          "link,linkat,open,openat,creat")
CALL = re.compile(r"^\d+\s+(\w+)\((.*)$")
QUOTED = re.compile(r'"((?:[^"\\]|\\.)*)"')
# An argument: a descriptor with its path ("5</a/b>", "AT_FDCWD</a>") or a quoted path.
ARGUMENT = re.compile(r'(?:\w+<([^>]*)>)|"((?:[^"\\]|\\.)*)"')


class Disk:
    """What the trace left unflushed: files written and folders whose names changed since their last flush."""

    def __init__(self):
        self.dirty = set()

    def touch(self, path):
        self.dirty.add(path)

    def name_changed(self, path):
        self.dirty.add(os.path.dirname(path))

    def flushed(self, path):
        self.dirty.discard(path)

    def removed(self, path):
        self.name_changed(path)
        self.dirty = {p for p in self.dirty if p != path and not p.startswith(path + "/")}

    def moved(self, old, new):
        self.name_changed(old)
        self.name_changed(new)
        moved = {p for p in self.dirty if p == old or p.startswith(old + "/")}
        self.dirty = (self.dirty - moved) | {new + p[len(old):] for p in moved}

    def made(self, path):
        self.name_changed(path)
        self.touch(path)


def paths(arguments):
    """The paths the call names, each relative one joined to the descriptor before it."""
    out, folder = [], None
    for descriptor, quoted in ARGUMENT.findall(arguments):
        if descriptor:
            folder = descriptor
            out.append(descriptor)
        else:
            out.append(quoted if quoted.startswith("/") or folder is None else os.path.join(folder, quoted))
    return out


def renamed(call, named):
    """A rename's old and new path."""
    return (named[0] if call == "rename" else named[1]), named[-1]


def replay(call, arguments, disk):
    named = paths(arguments)
    if not named:
        return
    if call in ("fsync", "fdatasync"):
        disk.flushed(named[0])
    elif call in ("write", "pwrite64", "writev", "pwritev", "pwritev2", "ftruncate", "fallocate", "sendfile"):
        disk.touch(named[0])
    elif call == "copy_file_range":
        disk.touch(named[1])
    elif call in ("open", "openat", "creat"):
        if call == "creat" or "O_CREAT" in arguments or "O_TRUNC" in arguments:
            disk.made(named[1] if call == "openat" else named[0])
    elif call in ("mkdir", "mkdirat", "symlink", "symlinkat", "link", "linkat"):
        disk.made(named[-1])
    elif call in ("unlink", "unlinkat", "rmdir"):
        disk.removed(named[-1])
    elif call.startswith("rename"):
        disk.moved(*renamed(call, named))


def check(program, staging):
    folder = tempfile.mkdtemp(prefix="flushed_set_")
    try:
        trace = os.path.join(folder, "trace")
        target = os.path.join(folder, "set")
        run = subprocess.run(["strace", "-f", "-y", "-qq", "-s", "4096", "-e", "trace=" + TRACED, "-o", trace,
                              program, "generate", target, "--hotels", "3", "--rows", "30", "--today", "2024-06-15",
                              "--staging", staging], capture_output=True, text=True)
        if run.returncode != 0 and "ptrace" in run.stderr:
            print("strace cannot trace here: " + run.stderr.strip())
            sys.exit(77)
        if run.returncode != 0:
            return ["the tool failed: " + run.stdout + run.stderr]
        disk, work, problems = Disk(), None, []
        with open(trace) as lines:
            for line in lines:
                match = CALL.match(line)
                if not match:
                    continue
                call, arguments = match.groups()
                if call == "write" and '"Wrote ' in arguments:
                    if folder in disk.dirty:
                        problems.append('the folder holding the set is not flushed after its rename, before "Wrote"')
                    break
                named = paths(arguments)
                if work is None and call.startswith("rename") and named and named[-1] == target:
                    work = renamed(call, named)[0]
                    left = sorted(p[len(work):] or "/" for p in disk.dirty if p == work or p.startswith(work + "/"))
                    if left:
                        problems.append("not flushed when the set took its name: " + ", ".join(left))
                replay(call, arguments, disk)
            else:
                problems.append('no "Wrote" in the trace')
        if work is None:
            problems.append("the set was never renamed to its name")
        return problems
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def main():
    if not shutil.which("strace"):
        print("strace is not installed")
        return 77
    failed = False
    for staging in ("/dev/shm", "none"):
        if staging != "none" and not os.path.isdir(staging):
            continue
        for problem in check(sys.argv[1], staging):
            print("--staging %s: %s" % (staging, problem))
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
