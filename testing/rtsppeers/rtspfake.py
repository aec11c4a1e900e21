#!/usr/bin/python3
"""A scripted RTSP server on 127.0.0.1 for the corners real servers rarely
show: Digest challenge, a description longer than 2048 bytes sent in small
pieces, a session identifier with "-" and ".", RTP interleaved with an RTSP
message, data on channel 2 and a sender report whose receiver report is
checked. The clip is sent as ffmpeg's RTP, then the connection closes.

Prints "PORT <n>", then "AUTH <method> ok|bad", "PLAYSESSION <id>",
"RR <length> <type> <fraction> <cumulative> <highest seq>" and "DONE".
"""
import argparse
import hashlib
import socket
import struct
import subprocess
import sys
import time

REALM = "fake"
NONCE = "0a4f113b"
SESSION = "ab-cd.ef"


def md5(text):
    return hashlib.md5(text.encode()).hexdigest()


def rtp_packets(clip):
    udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    udp.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1 << 22)
    udp.bind(("127.0.0.1", 0))
    udp.settimeout(0.5)
    port = udp.getsockname()[1]
    ffmpeg = subprocess.Popen(
        ["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-i", clip, "-c", "copy",
         "-f", "rtp", "rtp://127.0.0.1:%d?pkt_size=1400" % port], stdout=subprocess.DEVNULL)
    packets = []
    while True:
        try:
            packets.append(udp.recv(65536))
        except socket.timeout:
            if ffmpeg.poll() is not None:
                break
    return packets


def read_request(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(1)
        if not chunk:
            return None
        data += chunk
    return data.decode("latin-1")


def header(request, name):
    for line in request.split("\r\n")[1:]:
        if line.lower().startswith(name.lower() + ":"):
            return line.split(":", 1)[1].strip()
    return ""


def digest_ok(request, method, user, password):
    auth = header(request, "Authorization")
    if not auth.startswith("Digest "):
        return False
    params = {}
    for part in auth[7:].split(","):
        k, _, v = part.strip().partition("=")
        params[k] = v.strip('"')
    ha1 = md5("%s:%s:%s" % (user, REALM, password))
    ha2 = md5("%s:%s" % (method, params.get("uri", "")))
    return params.get("username") == user and \
        params.get("response") == md5("%s:%s:%s" % (ha1, NONCE, ha2))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--clip", required=True)
    ap.add_argument("--user", default="admin")
    ap.add_argument("--password", default="secret")
    ap.add_argument("--lifetime", type=float, default=30)
    ap.add_argument("--no-length", action="store_true",
                    help="send the description without a Content-Length")
    a = ap.parse_args()

    packets = rtp_packets(a.clip)
    srv = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    srv.bind(("127.0.0.1", 0))
    srv.listen(1)
    srv.settimeout(a.lifetime)
    port = srv.getsockname()[1]
    print("PORT %d" % port, flush=True)
    conn, _ = srv.accept()
    conn.settimeout(5)
    conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    base = "rtsp://127.0.0.1:%d/live" % port
    while True:
        request = read_request(conn)
        if request is None:
            return 0
        method = request.split(" ", 1)[0]
        cseq = header(request, "CSeq")
        if not header(request, "Authorization"):
            conn.sendall(("RTSP/1.0 401 Unauthorized\r\nCSeq: %s\r\nWWW-Authenticate: Digest "
                          "realm=\"%s\", nonce=\"%s\"\r\n\r\n" % (cseq, REALM, NONCE)).encode())
            continue
        ok = digest_ok(request, method, a.user, a.password)
        print("AUTH %s %s" % (method, "ok" if ok else "bad"), flush=True)
        if not ok:
            conn.sendall(("RTSP/1.0 401 Unauthorized\r\nCSeq: %s\r\n\r\n" % cseq).encode())
            continue
        if method == "DESCRIBE":
            sdp = "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=fake\r\nt=0 0\r\n"
            sdp += "".join("a=x-padding%d:%s\r\n" % (i, "p" * 60) for i in range(60))
            sdp += "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=control:track1\r\n"
            length = "" if a.no_length else "Content-Length: %d\r\n" % len(sdp)
            reply = ("RTSP/1.0 200 OK\r\nCSeq: %s\r\nContent-Base: %s/\r\nContent-Type: "
                     "application/sdp\r\n%s\r\n%s" % (cseq, base, length, sdp)).encode()
            for i in range(0, len(reply), 700):  # arrives in pieces
                conn.sendall(reply[i:i + 700])
                time.sleep(0.02)
        elif method == "SETUP":
            conn.sendall(("RTSP/1.0 200 OK\r\nCSeq: %s\r\nTransport: RTP/AVP/TCP;unicast;"
                          "interleaved=0-1\r\nSession: %s;timeout=5\r\n\r\n"
                          % (cseq, SESSION)).encode())
        elif method == "PLAY":
            print("PLAYSESSION %s" % header(request, "Session"), flush=True)
            conn.sendall(("RTSP/1.0 200 OK\r\nCSeq: %s\r\nSession: %s\r\n\r\n"
                          % (cseq, SESSION)).encode())
            break
    for i, p in enumerate(packets):
        conn.sendall(b"$\x00" + struct.pack(">H", len(p)) + p)
        if i == 10:
            note = "RTSP/1.0 200 OK\r\nCSeq: 77\r\nContent-Length: 5\r\n\r\nhello"
            conn.sendall(note.encode())
            conn.sendall(b"$\x02\x00\x04abcd")
        if i == 20:
            ssrc = p[8:12]
            sr = b"\x80\xc8\x00\x06" + ssrc + struct.pack(">IIIII", 0x11223344, 0x55667788, 0, 0, 0)
            conn.sendall(b"$\x01" + struct.pack(">H", len(sr)) + sr)
            rr = b""
            deadline = time.time() + 3
            while len(rr) < 64 and time.time() < deadline:
                try:
                    rr += conn.recv(64 - len(rr))
                except socket.timeout:
                    break
            if len(rr) >= 24:
                print("RR %d %d %d %d %d %s" % (
                    len(rr), rr[5], rr[16], int.from_bytes(rr[17:20], "big"),
                    int.from_bytes(rr[22:24], "big"), rr[28:32].hex()), flush=True)
        time.sleep(0.002)
    conn.close()
    print("DONE", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
