"""A camera's FTP service for tests: pyftpdlib on 127.0.0.1, one account.

Usage: ftpserver.py ROOT USER PASSWORD [HOSTILE_NAME...]
Every folder listing also shows the hostile names as files (as folders when
they begin with "d:"), as a broken or malicious camera might. Prints the listening port on its first line. Ends when its standard input
closes, and at the latest after ten minutes.
"""
import os
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    root, user, password = sys.argv[1:4]
    hostile = sys.argv[4:]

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
    server = FTPServer(("127.0.0.1", 0), handler)
    print(server.address[1], flush=True)

    def watch_stdin():
        sys.stdin.read()
        os._exit(0)

    threading.Thread(target=watch_stdin, daemon=True).start()
    threading.Timer(600, lambda: os._exit(0)).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
