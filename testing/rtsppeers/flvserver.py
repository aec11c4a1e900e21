#!/usr/bin/python3
"""HTTP-FLV live server for tests: answers one GET on 127.0.0.1 with
`ffmpeg -re -i <clip> -c copy -f flv -` as a live body (no length).

Variants spoil the answer: "content-length" adds a Content-Length header,
"http10" answers as HTTP/1.0, "chunked" sends the body chunked, and
"bad-first-tag" turns the first tag (the metadata) into a video tag.
Prints "PORT <n>", then "GET <path>" and "HOST <value>" for the request.
"""
import argparse
import socket
import subprocess
import sys


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--clip", required=True)
    ap.add_argument("--variant", default="good",
                    choices=["good", "content-length", "http10", "chunked", "bad-first-tag"])
    ap.add_argument("--lifetime", type=float, default=30)
    a = ap.parse_args()

    srv = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    srv.bind(("127.0.0.1", 0))
    srv.listen(1)
    srv.settimeout(a.lifetime)
    print("PORT %d" % srv.getsockname()[1], flush=True)
    try:
        conn, _ = srv.accept()
    except socket.timeout:
        return 0
    conn.settimeout(a.lifetime)
    request = b""
    while b"\r\n\r\n" not in request:
        chunk = conn.recv(4096)
        if not chunk:
            return 0
        request += chunk
    lines = request.decode("latin-1").split("\r\n")
    print("GET %s" % lines[0].split(" ")[1], flush=True)
    for line in lines[1:]:
        if line.lower().startswith("host:"):
            print("HOST %s" % line[5:].strip(), flush=True)

    status = "HTTP/1.0 200 OK" if a.variant == "http10" else "HTTP/1.1 200 OK"
    header = status + "\r\nContent-Type: video/x-flv\r\nConnection: close\r\n"
    if a.variant == "content-length":
        header += "Content-Length: 100000000\r\n"
    if a.variant == "chunked":
        header += "Transfer-Encoding: chunked\r\n"
    ffmpeg = subprocess.Popen(
        ["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-re", "-i", a.clip,
         "-c", "copy", "-f", "flv", "-"], stdout=subprocess.PIPE)
    try:
        conn.sendall((header + "\r\n").encode())
        first = True
        while True:
            data = ffmpeg.stdout.read1(65536)
            if not data:
                break
            if first and a.variant == "bad-first-tag" and len(data) > 13:
                data = data[:13] + b"\x09" + data[14:]
            first = False
            if a.variant == "chunked":
                data = b"%x\r\n" % len(data) + data + b"\r\n"
            conn.sendall(data)
    except (BrokenPipeError, ConnectionResetError, socket.timeout):
        pass
    finally:
        if ffmpeg.poll() is None:
            ffmpeg.kill()
        ffmpeg.wait()
        conn.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
