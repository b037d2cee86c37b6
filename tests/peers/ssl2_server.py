#!/usr/bin/python3
"""A real SSL 2.0 server for the client's end-to-end tests, on another implementation.

    ssl2_server.py WORKDIR PORT MODE

Makes a root and a server certificate in WORKDIR (root.der, the root to trust), then serves
SSL 2.0 on 127.0.0.1:PORT as an echo server. Every byte a client sends is appended, as hex,
to WORKDIR/received.txt, one line per connection. MODE:
    ok          certificate for "localhost", valid now, signed by the root
    wrong-name  certificate for "elsewhere.example"
    expired     certificate that ran out yesterday
    untrusted   certificate signed by a root that is not written out
    tamper      as ok, but one bit of every echoed record is flipped on the way out
    tls         a present-day TLS server (Python's own TLS) with the ok certificate, in place of
                the SSL 2.0 one
    resume      as ok, on a small SSL 2.0 server of this file (RSA, RC4 and MD5 from Python's
                libraries) that keeps sessions and resumes them; it writes "new" or "resumed"
                for each handshake to WORKDIR/sessions.txt
The server ends when WORKDIR is removed, when the process that started it is gone, or after
two minutes. Its output goes to WORKDIR/server.log, so it holds none of its starter's streams.
"""
import datetime
import os
import socket
import sys
import threading
import time

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import rsa
from cryptography.x509.oid import NameOID

LIFETIME_SECONDS = 120


def name(common_name):
    return x509.Name([x509.NameAttribute(NameOID.ORGANIZATION_NAME, "Loopback Tests"),
                      x509.NameAttribute(NameOID.COMMON_NAME, common_name)])


def certificate(subject, key, issuer, issuer_key, ca, not_before, not_after):
    builder = (x509.CertificateBuilder().subject_name(name(subject)).issuer_name(name(issuer))
               .public_key(key.public_key()).serial_number(x509.random_serial_number())
               .not_valid_before(not_before).not_valid_after(not_after)
               .add_extension(x509.BasicConstraints(ca=ca, path_length=None), critical=True))
    return builder.sign(issuer_key, hashes.SHA256())


def make_certificates(workdir, mode):
    now = datetime.datetime.utcnow()
    day = datetime.timedelta(days=1)
    root_key = rsa.generate_private_key(65537, 1024)
    root = certificate("Loopback Root", root_key, "Loopback Root", root_key, True, now - 30 * day, now + 30 * day)
    issuer, issuer_key = "Loopback Root", root_key
    if mode == "untrusted":
        issuer_key = rsa.generate_private_key(65537, 1024)
        issuer = "Stranger Root"
    subject = "elsewhere.example" if mode == "wrong-name" else "localhost"
    not_before, not_after = now - day, now + 10 * day
    if mode == "expired":
        not_before, not_after = now - 10 * day, now - day
    # Present-day TLS refuses keys below 2048 bits.
    key = rsa.generate_private_key(65537, 2048 if mode == "tls" else 1024)
    leaf = certificate(subject, key, issuer, issuer_key, False, not_before, not_after)
    with open(os.path.join(workdir, "server.pem"), "wb") as f:
        f.write(leaf.public_bytes(serialization.Encoding.PEM))
    with open(os.path.join(workdir, "server.key"), "wb") as f:
        f.write(key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.TraditionalOpenSSL,
                                  serialization.NoEncryption()))
    # Written last: its presence tells the test that the server is about to listen.
    with open(os.path.join(workdir, "root.der.tmp"), "wb") as f:
        f.write(root.public_bytes(serialization.Encoding.DER))
    os.replace(os.path.join(workdir, "root.der.tmp"), os.path.join(workdir, "root.der"))


class RecordingConnection:
    """The accepted socket, recording what the client sends and optionally spoiling replies."""

    def __init__(self, conn, log_path, tamper):
        self._conn = conn
        self._log_path = log_path
        self._tamper = tamper
        self._sends = 0
        with open(self._log_path, "a") as f:
            f.write("\n")

    def recv(self, *args, **kwargs):
        data = self._conn.recv(*args, **kwargs)
        with open(self._log_path, "a") as f:
            f.write(data.hex())
        return data

    def _spoil(self, data):
        self._sends += 1
        # SERVER-HELLO, SERVER-VERIFY and SERVER-FINISHED go first; then the echoes.
        if self._tamper and self._sends > 3 and data:
            data = data[:-1] + bytes([data[-1] ^ 0x01])
        return data

    def send(self, data, *args, **kwargs):
        return self._conn.send(self._spoil(data), *args, **kwargs)

    def sendall(self, data, *args, **kwargs):
        return self._conn.sendall(self._spoil(data), *args, **kwargs)

    def __getattr__(self, attribute):
        return getattr(self._conn, attribute)


def main():
    workdir, port, mode = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    parent = os.getppid()
    log = os.open(os.path.join(workdir, "server.log"), os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o644)
    null = os.open(os.devnull, os.O_RDONLY)
    os.dup2(null, 0)
    os.dup2(log, 1)
    os.dup2(log, 2)
    make_certificates(workdir, mode)
    log_path = os.path.join(workdir, "received.txt")

    if mode == "tls":
        threading.Thread(target=serve_tls, args=(workdir, port), daemon=True).start()
    elif mode == "resume":
        threading.Thread(target=serve_resuming, args=(workdir, port, log_path), daemon=True).start()
    else:
        plain_accept = socket.socket.accept

        def accept(self):
            conn, addr = plain_accept(self)
            return RecordingConnection(conn, log_path, mode == "tamper"), addr

        # The server's automaton accepts by itself; this is where its connections can be watched.
        socket.socket.accept = accept
        serve_ssl2(workdir, port)
    started = time.monotonic()
    while (os.path.isdir(workdir) and os.getppid() == parent and
           time.monotonic() - started < LIFETIME_SECONDS):
        time.sleep(0.2)


def loopback_listener(port, backlog):
    """A socket listening on 127.0.0.1:port."""
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", port))
    listener.listen(backlog)
    return listener


def server_identity(workdir):
    """The server's certificate (DER) and private key, as make_certificates wrote them."""
    with open(os.path.join(workdir, "server.pem"), "rb") as f:
        leaf = x509.load_pem_x509_certificate(f.read()).public_bytes(serialization.Encoding.DER)
    with open(os.path.join(workdir, "server.key"), "rb") as f:
        key = serialization.load_pem_private_key(f.read(), password=None)
    return leaf, key


def serve_tls(workdir, port):
    import ssl
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(workdir, "server.pem"), os.path.join(workdir, "server.key"))
    listener = loopback_listener(port, 1)
    while True:
        conn, _ = listener.accept()
        try:
            with context.wrap_socket(conn, server_side=True) as secure:
                secure.recv(1024)
        except (ssl.SSLError, OSError) as error:
            print("handshake refused:", error, flush=True)
        finally:
            conn.close()


def read_record(conn):
    header = b""
    while len(header) < 2:
        chunk = conn.recv(2 - len(header))
        if not chunk:
            raise EOFError
        header += chunk
    if not header[0] & 0x80:
        raise ValueError("three-byte header")
    length = (header[0] & 0x7F) << 8 | header[1]
    body = b""
    while len(body) < length:
        chunk = conn.recv(length - len(body))
        if not chunk:
            raise EOFError
        body += chunk
    return body


def record(body):
    return bytes([0x80 | len(body) >> 8, len(body) & 0xFF]) + body


def u16(value):
    return value.to_bytes(2, "big")


class Ssl2Keys:
    def __init__(self, master, challenge, connection_id, client_sequence, server_sequence):
        import hashlib
        from cryptography.hazmat.primitives.ciphers import Cipher
        try:
            from cryptography.hazmat.decrepit.ciphers.algorithms import ARC4
        except ImportError:
            from cryptography.hazmat.primitives.ciphers.algorithms import ARC4
        self._md5 = lambda data: hashlib.md5(data).digest()
        self.write_key = self._md5(master + b"0" + challenge + connection_id)
        self.read_key = self._md5(master + b"1" + challenge + connection_id)
        self._write = Cipher(ARC4(self.write_key), mode=None).encryptor()
        self._read = Cipher(ARC4(self.read_key), mode=None).decryptor()
        self.client_sequence = client_sequence
        self.server_sequence = server_sequence

    def seal(self, data):
        mac = self._md5(self.write_key + data + self.server_sequence.to_bytes(4, "big"))
        self.server_sequence += 1
        return record(self._write.update(mac + data))

    def open(self, body):
        plain = self._read.update(body)
        mac, data = plain[:16], plain[16:]
        expected = self._md5(self.read_key + data + self.client_sequence.to_bytes(4, "big"))
        self.client_sequence += 1
        if mac != expected:
            raise ValueError("bad MAC")
        return data


def serve_resuming(workdir, port, log_path):
    from cryptography.hazmat.primitives.asymmetric import padding
    leaf, key = server_identity(workdir)
    sessions = {}
    listener = loopback_listener(port, 1)
    while True:
        conn, _ = listener.accept()
        conn = RecordingConnection(conn, log_path, False)
        try:
            hello = read_record(conn)
            specs_length, sid_length, challenge_length = (int.from_bytes(hello[i:i + 2], "big") for i in (3, 5, 7))
            offered = hello[9 + specs_length:9 + specs_length + sid_length]
            challenge = hello[9 + specs_length + sid_length:9 + specs_length + sid_length + challenge_length]
            connection_id = os.urandom(16)
            if offered in sessions:
                session_id, master = offered, sessions[offered]
                conn.sendall(record(b"\x04\x01\x00" + u16(2) + u16(0) + u16(0) + u16(16) + connection_id))
                client_sequence = 1
                kind = "resumed"
            else:
                specs = bytes([0x02, 0x00, 0x80])
                conn.sendall(record(b"\x04\x00\x01" + u16(2) + u16(len(leaf)) + u16(len(specs)) + u16(16) +
                                    leaf + specs + connection_id))
                master_key = read_record(conn)
                clear_length, encrypted_length = (int.from_bytes(master_key[i:i + 2], "big") for i in (4, 6))
                clear = master_key[10:10 + clear_length]
                encrypted = master_key[10 + clear_length:10 + clear_length + encrypted_length]
                master = clear + key.decrypt(encrypted, padding.PKCS1v15())
                session_id = os.urandom(16)
                client_sequence = 2
                kind = "new"
            keys = Ssl2Keys(master, challenge, connection_id, client_sequence, 1)
            if keys.open(read_record(conn)) != b"\x03" + connection_id:
                raise ValueError("bad CLIENT-FINISHED")
            conn.sendall(keys.seal(b"\x05" + challenge) + keys.seal(b"\x06" + session_id))
            sessions[session_id] = master
            with open(os.path.join(workdir, "sessions.txt"), "a") as f:
                f.write(kind + "\n")
            while True:
                conn.sendall(keys.seal(keys.open(read_record(conn))))
        except (EOFError, ValueError, OSError) as error:
            print("connection ended:", error, flush=True)
        finally:
            conn.close()


def serve_ssl2(workdir, port):
    from scapy.layers.tls.automaton_srv import TLSServerAutomaton

    server = TLSServerAutomaton(server="127.0.0.1", sport=port, mycert=os.path.join(workdir, "server.pem"),
                                mykey=os.path.join(workdir, "server.key"), is_echo_server=True,
                                max_client_idle_time=10, verbose=False)
    threading.Thread(target=server.run, daemon=True).start()


if __name__ == "__main__":
    main()
