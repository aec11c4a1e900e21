#!/usr/bin/python3
"""A bare RTSP client for control runs: DESCRIBE, SETUP and PLAY (answering a
Basic or Digest challenge), then it only listens. It sends no keep-alive, no
receiver report and no TEARDOWN, so a server that expires idle sessions cuts
it off before the end of its stream.

Usage: rtspbare.py --port N [--transport tcp|udp] [--user U --password P]
                   [--seconds S]
Prints "PLAYING", then at the end "PACKETS <rtp packets>", "LAST <seconds from
PLAY to the last RTP packet>" and "END closed|silent|time".
"""
import argparse
import base64
import hashlib
import re
import select
import socket
import sys
import time


def md5(text):
    return hashlib.md5(text.encode()).hexdigest()


class Client:
    def __init__(self, port, user, password):
        self.url = "rtsp://127.0.0.1:%d/live" % port
        self.conn = socket.create_connection(("127.0.0.1", port), timeout=5)
        self.cseq = 0
        self.user, self.password = user, password
        self.auth = None  # (scheme, realm, nonce)

    def authorization(self, method, uri):
        if not self.auth:
            return ""
        scheme, realm, nonce = self.auth
        if scheme == "basic":
            token = base64.b64encode(("%s:%s" % (self.user, self.password)).encode()).decode()
            return "Authorization: Basic %s\r\n" % token
        ha1 = md5("%s:%s:%s" % (self.user, realm, self.password))
        ha2 = md5("%s:%s" % (method, uri))
        return ('Authorization: Digest username="%s", realm="%s", nonce="%s", uri="%s", '
                'response="%s"\r\n' % (self.user, realm, nonce, uri,
                                       md5("%s:%s:%s" % (ha1, nonce, ha2))))

    def read_reply(self):
        data = b""
        while b"\r\n\r\n" not in data:
            chunk = self.conn.recv(1)
            if not chunk:
                raise ConnectionError("closed")
            data += chunk
        head = data.decode("latin-1")
        m = re.search(r"(?im)^content-length:\s*(\d+)", head)
        body = b""
        if m:
            while len(body) < int(m.group(1)):
                body += self.conn.recv(int(m.group(1)) - len(body))
        return head, body.decode("latin-1")

    def request(self, method, uri, headers=""):
        for _ in range(2):
            self.cseq += 1
            text = "%s %s RTSP/1.0\r\nCSeq: %d\r\n%s%s\r\n" % (
                method, uri, self.cseq, self.authorization(method, uri), headers)
            self.conn.sendall(text.encode())
            head, body = self.read_reply()
            code = int(head.split(" ", 2)[1])
            if code != 401 or self.auth:
                return code, head, body
            challenge = re.search(r"(?im)^www-authenticate:\s*(\w+)(.*)$", head)
            scheme = challenge.group(1).lower()
            realm = re.search(r'realm="([^"]*)"', challenge.group(2))
            nonce = re.search(r'nonce="([^"]*)"', challenge.group(2))
            self.auth = (scheme, realm.group(1) if realm else "", nonce.group(1) if nonce else "")
        return code, head, body


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, required=True)
    ap.add_argument("--transport", choices=["tcp", "udp"], default="tcp")
    ap.add_argument("--user", default="")
    ap.add_argument("--password", default="")
    ap.add_argument("--seconds", type=float, default=30)
    a = ap.parse_args()

    c = Client(a.port, a.user, a.password)
    code, head, body = c.request("DESCRIBE", c.url, "Accept: application/sdp\r\n")
    if code != 200:
        print("DESCRIBE %d" % code, flush=True)
        return 1
    control = re.search(r"(?m)^m=video.*?^a=control:(\S+)", body, re.S)
    setup_url = control.group(1) if control else c.url
    if not setup_url.startswith("rtsp"):
        setup_url = c.url.rstrip("/") + "/" + setup_url
    rtp = None
    if a.transport == "tcp":
        transport = "RTP/AVP/TCP;unicast;interleaved=0-1"
    else:
        rtp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        rtcp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        rtp.bind(("127.0.0.1", 0))
        rtcp.bind(("127.0.0.1", rtp.getsockname()[1] + 1))
        transport = "RTP/AVP;unicast;client_port=%d-%d" % (rtp.getsockname()[1],
                                                           rtp.getsockname()[1] + 1)
    code, head, _ = c.request("SETUP", setup_url, "Transport: %s\r\n" % transport)
    session = re.search(r"(?im)^session:\s*([^;\s]+)", head)
    if code != 200 or not session:
        print("SETUP %d" % code, flush=True)
        return 1
    code, _, _ = c.request("PLAY", c.url, "Session: %s\r\nRange: npt=0.000-\r\n"
                           % session.group(1))
    if code != 200:
        print("PLAY %d" % code, flush=True)
        return 1
    print("PLAYING", flush=True)

    start = time.time()
    packets, last, end = 0, 0.0, "time"
    source = c.conn if a.transport == "tcp" else rtp
    c.conn.setblocking(False)
    pending = b""
    while time.time() - start < a.seconds:
        ready, _, _ = select.select([source, c.conn], [], [], 3)
        if not ready:
            end = "silent"
            break
        if a.transport == "udp":
            if rtp in ready:
                rtp.recv(65536)
                packets += 1
                last = time.time() - start
            if c.conn in ready:
                try:
                    if not c.conn.recv(65536):
                        end = "closed"
                        break
                except BlockingIOError:
                    pass
            continue
        try:
            data = c.conn.recv(65536)
        except BlockingIOError:
            continue
        if not data:
            end = "closed"
            break
        pending += data
        while len(pending) >= 4 and pending[0:1] == b"$":
            length = int.from_bytes(pending[2:4], "big")
            if len(pending) < 4 + length:
                break
            if pending[1] == 0:
                packets += 1
                last = time.time() - start
            pending = pending[4 + length:]
        if pending and pending[0:1] != b"$":
            pending = b""  # an RTSP message from the server: not needed here
    print("PACKETS %d" % packets, flush=True)
    print("LAST %.2f" % last, flush=True)
    print("END %s" % end, flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
