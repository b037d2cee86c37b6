#!/usr/bin/env python3
"""Reads a compound file with olefile and writes what a test checks into an answer file:
the root's class id on the first line, then the "Contents" stream in hexadecimal."""
import os
import sys

import olefile


def main():
    source, answer = sys.argv[1], sys.argv[2]
    with olefile.OleFileIO(source) as ole:
        clsid = ole.root.clsid
        contents = ole.openstream("Contents").read() if ole.exists("Contents") else b""
    with open(answer + ".part", "w") as out:
        out.write(clsid + "\n" + contents.hex() + "\n")
    os.replace(answer + ".part", answer)


if __name__ == "__main__":
    main()
