"""A camera's FTP service for tests: pyftpdlib, one account.

Usage: ftpserver.py [--listen ADDRESS:PORT] ROOT USER PASSWORD [HOSTILE_NAME...]
Listens on 127.0.0.1 at a free port unless told otherwise (a camera's own
loopback address and port 21). Every folder listing also shows the hostile
names as files (as folders when they begin with "d:"), as a broken or
malicious camera might. Prints the listening port on its first line. Ends
when its standard input closes, and at the latest after ten minutes.
"""
import os
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    args = sys.argv[1:]
    address, port = "127.0.0.1", 0
    if args[:1] == ["--listen"]:
        address, port = args[1].rsplit(":", 1)
        port = int(port)
        args = args[2:]
    root, user, password = args[:3]
    hostile = args[3:]

    class HostileFS(AbstractedFS):
        def format_list(self, basedir, listing, ignore_err=True):
            yield from super().format_list(basedir, listing, ignore_err)
            for name in hostile:
                kind = "d" if name.startswith("d:") else "-"
                name = name[2:] if kind == "d" else name
                line = "%srw-r--r--   1 owner    group           5 Dec 17 08:30 %s\r\n" % (kind, name)
                yield line.encode("utf8")

    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, root, perm="elradfmwMT")
    handler = FTPHandler
    handler.authorizer = authorizer
    handler.banner = "camera ftp ready"
    handler.abstracted_fs = HostileFS
    # A refused login is answered after a short pause, not pyftpdlib's 3 s
    # (a brake on password guessing that would only make the tests wait).
    handler.auth_failed_timeout = 0.2
    server = FTPServer((address, port), handler)
    print(server.address[1], flush=True)

    def watch_stdin():
        sys.stdin.read()
        os._exit(0)

    threading.Thread(target=watch_stdin, daemon=True).start()
    threading.Timer(600, lambda: os._exit(0)).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
