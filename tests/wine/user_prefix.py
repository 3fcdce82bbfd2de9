"""Checks that the Windows suites leave the user's own Wine prefix alone.

The suites run Wine in a prefix of the build's own (build-win/wine-prefix,
see the Makefile); the user's prefix is $WINEPREFIX, or ~/.wine when it is
not set. `make test-win` takes a snapshot of that prefix before the suites
and compares after them:

  user_prefix.py snapshot FILE   writes what the user's prefix is now
  user_prefix.py check FILE      says in one line whether the prefix is as
                                 FILE says, and what changed when it is not

What counts: whether the prefix exists, its top-level files (the registry
files system.reg, user.reg, userdef.reg and the like) with their sizes and
times, and the Wine servers running for it, none of which may have ended.

A change is a warning, with status 0: the suites cannot have made it, for
every Wine program they start runs in the build's prefix or is refused
(the build's wine-in-build-prefix, tests/e2e/harness.py), so another
program of the user's used their prefix meanwhile. Only a check that
cannot be made (no snapshot, bad arguments) fails.
"""

import json
import os
import sys


def UserPrefix():
    return os.environ.get("WINEPREFIX") or os.path.join(
        os.path.expanduser("~"), ".wine")


def ServerFolderName(prefix):
    """The name of the folder where Wine keeps the server of `prefix`, in a
    folder of its own under /tmp: named by the prefix folder's device and
    inode."""
    facts = os.stat(prefix)
    return "server-%x-%x" % (facts.st_dev, facts.st_ino)


def Servers(prefix):
    """The processes working in the prefix's server folder: its server."""
    name = ServerFolderName(prefix)
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            cwd = os.readlink("/proc/%s/cwd" % entry)
        except OSError:
            continue
        if cwd.startswith("/tmp/") and os.path.basename(cwd) == name:
            found.append(int(entry))
    return sorted(found)


def Snapshot():
    prefix = UserPrefix()
    state = {"prefix": prefix, "exists": os.path.isdir(prefix), "files": {},
             "servers": []}
    if state["exists"]:
        for name in sorted(os.listdir(prefix)):
            path = os.path.join(prefix, name)
            if os.path.isfile(path):
                facts = os.stat(path)
                state["files"][name] = [facts.st_size, facts.st_mtime_ns]
        state["servers"] = Servers(prefix)
    return state


def Changes(before, after):
    """What differs between two snapshots of the same prefix, as lines."""
    changes = []
    if before["exists"] != after["exists"]:
        changes.append("the prefix was %s" %
                       ("made" if after["exists"] else "removed"))
    for name in sorted(set(before["files"]) | set(after["files"])):
        if before["files"].get(name) != after["files"].get(name):
            changes.append("%s changed" % name)
    for pid in before["servers"]:
        if pid not in after["servers"]:
            changes.append("its Wine server (pid %d) was ended" % pid)
    return changes


def main(argv):
    if len(argv) != 3 or argv[1] not in ("snapshot", "check"):
        print("usage: user_prefix.py snapshot|check FILE", file=sys.stderr)
        return 2
    if argv[1] == "snapshot":
        with open(argv[2], "w") as f:
            json.dump(Snapshot(), f)
        return 0
    with open(argv[2]) as f:
        before = json.load(f)
    os.environ["WINEPREFIX"] = before["prefix"]
    changes = Changes(before, Snapshot())
    if changes:
        print("Warning: the user's Wine prefix %s changed while the Windows "
              "suites ran, by another program (the suites run Wine in the "
              "build's own prefix alone): %s" %
              (before["prefix"], "; ".join(changes)), file=sys.stderr)
        return 0
    print("The user's Wine prefix %s is as it was" % before["prefix"])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
