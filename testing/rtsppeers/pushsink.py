#!/usr/bin/python3
"""Media-server sink for the push framing, and for PS over RTP on UDP.

TCP (default): accepts one sender on 127.0.0.1, checks the 40-byte hello
("ZUNK" and the id, zero padded), then reads frames "ZUNK%08d" + RTP packet
until the sender closes or nothing arrives for --idle seconds. The H.264 in
the RTP packets is then put together in order (RFC 6184) and ffmpeg writes
one MD5 per decoded frame.

--udp: receives RTP datagrams carrying an MPEG program stream; their payloads
are joined in sequence order into forward.ps, which ffprobe names and ffmpeg
decodes.

Prints "PORT <n>" when listening, then "HELLO <id>", "PACKETS <n>",
"FORMAT <name>" and "FRAMES <n>"; the MD5 texts go to <dir>/hashes.txt.
"""
import argparse
import os
import socket
import subprocess
import sys
import time


def read_exact(conn, n, deadline):
    data = b""
    while len(data) < n:
        if time.time() > deadline:
            return None
        try:
            chunk = conn.recv(n - len(data))
        except socket.timeout:
            continue
        if not chunk:
            return None
        data += chunk
    return data


def frame_hashes(text):
    return [line.split(",")[-1].strip() for line in text.splitlines()
            if line.strip() and not line.startswith("#")]


def receive_push(a):
    srv = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    srv.bind(("127.0.0.1", 0))
    srv.listen(1)
    srv.settimeout(a.lifetime)
    print("PORT %d" % srv.getsockname()[1], flush=True)
    conn, _ = srv.accept()
    conn.settimeout(0.2)
    deadline = time.time() + a.lifetime
    hello = read_exact(conn, 40, deadline)
    if not hello or hello[:4] != b"ZUNK":
        print("BADHELLO", flush=True)
        return []
    print("HELLO %s" % hello[4:].rstrip(b"\0").decode("latin-1"), flush=True)
    packets = []
    while True:
        idle_deadline = min(deadline, time.time() + a.idle)
        head = read_exact(conn, 12, idle_deadline)
        if not head:
            break
        if head[:4] != b"ZUNK" or not head[4:].isdigit():
            print("BADFRAME", flush=True)
            break
        packet = read_exact(conn, int(head[4:]), deadline)
        if packet is None:
            break
        packets.append(packet)
    conn.close()
    return packets


def h264_from_rtp(packets):
    """Annex-B H.264 from RTP packets in order (RFC 6184: single NAL units,
    STAP-A and FU-A)."""
    out = bytearray()
    for p in packets:
        if len(p) < 13:
            continue
        csrc = (p[0] & 0x0F) * 4
        payload = p[12 + csrc:]
        kind = payload[0] & 0x1F
        if 1 <= kind <= 23:
            out += b"\x00\x00\x00\x01" + payload
        elif kind == 24:
            i = 1
            while i + 2 <= len(payload):
                size = int.from_bytes(payload[i:i + 2], "big")
                out += b"\x00\x00\x00\x01" + payload[i + 2:i + 2 + size]
                i += 2 + size
        elif kind == 28 and len(payload) > 2:
            if payload[1] & 0x80:
                out += b"\x00\x00\x00\x01" + bytes([(payload[0] & 0xE0) | (payload[1] & 0x1F)])
            out += payload[2:]
    return bytes(out)


def decode_pushed(a, packets):
    """ffmpeg's decode of the H.264 carried by the pushed RTP packets."""
    path = os.path.join(a.dir, "pushed.264")
    with open(path, "wb") as f:
        f.write(h264_from_rtp(packets))
    run = subprocess.run(["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-f", "h264",
                          "-i", path, "-f", "framemd5", "-pix_fmt", "bgra", "-"],
                         capture_output=True, text=True)
    return frame_hashes(run.stdout)


def receive_udp_ps(a):
    udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    udp.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1 << 22)
    udp.bind(("127.0.0.1", 0))
    udp.settimeout(0.2)
    print("PORT %d" % udp.getsockname()[1], flush=True)
    deadline = time.time() + a.lifetime
    last = None
    packets = []
    while time.time() < deadline:
        try:
            packets.append(udp.recv(65536))
            last = time.time()
        except socket.timeout:
            if last and time.time() - last > a.idle:
                break
    return packets


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--dir", required=True)
    ap.add_argument("--udp", action="store_true", help="PS over RTP on UDP")
    ap.add_argument("--idle", type=float, default=3.0)
    ap.add_argument("--lifetime", type=float, default=60.0)
    a = ap.parse_args()

    if not a.udp:
        packets = receive_push(a)
        print("PACKETS %d" % len(packets), flush=True)
        hashes = decode_pushed(a, packets) if packets else []
    else:
        packets = receive_udp_ps(a)
        print("PACKETS %d" % len(packets), flush=True)
        # Payloads joined in sequence order (16-bit numbers, no wrap expected).
        packets.sort(key=lambda p: (p[2] << 8) | p[3])
        ps = os.path.join(a.dir, "forward.ps")
        with open(ps, "wb") as f:
            for p in packets:
                f.write(p[12:])
        probe = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format=format_name",
                                "-of", "csv=p=0", ps], capture_output=True, text=True)
        print("FORMAT %s" % probe.stdout.strip(), flush=True)
        run = subprocess.run(["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-i", ps,
                              "-f", "framemd5", "-pix_fmt", "bgra", "-"],
                             capture_output=True, text=True)
        hashes = frame_hashes(run.stdout)
    with open(os.path.join(a.dir, "hashes.txt"), "w") as f:
        f.write("\n".join(hashes) + "\n")
    print("FRAMES %d" % len(hashes), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
