#!/usr/bin/env python3
"""Runs a command with a directory read-only, and exits with its status:

    read_only.py DIR COMMAND [ARGS...]
    read_only.py --probe        (exit 0 when a directory can be made read-only)

Where the system allows a private mount namespace (unshare, also for root,
whom permissions do not stop), DIR is bind-mounted read-only over itself for
the command alone: writes fail with "Read-only file system". Otherwise, for a
user other than root, DIR loses its write permission for the command's run:
writes fail with "Permission denied"."""
import os
import shutil
import subprocess
import sys
import tempfile

MOUNT = 'mount --bind "$0" "$0" && mount -o remount,bind,ro "$0" && exec "$@"'


def namespace_works():
    if shutil.which("unshare") is None:
        return False
    with tempfile.TemporaryDirectory() as scratch:
        probe = ["unshare", "-r", "-m", "sh", "-c", MOUNT, scratch, "sh", "-c", "! touch \"$0/x\"", scratch]
        return subprocess.call(probe, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL) == 0


if sys.argv[1] == "--probe":
    sys.exit(0 if namespace_works() or os.geteuid() != 0 else 1)

directory, command = sys.argv[1], sys.argv[2:]
if namespace_works():
    sys.exit(subprocess.call(["unshare", "-r", "-m", "sh", "-c", MOUNT, directory, *command]))
if os.geteuid() == 0:
    sys.exit("read_only: no way to make a directory read-only for root here")
mode = os.stat(directory).st_mode
os.chmod(directory, mode & ~0o222)
try:
    status = subprocess.call(command)
finally:
    os.chmod(directory, mode)
sys.exit(status)
