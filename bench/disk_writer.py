#!/usr/bin/env python3
"""Another program busy on the same file system: writes MIB mebibytes to PATH as fast as the
page cache takes them, never syncing, as a game's cache, a browser or another launcher does.
Prints "writing" once its first mebibyte is written, so whoever waits on it starts then and
not on a guess of the clock.

Usage: disk_writer.py PATH MIB
"""

import os
import sys


def main():
    path, mebibytes = sys.argv[1], int(sys.argv[2])
    block = os.urandom(1024 * 1024)
    with open(path, "wb", buffering=0) as out:
        out.write(block)
        print("writing", flush=True)
        for _ in range(mebibytes - 1):
            out.write(block)


if __name__ == "__main__":
    main()
