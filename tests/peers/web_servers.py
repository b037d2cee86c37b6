#!/usr/bin/python3
"""Debian's nginx and tinyproxy on loopback for the browser's fetching tests.

    web_servers.py WORKDIR HTTP_PORT PROXY_PORT

nginx serves two virtual hosts on 127.0.0.1:HTTP_PORT: "localhost" (WORKDIR/first) and
"127.0.0.1" (WORKDIR/second), each with a page.html naming its site. The first host also has:
    /moved       a relative 302 to /page.html
    /secret/     Basic authorization for Aladdin / "open sesame"
and sends its pages as "text/html; charset=utf-8" with about 2 KB of headers. tinyproxy listens
on 127.0.0.1:PROXY_PORT. Logs are WORKDIR/access.log and WORKDIR/proxy.log; WORKDIR/ready
appears once both listen. Both end when WORKDIR is removed, when the starter is gone, or after
two minutes.
"""
import os
import signal
import socket
import subprocess
import sys
import time

LIFETIME_SECONDS = 120
PADDING = "p" * 1900


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def nginx_config(work, port):
    user = "user root;\n" if os.geteuid() == 0 else ""
    temp = "".join("%s_temp_path %s/tmp/%s;\n" % (kind, work, kind)
                   for kind in ("client_body", "proxy", "fastcgi", "uwsgi", "scgi"))
    return f"""{user}daemon off;
worker_processes 1;
pid {work}/nginx.pid;
error_log {work}/error.log;
events {{ worker_connections 64; }}
http {{
    access_log {work}/access.log;
    {temp}
    types {{ text/html html; image/gif gif; }}
    default_type application/octet-stream;
    absolute_redirect off;
    server {{
        listen 127.0.0.1:{port};
        server_name localhost;
        root {work}/first;
        charset utf-8;
        add_header X-Padding "{PADDING}";
        location = /moved {{ return 302 /page.html; }}
        location /secret/ {{
            auth_basic "Loopback";
            auth_basic_user_file {work}/htpasswd;
        }}
    }}
    server {{
        listen 127.0.0.1:{port};
        server_name 127.0.0.1;
        root {work}/second;
    }}
}}
"""


def proxy_config(work, port):
    return f"""Port {port}
Listen 127.0.0.1
Timeout 60
LogFile "{work}/proxy.log"
LogLevel Info
PidFile "{work}/tinyproxy.pid"
MaxClients 16
Allow 127.0.0.1
DisableViaHeader Yes
"""


def listening(port):
    with socket.socket() as s:
        return s.connect_ex(("127.0.0.1", port)) == 0


def main():
    work, http_port, proxy_port = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    parent = os.getppid()
    log = os.open(os.path.join(work, "servers.log"), os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o644)
    null = os.open(os.devnull, os.O_RDONLY)
    os.dup2(null, 0)
    os.dup2(log, 1)
    os.dup2(log, 2)
    os.makedirs(os.path.join(work, "tmp"), exist_ok=True)
    write(os.path.join(work, "first", "page.html"), "<title>First site</title><p>first-site-page</p>")
    write(os.path.join(work, "second", "page.html"), "<title>Second site</title><p>second-site-page</p>")
    write(os.path.join(work, "first", "secret", "index.html"), "<p>secret-page</p>")
    write(os.path.join(work, "htpasswd"), "Aladdin:{PLAIN}open sesame\n")
    write(os.path.join(work, "nginx.conf"), nginx_config(work, http_port))
    write(os.path.join(work, "tinyproxy.conf"), proxy_config(work, proxy_port))
    servers = [subprocess.Popen(["/usr/sbin/nginx", "-c", os.path.join(work, "nginx.conf"), "-p", work]),
               subprocess.Popen(["/usr/bin/tinyproxy", "-d", "-c", os.path.join(work, "tinyproxy.conf")])]
    started = time.monotonic()
    ready = False
    try:
        while (os.path.isdir(work) and os.getppid() == parent and
               time.monotonic() - started < LIFETIME_SECONDS):
            if not ready and listening(http_port) and listening(proxy_port):
                write(os.path.join(work, "ready"), "")
                ready = True
            if any(server.poll() is not None for server in servers):
                break
            time.sleep(0.2)
    finally:
        for server in servers:
            if server.poll() is None:
                server.send_signal(signal.SIGTERM)
        for server in servers:
            try:
                server.wait(5)
            except subprocess.TimeoutExpired:
                server.kill()


if __name__ == "__main__":
    main()
