#!/usr/bin/python3
"""Loopback HTTP peer for the web map widget: serves the offline scripts as the
online API, static files (tiles for the pages) and generated tiles in the tile
servers' URL forms, and logs every tile request in order.

Usage: tileserver.py --root DIR [--log FILE] [--fail X,Y ...] [--slow X,Y ...]
                     [--slow-ms N] [--cut X,Y ...] [--truncated X,Y ...]
                     [--endless X,Y ...] [--not-image X,Y ...] [--lifetime S]
                     [--missing X,Y ...]
Prints "PORT <n>" once listening; stops when stdin closes or after --lifetime.

  /api?...                                  -> DIR/config/map_load.js
  /library/DrawingManager/1.4/src/<file>    -> DIR/config/tools/<file>
  /library/...                              -> an empty script
  /<server>/tile/?qt=tile&x=X&y=Y&z=Z&...   -> a street tile (JPEG)
  /<server>/onlinelabel/?qt=tile&...        -> a street tile
  /<server>/it/u=x=X;y=Y;z=Z;v=009;type=sate&fm=46 -> a satellite tile
  anything else                             -> the file below DIR
A tile body is a small JPEG followed by the text "tile:<kind>,X,Y,Z".
Tiles named by --cut are sent chunked and the connection closes half-way, before
the last chunk; --truncated tiles are a chunked reply that ends properly but
holds only the first 70 % of a larger JPEG (which decoders still show);
--missing tiles answer 404; --endless tiles are a chunked body that never ends (until the client goes away,
at most 64 MiB a second); --not-image tiles are an HTML page.
"""
import argparse
import http.server
import os
import re
import sys
import threading
import time
import urllib.parse


def make_jpeg(size=16, noise=False):
    from osgeo import gdal
    import numpy as np
    gdal.UseExceptions()
    mem = gdal.GetDriverByName("MEM").Create("", size, size, 3, gdal.GDT_Byte)
    rng = np.random.default_rng(7)
    for b in range(3):
        band = rng.integers(0, 256, (size, size), dtype=np.uint8) if noise \
            else np.full((size, size), 60 * (b + 1), dtype=np.uint8)
        mem.GetRasterBand(b + 1).WriteArray(band)
    gdal.GetDriverByName("JPEG").CreateCopy("/vsimem/t.jpg", mem)
    f = gdal.VSIFOpenL("/vsimem/t.jpg", "rb")
    gdal.VSIFSeekL(f, 0, 2)
    size = gdal.VSIFTellL(f)
    gdal.VSIFSeekL(f, 0, 0)
    data = gdal.VSIFReadL(1, size, f)
    gdal.VSIFCloseL(f)
    return bytes(data)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", required=True)
    ap.add_argument("--log")
    ap.add_argument("--fail", action="append", default=[])
    ap.add_argument("--slow", action="append", default=[])
    ap.add_argument("--slow-ms", type=int, default=4000)
    ap.add_argument("--cut", action="append", default=[])
    ap.add_argument("--truncated", action="append", default=[])
    ap.add_argument("--endless", action="append", default=[])
    ap.add_argument("--not-image", action="append", default=[])
    ap.add_argument("--lifetime", type=float, default=600)
    ap.add_argument("--missing", action="append", default=[])
    args = ap.parse_args()
    root = os.path.realpath(args.root)
    jpeg = make_jpeg()
    fail = set(args.fail)
    slow = set(args.slow)
    cut = set(args.cut)
    truncated = set(args.truncated)
    endless = set(args.endless)
    not_image = set(args.not_image)
    missing = set(args.missing)
    lock = threading.Lock()
    log = open(args.log, "a", buffering=1) if args.log else None

    street = re.compile(r"^/(?P<server>[^?]*?)/(?:tile|onlinelabel)/$")
    sate = re.compile(r"^/(?P<server>.*?)/it/u=x=(?P<x>-?\d+);y=(?P<y>-?\d+);z=(?P<z>\d+);v=009;type=sate&fm=46$")

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"
        disable_nagle_algorithm = True  # headers and body go out as two writes

        def log_message(self, *a):
            pass

        def reply(self, code, body, ctype="application/octet-stream"):
            self.send_response(code)
            self.send_header("Content-Type", ctype)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Access-Control-Allow-Origin", "*")
            self.end_headers()
            self.wfile.write(body)

        def file(self, path, ctype):
            real = os.path.realpath(path)
            if not real.startswith(root + os.sep) or not os.path.isfile(real):
                return self.reply(404, b"not found", "text/plain")
            with open(real, "rb") as f:
                self.reply(200, f.read(), ctype)

        def tile(self, kind, server, x, y, z):
            key = "%s,%s" % (x, y)
            if log:
                with lock:
                    log.write("%s %s %s %s %s\n" % (kind, x, y, z, server))
            if key in slow:
                time.sleep(args.slow_ms / 1000.0)
            if key in fail:
                return self.reply(500, b"failed on purpose", "text/plain")
            if key in missing:
                return self.reply(404, b"no such tile", "text/plain")
            if key in not_image:
                return self.reply(200, b"<html><body>busy</body></html>", "text/html")
            if key in truncated:
                big = make_jpeg(64, noise=True)
                return self.chunked(False, big[:len(big) * 7 // 10] + b"tile")
            if key in cut or key in endless:
                return self.chunked(key in endless)
            self.reply(200, jpeg + ("tile:%s,%s,%s,%s" % (kind, x, y, z)).encode(), "image/jpeg")

        def chunked(self, forever, whole=None):
            self.send_response(200)
            self.send_header("Content-Type", "image/jpeg")
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            self.close_connection = True
            try:
                if whole is not None:
                    self.wfile.write(b"%x\r\n%s\r\n0\r\n\r\n" % (len(whole), whole))
                    return
                if not forever:
                    # The chunk announces the whole picture; half of it comes.
                    self.wfile.write(b"%x\r\n%s" % (len(jpeg), jpeg[:len(jpeg) // 2]))
                    self.wfile.flush()
                    return
                block = b"%x\r\n%s\r\n" % (65536, b"\xff" * 65536)
                deadline = time.time() + 30
                while time.time() < deadline:
                    self.wfile.write(block)
                    time.sleep(0.001)
            except OSError:
                pass

        def do_GET(self):
            raw = self.path
            parts = urllib.parse.urlsplit(raw)
            m = sate.match(raw)
            if m:
                return self.tile("sate", m["server"], m["x"], m["y"], m["z"])
            m = street.match(parts.path)
            if m:
                q = urllib.parse.parse_qs(parts.query)
                if q.get("qt") == ["tile"]:
                    return self.tile("street", m["server"], q["x"][0], q["y"][0], q["z"][0])
            if parts.path == "/api":
                if log:
                    with lock:
                        log.write("api %s\n" % parts.query)
                return self.file(os.path.join(root, "config", "map_load.js"), "text/javascript")
            prefix = "/library/DrawingManager/1.4/src/"
            if parts.path.startswith(prefix):
                name = parts.path[len(prefix):]
                ctype = "text/css" if name.endswith(".css") else "text/javascript"
                return self.file(os.path.join(root, "config", "tools", name), ctype)
            if parts.path.startswith("/library/"):
                return self.reply(200, b"", "text/javascript")
            rel = urllib.parse.unquote(parts.path).lstrip("/")
            ctype = "image/jpeg" if rel.endswith(".jpg") else "application/octet-stream"
            return self.file(os.path.join(root, rel), ctype)

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("PORT %d" % server.server_address[1], flush=True)

    def watch_stdin():
        sys.stdin.read()
        os._exit(0)

    threading.Thread(target=watch_stdin, daemon=True).start()
    time.sleep(args.lifetime)
    os._exit(0)


if __name__ == "__main__":
    main()
