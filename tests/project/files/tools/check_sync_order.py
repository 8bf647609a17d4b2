"""Checks a trace of `strace -f -y` for the order a power loss relies on.

Every rename into the project folder (outside the recovery journal) must be
followed by an fsync of the folders on both of its ends before the project
file is renamed into place, before anything in the journal is removed, and
before the process exits. A file written by the traced process is fsynced
before it is renamed.

Usage: check_sync_order.py <trace> <project folder> [<project file name>,
Show.kesmo unless given]; prints what is wrong and exits 1, or exits 0.
"""
import os
import re
import sys

trace_path, project = sys.argv[1], os.path.realpath(sys.argv[2])
name = sys.argv[3] if len(sys.argv) > 3 else "Show.kesmo"
journal = os.path.join(project, "." + name + ".journal")
manifest = os.path.join(project, name)

# <fd>[</path>] as strace -y prints descriptors.
FD = re.compile(r'(-?\d+|AT_FDCWD)(?:<([^>]*)>)?')


def resolve(dirfd_path, name):
    if name.startswith("/"):
        return os.path.normpath(name)
    return os.path.normpath(os.path.join(dirfd_path or os.getcwd(), name))


problems = []
pending_folders = set()   # folders changed by renames and not synced yet
written = {}              # path -> synced?
renames = 0


def need_folders_synced(what):
    if pending_folders:
        problems.append(f"{what} before fsync of {sorted(pending_folders)}")


def calls(trace):
    """The trace's lines as whole calls. With several threads strace splits a
    call into "<unfinished ...>" and "<... name resumed>" lines; the call is
    taken where it ends, which is when a sync has taken effect."""
    started = {}  # pid -> the call's first half
    for line in trace:
        line = line.strip()
        prefix = re.match(r'^\[pid\s+(\d+)\]\s*|^(\d+)\s+', line)
        pid = (prefix.group(1) or prefix.group(2)) if prefix else ""
        line = line[prefix.end():] if prefix else line
        if line.endswith("<unfinished ...>"):
            started[pid] = line[:-len("<unfinished ...>")].rstrip()
            continue
        resumed = re.match(r'<\.\.\. \w+ resumed>\s?(.*)', line)
        if resumed:
            if pid not in started:
                continue
            line = started.pop(pid) + resumed.group(1)
        yield line


with open(trace_path) as trace:
    for line in calls(trace):
        call = re.match(r'(\w+)\((.*)\)\s*=\s*(-?\d+)', line)
        if not call or int(call.group(3)) < 0:
            continue
        name, args = call.group(1), call.group(2)
        strings = re.findall(r'"((?:[^"\\]|\\.)*)"', args)
        fds = [m.group(2) for m in FD.finditer(args) if m.group(2)]
        if name == "openat" and "O_CREAT" in args and strings:
            written[resolve(fds[0] if fds else None, strings[0])] = False
        elif name in ("fsync", "fdatasync") and fds:
            path = os.path.normpath(fds[0])
            if path in written:
                written[path] = True
            pending_folders.discard(path)
        elif name in ("rename", "renameat", "renameat2") and len(strings) == 2:
            dirs = fds if name != "rename" else []
            source = resolve(dirs[0] if dirs else None, strings[0])
            target = resolve(dirs[1] if len(dirs) > 1 else (dirs[0] if dirs else None),
                             strings[1])
            if target == manifest:
                need_folders_synced("the project file moves into place")
            inside = target.startswith(project + "/") and not target.startswith(journal)
            if inside:
                renames += 1
                if source in written and not written[source]:
                    problems.append(f"{source} renamed before fsync")
            if source in written:
                written[target] = written.pop(source)
            pending_folders.add(os.path.dirname(source))
            pending_folders.add(os.path.dirname(target))
        elif name in ("unlink", "unlinkat", "rmdir") and strings:
            path = resolve(fds[0] if fds else None, strings[0])
            if path.startswith(journal):
                need_folders_synced(f"removing {path}")
        elif name == "mkdir" or name == "mkdirat":
            pass

need_folders_synced("the process exits")
if renames == 0:
    problems.append("no rename into the project was traced")
for problem in problems:
    print(problem)
sys.exit(1 if problems else 0)
