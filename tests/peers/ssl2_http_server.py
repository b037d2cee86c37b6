#!/usr/bin/python3
"""An SSL 2.0 web server for the browser's secure-page tests, on the small SSL 2.0 server of
ssl2_server.py (RSA, RC4 and MD5 from Python's libraries).

    ssl2_http_server.py WORKDIR PORT

Makes the root (WORKDIR/root.der) and a certificate for "localhost" as ssl2_server.py does, then
answers each connection's one HTTP request and closes it:
    /            an HTML page with an image, /pic.gif
    /pic.gif     a 1 x 1 GIF
    anything     404
Each request line goes to WORKDIR/requests.txt. The server ends as ssl2_server.py's does.
"""
import os
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ssl2_server import (LIFETIME_SECONDS, Ssl2Keys, loopback_listener, make_certificates, read_record,  # noqa: E402
                         record, server_identity, u16)

PAGE = b"<html><head><title>Secure page</title></head><body><p>Over SSL.</p><img src=\"/pic.gif\"></body></html>"
GIF = bytes.fromhex("47494638396101000100800000000000ffffff21f90401000000002c00000000010001000002024401003b")
# The largest plain block of one record: 32767 bytes less the MAC.
CHUNK = 16384


def reply(path):
    if path == "/":
        return b"200 OK", b"text/html", PAGE
    if path == "/pic.gif":
        return b"200 OK", b"image/gif", GIF
    return b"404 Not Found", b"text/html", b"<p>not here</p>"


def handshake(conn, leaf, key):
    from cryptography.hazmat.primitives.asymmetric import padding
    hello = read_record(conn)
    specs_length, sid_length, challenge_length = (int.from_bytes(hello[i:i + 2], "big") for i in (3, 5, 7))
    challenge = hello[9 + specs_length + sid_length:9 + specs_length + sid_length + challenge_length]
    connection_id = os.urandom(16)
    specs = bytes([0x02, 0x00, 0x80])
    conn.sendall(record(b"\x04\x00\x01" + u16(2) + u16(len(leaf)) + u16(len(specs)) + u16(16) + leaf + specs +
                        connection_id))
    master_key = read_record(conn)
    clear_length, encrypted_length = (int.from_bytes(master_key[i:i + 2], "big") for i in (4, 6))
    clear = master_key[10:10 + clear_length]
    encrypted = master_key[10 + clear_length:10 + clear_length + encrypted_length]
    master = clear + key.decrypt(encrypted, padding.PKCS1v15())
    keys = Ssl2Keys(master, challenge, connection_id, 2, 1)
    if keys.open(read_record(conn)) != b"\x03" + connection_id:
        raise ValueError("bad CLIENT-FINISHED")
    conn.sendall(keys.seal(b"\x05" + challenge) + keys.seal(b"\x06" + os.urandom(16)))
    return keys


def serve(workdir, port):
    leaf, key = server_identity(workdir)
    listener = loopback_listener(port, 4)
    while True:
        conn, _ = listener.accept()
        try:
            keys = handshake(conn, leaf, key)
            request = b""
            while b"\r\n\r\n" not in request:
                request += keys.open(read_record(conn))
            line = request.split(b"\r\n", 1)[0]
            with open(os.path.join(workdir, "requests.txt"), "ab") as f:
                f.write(line + b"\n")
            parts = line.split(b" ")
            status, kind, body = reply(parts[1].decode("latin-1") if len(parts) > 1 else "")
            answer = (b"HTTP/1.0 " + status + b"\r\nContent-Type: " + kind + b"\r\nContent-Length: " +
                      str(len(body)).encode() + b"\r\n\r\n" + body)
            for start in range(0, len(answer), CHUNK):
                conn.sendall(keys.seal(answer[start:start + CHUNK]))
        except (EOFError, ValueError, OSError) as error:
            print("connection ended:", error, flush=True)
        finally:
            conn.close()


def main():
    workdir, port = sys.argv[1], int(sys.argv[2])
    parent = os.getppid()
    log = os.open(os.path.join(workdir, "server.log"), os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o644)
    null = os.open(os.devnull, os.O_RDONLY)
    os.dup2(null, 0)
    os.dup2(log, 1)
    os.dup2(log, 2)
    make_certificates(workdir, "ok")
    threading.Thread(target=serve, args=(workdir, port), daemon=True).start()
    started = time.monotonic()
    while (os.path.isdir(workdir) and os.getppid() == parent and
           time.monotonic() - started < LIFETIME_SECONDS):
        time.sleep(0.2)


if __name__ == "__main__":
    main()
