#!/usr/bin/python3
"""Simulated camera video link: wraps ffmpeg's RTP in the camera's TCP framing.

The camera connects to the station's video port and sends every RTP packet
behind an 8-byte head: magic 01 02 03 04, then the frame's whole length (head
included) as unsigned 32-bit little endian. ffmpeg sends the clip as RTP to a
private loopback UDP port; each datagram is framed and written to TCP.

Options add faults: garbage between frames, a head with an impossible length,
an early close after a number of packets. The link closes when the clip ends.
"""
import argparse
import os
import socket
import struct
import subprocess
import sys
import time

MAGIC = b"\x01\x02\x03\x04"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--connect", required=True, help="host:port of the station's video port")
    ap.add_argument("--clip", required=True, help="clip with timestamps (e.g. .mkv)")
    ap.add_argument("--garbage-every", type=int, default=0, help="garbage after every N packets")
    ap.add_argument("--garbage-bytes", type=int, default=16)
    ap.add_argument("--bad-length-every", type=int, default=0,
                    help="a head with an impossible length after every N packets")
    ap.add_argument("--close-after", type=int, default=0, help="close after N packets")
    ap.add_argument("--pause-after-fault", type=float, default=0.0,
                    help="seconds to wait after each fault, so the receiver's resync drains only it")
    ap.add_argument("--linger", type=float, default=0.3, help="seconds to stay connected after the clip")
    a = ap.parse_args()

    udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    udp.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1 << 21)
    udp.bind(("127.0.0.1", 0))
    udp.settimeout(0.2)
    port = udp.getsockname()[1]

    host, tport = a.connect.rsplit(":", 1)
    tcp = socket.create_connection((host, int(tport)), timeout=10)
    tcp.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    ffmpeg = subprocess.Popen(
        ["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-re", "-i", a.clip,
         "-c", "copy", "-f", "rtp", "rtp://127.0.0.1:%d?pkt_size=1400" % port],
        stdout=subprocess.DEVNULL)
    sent = 0
    seed = 12345
    try:
        while True:
            try:
                packet = udp.recv(65536)
            except socket.timeout:
                if ffmpeg.poll() is not None:
                    break
                continue
            tcp.sendall(MAGIC + struct.pack("<I", len(packet) + 8) + packet)
            sent += 1
            if a.garbage_every and sent % a.garbage_every == 0:
                junk = bytearray()
                for _ in range(a.garbage_bytes):
                    seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
                    junk.append(0x80 | (seed >> 16) & 0x7F)  # never a magic byte
                tcp.sendall(bytes(junk))
                time.sleep(a.pause_after_fault)
            if a.bad_length_every and sent % a.bad_length_every == 0:
                tcp.sendall(MAGIC + struct.pack("<I", 0xFFFFFFF0))
                time.sleep(a.pause_after_fault)
            if a.close_after and sent >= a.close_after:
                break
        if not a.close_after:
            time.sleep(a.linger)
    except (BrokenPipeError, ConnectionResetError):
        pass
    finally:
        if ffmpeg.poll() is None:
            ffmpeg.kill()
        ffmpeg.wait()
        tcp.close()
    print("sent %d" % sent)
    return 0


if __name__ == "__main__":
    sys.exit(main())
