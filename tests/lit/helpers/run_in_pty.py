#!/usr/bin/env python3
"""Runs a command with standard output and/or standard error on a pseudo-
terminal (80 columns) and prints what reached the terminal, with each escape
character shown as <ESC> and "\\r\\n" folded to "\\n". The last line printed
is "exit=<status>". Streams not on the terminal are inherited unchanged.

usage: run_in_pty.py (--stdout | --stderr | --both) -- COMMAND [ARGS...]"""
import fcntl
import os
import pty
import struct
import subprocess
import sys
import termios

mode = sys.argv[1]
command = sys.argv[sys.argv.index("--") + 1:]

master, slave = pty.openpty()
fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
# No output post-processing surprises beyond the usual "\n" -> "\r\n".
out = slave if mode in ("--stdout", "--both") else None
err = slave if mode in ("--stderr", "--both") else None
process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=out, stderr=err)
os.close(slave)

captured = b""
while True:
    try:
        chunk = os.read(master, 65536)
    except OSError:  # EIO once the child closed its side
        break
    if not chunk:
        break
    captured += chunk
status = process.wait()
os.close(master)

text = captured.decode("utf-8", "replace").replace("\r\n", "\n").replace("\x1b", "<ESC>")
sys.stdout.write(text)
if text and not text.endswith("\n"):
    sys.stdout.write("\n")
sys.stdout.write(f"exit={status}\n")
