#!/usr/bin/env python3
"""Runs a command with this process's streams and succeeds only when it exits
with the given status: expect_exit.py STATUS COMMAND [ARGS...]"""
import subprocess
import sys

expected = int(sys.argv[1])
status = subprocess.call(sys.argv[2:])
if status != expected:
    sys.stderr.write(f"expect_exit: exit status {status}, expected {expected}\n")
    sys.exit(1)
