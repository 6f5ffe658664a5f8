#!/usr/bin/env python3
"""Interrupts a compile while it writes its output:

    interrupt_emit.py SIGNAL COMMAND [ARGS...]

Runs COMMAND, whose last argument is the output path, waits until the
temporary file beside that path exists (the write has begun), sends SIGNAL
(INT, TERM or HUP) and prints the status a shell reports for the command
("status 130": 128 plus the number for a process ended by a signal). A
command that finishes before its temporary file is seen is run again, after the
earlier output is put back, a few times; the helper fails when it never
catches one."""
import glob
import os
import signal
import subprocess
import sys
import time

name, command = sys.argv[1], sys.argv[2:]
number = getattr(signal, "SIG" + name)
output = command[-1]
pattern = os.path.join(os.path.dirname(output) or ".", "." + os.path.basename(output) + ".*.tmp")



def default_actions():
    """The signal's default action in the command, as for a command run on a
    terminal: a test runner may start its tests with SIGINT ignored, which
    the compiler then rightly leaves ignored."""
    signal.signal(number, signal.SIG_DFL)


earlier = open(output, "rb").read() if os.path.exists(output) else None

for attempt in range(5):
    if attempt > 0 and earlier is not None:
        with open(output, "wb") as f:
            f.write(earlier)
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, preexec_fn=default_actions)
    caught = False
    while process.poll() is None:
        if glob.glob(pattern):
            process.send_signal(number)
            caught = True
            break
        time.sleep(0.001)
    status = process.wait()
    if caught:
        print(f"status {128 - status if status < 0 else status}")
        sys.exit(0)
sys.stderr.write("interrupt_emit: the command always finished before its output was begun\n")
sys.exit(1)
