#!/usr/bin/env python3
"""Sends SIZE bytes of Telnet data to the one caller on 127.0.0.1:PORT, then hangs up.

The data are pseudo-random bytes of every value; each 0xFF goes out doubled, as Telnet wants.
Prints the SHA-256 of the plain data (what the caller's terminal must show) on standard output,
then 'sent' once the last byte is out.
"""
import hashlib
import random
import socket
import sys

port, size = int(sys.argv[1]), int(sys.argv[2])
data = random.Random(9).randbytes(size)
print(hashlib.sha256(data).hexdigest(), flush=True)
server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", port))
server.listen(1)
connection, _ = server.accept()
connection.sendall(data.replace(b"\xff", b"\xff\xff"))
connection.shutdown(socket.SHUT_WR)
# Whatever the caller still says is read and dropped until it hangs up too.
while connection.recv(65536):
    pass
connection.close()
print("sent", flush=True)
