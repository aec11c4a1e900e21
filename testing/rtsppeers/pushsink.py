#!/usr/bin/python3
"""Media-server sink for the push framing, and for PS over RTP on UDP.

TCP (default): accepts one sender on 127.0.0.1, checks the 40-byte hello
("ZUNK" and the id, zero padded), then reads frames "ZUNK%08d" + RTP packet
until the sender closes or nothing arrives for --idle seconds. The RTP
packets (H.264) are then replayed in order over loopback UDP to ffmpeg, which
reads them through an SDP file and writes one MD5 per decoded frame.

--udp: receives RTP datagrams carrying an MPEG program stream; their payloads
are joined in sequence order into forward.ps, which ffprobe names and ffmpeg
decodes.

Prints "PORT <n>" when listening, then "HELLO <id>", "PACKETS <n>",
"FORMAT <name>" and "FRAMES <n>"; the MD5 texts go to <dir>/hashes.txt.
"""
import argparse
import os
import signal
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


def replay_to_ffmpeg(a, packets):
    udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    udp.bind(("127.0.0.1", 0))
    port = udp.getsockname()[1]
    udp.close()
    sdp = os.path.join(a.dir, "push.sdp")
    with open(sdp, "w") as f:
        f.write("v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=push\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                "m=video %d RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n" % port)
    out = open(os.path.join(a.dir, "framemd5.txt"), "w")
    ffmpeg = subprocess.Popen(
        ["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-protocol_whitelist",
         "file,udp,rtp", "-reorder_queue_size", "0", "-i", sdp, "-f", "framemd5",
         "-pix_fmt", "bgra", "-"], stdout=out)
    time.sleep(1.0)
    sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    for p in packets:
        sender.sendto(p, ("127.0.0.1", port))
        time.sleep(0.001)
    time.sleep(1.5)
    # A second signal interrupts ffmpeg's blocking read; it then ends cleanly.
    ffmpeg.send_signal(signal.SIGINT)
    time.sleep(0.3)
    ffmpeg.send_signal(signal.SIGINT)
    try:
        ffmpeg.wait(10)
    except subprocess.TimeoutExpired:
        ffmpeg.kill()
    out.close()
    with open(os.path.join(a.dir, "framemd5.txt")) as f:
        return frame_hashes(f.read())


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
        hashes = replay_to_ffmpeg(a, packets) if packets else []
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
