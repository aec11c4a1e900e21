#!/usr/bin/python3
"""Writes the seed corpus of every fuzz target into fuzz/<target>/corpus.

    make_seeds.py [--only TARGET]

The seeds are the shapes the unit tests use as fixtures (frames, packets,
listings, project files, grids, documents), kept small; the picture, tile
and store seeds are made with the test fixture makers of the modules
(testing/photoblock/make_block.py, platform/earth/tests/fixtures) in a
temporary folder. Regression inputs found by fuzzing are added by hand
under a "regress-" name and are never rewritten here.
"""
import argparse
import os
import sqlite3
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(HERE)


def put(target, name, data):
    folder = os.path.join(HERE, target, "corpus")
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# ---- station link ------------------------------------------------------------

def link_command():
    # op < 0x80: built frame of kLengths[op % 7] = 16 23 27 31 35 51 200
    status = bytes([4, 0x00]) + b"SN0000000001" + bytes([1, 0, 36, 0, 0, 0, 90, 0])
    ack = bytes([0, 0x10, 0x01])
    typed = bytes([0, 0x43, 0x00]) + bytes([0, 0x92, 0x05]) + bytes([0, 0x11, 0x20])
    mode = bytes([4, 0x21]) + bytes(range(20))
    channels = bytes([2, 0x30]) + bytes(12)
    version = bytes([1, 0x40]) + b"V1.2.3A"
    timed = bytes([5, 0x50]) + bytes(range(36))
    four = bytes([3, 0x60]) + struct.pack("<4I", 1, 2, 3, 4)
    put("link_command", "status", status)
    put("link_command", "replies", ack + typed + channels + version + four)
    put("link_command", "mode-timed", mode + timed)
    # raw pieces: a status frame split in two, junk before a head
    put("link_command", "split-junk", bytes([0x85]) + b"\x01\x02\xaa\x23\x00" + status + bytes([0x83, 0xaa, 0x10, 0x00]) + ack)


def link_media():
    def ann(size, count, name=b"IMG_0001.jpg"):
        return bytes([0]) + b"SN0000000001" + bytes([3]) + struct.pack(">II", size, count) + name.ljust(20, b"\0")

    def sl(index, data, seq=3):
        return bytes([1, seq]) + struct.pack(">IH", index, len(data)) + bytes([1]) + data

    pic = bytes(range(256)) * 2
    put("link_media", "whole-picture", bytes([0]) + ann(512, 3) + sl(1, pic[:300]) + sl(2, pic[300:]))
    put("link_media", "earlier-form", bytes([1]) + ann(100, 2) + sl(1, pic[:100]))
    put("link_media", "refused", bytes([0]) + ann(0, 1) + ann(10, 50) + sl(1, pic[:20]))
    put("link_media", "too-long-slice", bytes([0]) + ann(50, 2) + bytes([1, 3]) + struct.pack(">IH", 1, 20) + bytes([0])
        + struct.pack(">I", 1000) + pic[:20])


def ftp_listing():
    put("ftp_listing", "unix", "drwxr-xr-x 1 owner group 4096 Dec 17 08:30 DCIM\r\n"
        "-rw-r--r-- 1 ftp ftp 123456 Jan  1  2024 IMG_0001.jpg\r\n"
        "lrwxrwxrwx 1 a b 7 Dec 17 08:30 link -> target\r\n"
        "-rw-r--r-- 1 ftp ftp 5 Dec 17 08:30 name with spaces.txt\n")
    put("ftp_listing", "other", "total 12\n\nnot a listing line\n-rw-r--r-- 1 a b x Dec 1 1:1 bad size\n")


# ---- processing ----------------------------------------------------------------

def processing_formula():
    for i, f in enumerate(["(b4-b2)/(b4+b2)", "b1*0.5+b2×2", "-(b3-b1)/(b3+b1-0.001)",
                           "((b1+b2)*(b3-b4))/((b1-b2)+1.25)", "b5+1", "(b1", "1..2"]):
        put("processing_formula", "formula%d" % i, f)


def processing_calibration(tmp):
    script = os.path.join(TOP, "station/processing/tests/procfixture.py")
    out = os.path.join(tmp, "capture")
    os.makedirs(out)
    subprocess.run([sys.executable, script, "capture", out, "--width", "16", "--height", "12"],
                   check=True, stdout=subprocess.DEVNULL)
    for name in sorted(os.listdir(out)):
        if name.endswith(".tif"):
            put("processing_calibration", "band-" + name, open(os.path.join(out, name), "rb").read())
            break
    # The other make, and a band without its calibration keys.
    subprocess.run([sys.executable, script, "capture", out, "--width", "8", "--height", "6", "--make", "Kalmor",
                    "--skip", "Xmp.Camera.VignettingCenter_NM", "--prefix", "K_"],
                   check=True, stdout=subprocess.DEVNULL)
    for name in sorted(os.listdir(out)):
        if name.startswith("K_"):
            put("processing_calibration", "band-" + name, open(os.path.join(out, name), "rb").read())
            break


# ---- video ---------------------------------------------------------------------

def rtsp_reply():
    sdp = ("v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=live\r\nc=IN IP4 0.0.0.0\r\nt=0 0\r\n"
           "a=control:*\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n"
           "a=fmtp:96 packetization-mode=1\r\na=control:track1\r\n")
    put("rtsp_reply", "describe", "RTSP/1.0 200 OK\r\nCSeq: 1\r\nContent-Base: rtsp://127.0.0.1/live/\r\n"
        "Content-Type: application/sdp\r\nContent-Length: %d\r\n\r\n%s" % (len(sdp), sdp))
    put("rtsp_reply", "no-length", "RTSP/1.0 200 OK\r\nCSeq: 1\r\n\r\n" + sdp)
    put("rtsp_reply", "digest", "RTSP/1.0 401 Unauthorized\r\nCSeq: 1\r\n"
        "WWW-Authenticate: Digest realm=\"cam\", nonce=\"abc123\"\r\n\r\n"
        "RTSP/1.0 200 OK\r\nCSeq: 2\r\nContent-Length: 4\r\n\r\nv=0\n")
    put("rtsp_reply", "basic-stale", "RTSP/1.0 200 OK\r\nCSeq: 0\r\n\r\n"
        "RTSP/1.0 401 Unauthorized\r\nCSeq: 1\r\nWWW-Authenticate: Basic realm=\"x\"\r\n\r\n")
    put("rtsp_reply", "setup", "RTSP/1.0 200 OK\r\nCSeq: 1\r\nTransport: RTP/AVP/TCP;unicast;interleaved=0-1;"
        "server_port=6970-6971\r\nSession: 12345678;timeout=60\r\n\r\n")


def rtp_depacketiser():
    def rtp(seq, ts, payload, marker=0):
        return struct.pack(">BBHII", 0x80, (marker << 7) | 96, seq, ts, 0x1234) + payload

    def rec(p):
        return struct.pack(">H", len(p)) + p

    sps, pps, idr = b"\x67\x42\x00\x1e\xab", b"\x68\xce\x38\x80", b"\x65" + bytes(range(40))
    stap = b"\x18" + struct.pack(">H", len(sps)) + sps + struct.pack(">H", len(pps)) + pps
    fu = [b"\x7c\x85" + bytes(30), b"\x7c\x05" + bytes(30), b"\x7c\x45" + bytes(30)]
    pkts = [rtp(1, 3000, stap), rtp(2, 3000, idr, 1)] + [rtp(3 + i, 6000, f, i == 2) for i, f in enumerate(fu)]
    pkts.append(rtp(6, 9000, b"\x41" + bytes(10), 1))
    put("rtp_depacketiser", "stap-fu", b"".join(rec(p) for p in pkts))
    put("rtp_depacketiser", "ext-pad", rec(struct.pack(">BBHII", 0xB0, 96, 1, 10, 5) + struct.pack(">HH", 0, 1)
                                           + b"abcd" + b"\x65xyz\x00\x02") + rec(rtp(2, 20, b"\x41k")))


def h264_index(tmp):
    # A small clip as the player's tests make them (ffmpeg, x264), and its cut start.
    clip = os.path.join(tmp, "clip.264")
    subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=32x32:rate=5",
                    "-frames:v", "8", "-c:v", "libx264", "-g", "4", "-bf", "1", "-f", "h264", clip], check=True)
    data = open(clip, "rb").read()
    put("h264_index", "clip", bytes([0]) + data)
    put("h264_index", "clip-pieces", bytes([6]) + data)
    put("h264_index", "no-parameter-sets", bytes([1]) + data[len(data) // 2:])


def httpflv_reader(tmp):
    # A live answer as a server sends it: the header, then ffmpeg's FLV of a
    # small clip with sound (metadata, AVC sequence header, pictures, AAC).
    clip = os.path.join(tmp, "clip.flv")
    subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=32x32:rate=5",
                    "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000", "-t", "1",
                    "-c:v", "libx264", "-g", "4", "-c:a", "aac", "-f", "flv", clip], check=True)
    data = open(clip, "rb").read()
    ok = b"HTTP/1.1 200 OK\r\nContent-Type: video/x-flv\r\nConnection: close\r\n\r\n"
    put("httpflv_reader", "live", ok + data[:6000])
    put("httpflv_reader", "chunked", b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + data[:200])
    put("httpflv_reader", "not-found", b"HTTP/1.1 404 Not Found\r\n\r\n")


# ---- web map -------------------------------------------------------------------

def webmap_messages():
    put("webmap_messages", "click", '{"type": "click", "data": "116.39,39.9,320,240"}')
    put("webmap_messages", "polygon", '{"type": "overlaycomplete", "data": "116.1,39.1,116.2,39.2,116.3,39.1"}')
    put("webmap_messages", "trial", '{"type": "overlay_click", "data": {"lastPoint": "116.1,39.1", '
        '"point": "116.2,39.2", "opacity": 0.5, "path": "p\'x", "width": 10, "height": 12, '
        '"color": "#ff0000", "weight": 2, "id": "a%1b"}}')
    put("webmap_messages", "pixel", '{"type": "pixelToPoint", "data": [1, 2, "x"]}')


# ---- photogrammetry ----------------------------------------------------------------

def photogrammetry(tmp):
    block = os.path.join(tmp, "block")
    subprocess.run([sys.executable, os.path.join(TOP, "testing/photoblock/make_block.py"), block,
                    "--strips", "2", "--frames", "2", "--width", "64", "--height", "48"],
                   check=True, stdout=subprocess.DEVNULL)
    read = lambda n: open(os.path.join(block, n), "rb").read()
    lst, cmr, eo = read("block.lst"), read("block.cmr"), read("eo_block.eo")
    fp = {
        0: [lst, b"S 1\nI 3\nhead\n1 1 a.tif\n\n3 1 c.tif\n", b"S 2\nI 3\nh\n1 A a.tif /a.tif c\n2 B b.x.tif /b c\n3 A noext /n c\n"],
        1: [b"head\n001 a.tif 1\n   \n\t\n002\tb.tif\t2\n"],
        2: [eo, b"units\r\ntitles\r\nS1 I1 1.5 2.5 3.5 0.1 0.2 0.3 extra\r\nS1 I2 4 5 6 0.4 0.5\r\n\r\n"],
        3: [eo], 4: [eo],
        5: [cmr, b"header\nbegin_camera_parameters\nid camA\ntext t1\nf 35.5\nx0y0 0 0\nalt 0.12 -0.05\n"],
        6: [cmr],
        7: [b"A 1 2 1\n\nB 3 4 1\n"],
        8: [b"K 1701 101 1 2\nX 1700 500 1 2\nY 2000 2900 1 2\nZ 2000 1000 0 2\n"],
        9: [b"A 1 2 0 3\nB 3 4 0\n"], 10: [b"Q 1 1 1 1\na 2000 660 1 1\n"], 11: [b"G 1 2 3\n"],
        12: [b"I1\t16\t0\r\nP1 1.0 2.0 0 1\r\nG1 0.5 0.5 21 1\r\nP2 3.0 4.0 4 1\r\n-99\r\n"],
        13: [b"2\n1 2 3 4\n5 6 7 8\n"], 14: [eo],
        15: [b"0 1 3\n1.0 2.0 3.0 4.0\n5 6 7 8\n9 10 11 12\n"],
        16: [struct.pack("<ii", 2, 128) + struct.pack("<8f", 1, 2, 3, 4, 5, 6, 7, 8) + bytes(1024)],
        17: [b"P1 1.0 2.0 3.0\nP2 4 5 6\n"], 18: [b"line one\nline two\n"], 19: [eo],
    }
    for reader, seeds in fp.items():
        for i, s in enumerate(seeds):
            put("fastpair_files", "r%02d-%d" % (reader, i), bytes([reader]) + s)
    bp = {
        0: [lst, b"S 1\nI 1\nh\n1 1 a.tif /dir with blanks/a.tif cam\n"], 1: [cmr], 2: [eo],
        3: [b"A 1 2 3\nB 4 5 6 777\nC 7 8 9\n"], 4: [b"A 10\nB 40\nC 31.5\n"],
        5: [b"2\nA 1 0 0 0 1 2 3 8.8 0 0\nB 1 0 0 0 4 5 6 8.8 0 0\n"], 6: [b"P 1.25 2.5 3.75\n"],
        7: [b"I1\t16\t0\r\nP1 1.0 2.0 0 1\r\nG1 0.5 0.5 21 1\r\nP2 3.0 4.0 4 1\r\n-99\r\nI2\t16\t0\r\nP1 1.5 2.5 0 1\r\n-99\r\n"],
        8: [b"I1\t16\t0\r\nP1 1.0 2.0 0 1\r\n-99\r\nI2\t16\t0\r\nP1 1.5 2.5 0 1\r\n-99\r\n"],
        9: [b"a b\r\nc\n\xb9\xfa\n"], 10: [b"1001 1 S1_001.tif /tmp/S1_001.tif cam1"],
    }
    for reader, seeds in bp.items():
        for i, s in enumerate(seeds):
            put("blockpose_files", "r%02d-%d" % (reader, i), bytes([reader]) + s)
    ts = {0: [b"2\nA 1 0 0 0 1 2 3 8.8 0 0\n"], 1: [b"P 1.25 2.5 3.75\n"], 2: [b"1 2 3.5\n"],
          3: [b"P1 2 0 1.5 2.5\n"]}
    for reader, seeds in ts.items():
        for i, s in enumerate(seeds):
            put("tilestitch_files", "r%02d-%d" % (reader, i), bytes([reader]) + s)
    frame = read("S1_001.tif")
    for reader in (4, 5, 6):
        put("tilestitch_files", "r%02d-frame" % reader, bytes([reader]) + frame)


# ---- earth -------------------------------------------------------------------------

def earth(tmp):
    put("earth_file", "demo", '<map name="demo" type="geocentric">\n'
        '  <options><profile>global-geodetic</profile></options>\n'
        '  <image name="base" driver="mbtiles"><url>data/image.db</url></image>\n'
        '  <elevation name="dem" driver="gdal" url="data/dem.tif" enabled="true"/>\n'
        '  <image name="t" driver="tms" opacity="0.5" visible="false"><url>tms/</url>'
        '<profile><srs>EPSG:4326</srs><xmin>-180</xmin><ymin>-90</ymin><xmax>180</xmax><ymax>90</ymax></profile></image>\n'
        '</map>\n')
    put("earth_file", "flat", '<?xml version="1.0"?><!-- c --><map type="flat"><options><profile><srs>EPSG:3857</srs>'
        '</profile></options><![CDATA[x]]></map>')
    tms = ('<?xml version="1.0" encoding="UTF-8"?>\n<TileMap version="1.0.0">\n  <Title>t</Title>\n'
           '  <SRS>EPSG:4326</SRS>\n  <BoundingBox minx="-180" miny="-90" maxx="180" maxy="90"/>\n'
           '  <Origin x="-180" y="-90"/>\n  <TileFormat width="256" height="256" mime-type="image/png" extension="png"/>\n'
           '  <TileSets profile="global-geodetic">\n    <TileSet href="0" units-per-pixel="0.703125" order="0"/>\n'
           '    <TileSet href="1" units-per-pixel="0.3515625" order="1"/>\n  </TileSets>\n</TileMap>\n')
    png = subprocess.run([sys.executable, "-c",
                          "import cv2,numpy as np,sys;sys.stdout.buffer.write(cv2.imencode('.png',np.full((8,8,3),90,np.uint8))[1].tobytes())"],
                         check=True, stdout=subprocess.PIPE).stdout
    put("earth_tms", "geodetic", tms.encode() + b"\0" + png)
    put("earth_tms", "mercator", tms.replace("EPSG:4326", "EPSG:3857").replace("global-geodetic", "mercator"))
    db = os.path.join(tmp, "s.mbtiles")
    con = sqlite3.connect(db)
    con.execute("CREATE TABLE metadata (name TEXT, value TEXT)")
    con.execute("CREATE TABLE tiles (zoom_level INTEGER, tile_column INTEGER, tile_row INTEGER, tile_data BLOB)")
    for k, v in (("profile", "global-geodetic"), ("format", "png"), ("bounds", "-180,-90,180,90")):
        con.execute("INSERT INTO metadata VALUES (?, ?)", (k, v))
    con.execute("INSERT INTO tiles VALUES (0, 0, 0, ?)", (png,))
    con.execute("INSERT INTO tiles VALUES (1, 1, 0, ?)", (png,))
    con.commit()
    con.close()
    put("earth_mbtiles", "geodetic", open(db, "rb").read())
    kml = ('<?xml version="1.0" encoding="UTF-8"?>\n<kml xmlns="http://www.opengis.net/kml/2.2"><Document><name>d</name>'
           '<Style id="s"><LineStyle><color>ff0000ff</color><width>3</width></LineStyle><PolyStyle><color>7f00ff00</color></PolyStyle></Style>'
           '<StyleMap id="m"><Pair><key>normal</key><styleUrl>#s</styleUrl></Pair></StyleMap>'
           '<Folder><Placemark><name>line</name><styleUrl>#m</styleUrl><LineString><tessellate>1</tessellate>'
           '<altitudeMode>absolute</altitudeMode><coordinates>116.1,39.1,10 116.2,39.2,20</coordinates></LineString></Placemark>'
           '<Placemark><name>p</name><Point><coordinates>116.3, 39.3</coordinates></Point></Placemark>'
           '<Placemark><MultiGeometry><Polygon><outerBoundaryIs><LinearRing><coordinates>0,0 1,0 1,1 0,0</coordinates>'
           '</LinearRing></outerBoundaryIs></Polygon></MultiGeometry></Placemark></Folder></Document></kml>\n')
    put("earth_kml", "document", kml)
    put("earth_kml", "coordinates", "116.1,39.1,0 116.2, 39.2\n\t1,2")


def webmap_tiles():
    # Tile replies (a zero byte first): a whole JPEG, the same cut short, a PNG.
    def encoded(ext):
        return subprocess.run([sys.executable, "-c",
                               "import cv2,numpy as np,sys;sys.stdout.buffer.write(cv2.imencode('%s',"
                               "np.full((16,16,3),90,np.uint8))[1].tobytes())" % ext],
                              check=True, stdout=subprocess.PIPE).stdout
    jpg, png = encoded(".jpg"), encoded(".png")
    put("webmap_messages", "tile-jpg", b"\0" + jpg)
    put("webmap_messages", "tile-jpg-cut", b"\0" + jpg[:len(jpg) - 20])
    put("webmap_messages", "tile-png", b"\0" + png)


def earth_sources(tmp):
    kml = ('<?xml version="1.0" encoding="UTF-8"?>\n<kml xmlns="http://www.opengis.net/kml/2.2"><Document>'
           '<Placemark><name>line</name><LineString><altitudeMode>clampToGround</altitudeMode>'
           '<coordinates>116.1,39.1,10 116.2,39.2,20 116.3,39.25,5</coordinates></LineString></Placemark>'
           '<Placemark><name>p</name><Point><coordinates>116.3,39.3</coordinates></Point></Placemark>'
           '<Placemark><Polygon><outerBoundaryIs><LinearRing><coordinates>116,39 116.1,39 116.1,39.1 116,39'
           '</coordinates></LinearRing></outerBoundaryIs></Polygon></Placemark></Document></kml>\n')
    kmz = os.path.join(tmp, "pipe.kmz")
    import zipfile
    with zipfile.ZipFile(kmz, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("doc.kml", kml)
    put("earth_sources", "kmz", bytes([0]) + open(kmz, "rb").read())
    put("earth_sources", "kml", bytes([1]) + kml.encode())
    geojson = ('{"type":"FeatureCollection","features":[{"type":"Feature","properties":{"Name":"a"},'
               '"geometry":{"type":"LineString","coordinates":[[114.1,30.1,5],[114.2,30.15,6]]}},'
               '{"type":"Feature","properties":{},"geometry":{"type":"Polygon","coordinates":'
               '[[[0,0],[1,0],[1,1],[0,0]]]}}]}')
    put("earth_sources", "geojson", bytes([2, 0]) + geojson.encode())
    put("earth_sources", "ogr-kml", bytes([2, 1]) + kml.encode())
    put("earth_sources", "gpx", bytes([2, 3]) + b'<?xml version="1.0"?><gpx version="1.1" creator="t">'
        b'<wpt lat="39.9" lon="116.4"><name>w</name></wpt><trk><trkseg><trkpt lat="39.9" lon="116.4"/>'
        b'<trkpt lat="39.91" lon="116.41"/></trkseg></trk></gpx>')
    put("earth_sources", "csv", bytes([2, 4]) + b"WKT,name\n\"POINT (116.4 39.9)\",a\n\"LINESTRING (0 0,1 1)\",b\n")
    tif = os.path.join(tmp, "cover.tif")
    subprocess.run([sys.executable, "-c",
                    "import sys\nfrom osgeo import gdal\n"
                    "d = gdal.GetDriverByName('GTiff').Create(sys.argv[1], 8, 4, 1, gdal.GDT_Byte)\n"
                    "d.SetGeoTransform((-180, 45, 0, 90, 0, -45)); d.SetProjection('EPSG:4326')\n"
                    "b = d.GetRasterBand(1); b.Fill(40); b.WriteRaster(0, 0, 2, 2, bytes([10, 20, 30, 40]))\n"
                    "d = None\n", tif], check=True)
    dictionary = ('<land_cover_dictionary><class name="forest" value="3"/><class name="water"/>'
                  '<class name="desert"/></land_cover_dictionary>')
    mappings = ('<land_cover_mappings><mapping value="40" class="forest"/><mapping value="10" class="water"/>'
                '<mapping value="20" class="desert"/></land_cover_mappings>')
    put("earth_sources", "land-cover", bytes([3]) + dictionary.encode() + b"\0" + mappings.encode() + b"\0"
        + open(tif, "rb").read())
    put("earth_sources", "prj-utm", bytes([4]) + b'PROJCS["WGS_1984_UTM_Zone_50N",GEOGCS["GCS_WGS_1984",'
        b'DATUM["D_WGS_1984",SPHEROID["WGS_1984",6378137.0,298.257223563]],PRIMEM["Greenwich",0.0],'
        b'UNIT["Degree",0.0174532925199433]],PROJECTION["Transverse_Mercator"],PARAMETER["False_Easting",500000.0],'
        b'PARAMETER["False_Northing",0.0],PARAMETER["Central_Meridian",117.0],PARAMETER["Scale_Factor",0.9996],'
        b'PARAMETER["Latitude_Of_Origin",0.0],UNIT["Meter",1.0]]')
    put("earth_sources", "prj-proj4", bytes([4]) + b"+proj=utm +zone=50 +datum=WGS84 +units=m +no_defs")
    put("earth_sources", "prj-epsg", bytes([4]) + b"EPSG:3857")


# ---- station and stream files ------------------------------------------------------

def station_files(tmp):
    put("station_files", "ftp-session", bytes([0]) + b"220 camera FTP ready\r\n331 password please\r\n"
        b"230-welcome\r\n more\r\n230 logged in\r\n200 binary\r\n250 CWD ok\r\n257 \"SET0001\" made\r\n"
        b"221 bye\r\n")
    put("station_files", "ftp-refused", bytes([0]) + b"220 ok\r\n530 not logged in\r\n")
    # A picture with an Exif capture time, as the cameras send them.
    jpg = os.path.join(tmp, "set.jpg")
    subprocess.run([sys.executable, "-c",
                    "import sys,cv2,numpy as np\n"
                    "open(sys.argv[1],'wb').write(cv2.imencode('.jpg',np.full((8,8,3),90,np.uint8))[1].tobytes())\n",
                    jpg], check=True)
    subprocess.run(["exiv2", "-q", "-M", "set Exif.Image.DateTime 2024:05:06 07:08:09",
                    "-M", "set Exif.Image.ImageDescription 1/2", "-M", "set Xmp.dc.title t", jpg], check=True)
    data = open(jpg, "rb").read()
    put("station_files", "picture", bytes([1]) + data)
    put("station_files", "jpg-to-tif", bytes([2]) + data)
    nine = [1, 0, 0.5, 0, 1, -0.25, 0, 0, 1]
    put("station_files", "reg-array", bytes([3]) + ("[%s]" % ",".join(["[%s]" % ",".join(map(str, nine))] * 3)).encode())
    put("station_files", "reg-object", bytes([3]) + ('{"IMG_1_2": %s, "IMG_1_3": %s, "IMG_1_4": [1, "x"]}'
                                                     % (nine, nine)).encode())
    put("station_files", "settings", bytes([4]) + b"[LINK_CONFIG]\ncrcSeed=0x1021\n[HUB_CONFIG]\ncameraUser=admin\n"
        b"cameraPassword=enc1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=\nsqlPassword=plain\n")
    put("station_files", "key-file", bytes([5]) + b"00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff\n"
        b"\0enc1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=")


def stream_files(tmp):
    def rtp(seq, ts, payload, marker=0):
        return struct.pack(">BBHII", 0x80, (marker << 7) | 96, seq, ts, 0x1234) + payload

    idr = rtp(1, 3000, b"\x65" + bytes(range(40)), 1)
    sr = struct.pack(">BBHI", 0x80, 200, 6, 0x1234) + bytes(20)
    frames = b"$\x00" + struct.pack(">H", len(idr)) + idr + b"$\x01" + struct.pack(">H", len(sr)) + sr
    put("stream_files", "interleaved", bytes([0]) + frames + b"RTSP/1.0 200 OK\r\nCSeq: 9\r\n\r\n" + frames)
    camera = b"\x01\x02\x03\x04" + struct.pack("<I", 8 + len(idr)) + idr
    put("stream_files", "camera", bytes([1]) + camera * 2)
    clip = os.path.join(tmp, "push.264")
    subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=32x32:rate=5",
                    "-frames:v", "4", "-c:v", "libx264", "-g", "4", "-f", "h264", clip], check=True)
    put("stream_files", "annexb", bytes([2]) + open(clip, "rb").read())
    put("stream_files", "annexb-three", bytes([2]) + b"\x00\x00\x01\x67\x42\x00\x00\x00\x00\x01\x68\xce"
        b"\x00\x00\x01\x65" + bytes(5000))


def platform_files(tmp):
    db = os.path.join(tmp, "objects.db")
    schema = open(os.path.join(TOP, "platform/objectdb/include/objectdb/Schema.h"), encoding="utf-8").read()
    create = "".join(part for part in schema.split("kCreateTables =", 1)[1].split(";\n", 1)[0].split('"')[1::2])
    con = sqlite3.connect(db)
    con.executescript(create)
    con.execute("INSERT INTO EnterProperty VALUES (6, 'e', 600, 0)")
    con.execute("INSERT INTO QuadTreeProperty VALUES (600, 6, '116,39,0', 2, 2, 1e7, '601,600,99999999999', '1,2,x,3')")
    con.execute("INSERT INTO QuadTreeProperty VALUES (601, 6, '116.5,39.5,0', 1, 1, 5000, '600', '')")
    attr = '<模型 文件名="house_crude.osgt"><Pt3d x="1" y="2" z="3">平移</Pt3d><Pt3d x="90" y="0" z="0">角度姿态</Pt3d></模型>'
    for oid, radius in ((1, 10), (2, 80)):
        con.execute("INSERT INTO ShowObjProperty (ID, EnterID, Name, Attribute, Radius, X, Y, Z) "
                    "VALUES (?, 6, 'b', ?, ?, 116.2, 39.2, 10)", (oid, attr.encode("gbk"), radius))
    con.commit()
    con.close()
    put("platform_files", "object-db", bytes([0]) + open(db, "rb").read())
    put("platform_files", "attribute", bytes([1]) + attr.encode())
    put("platform_files", "cameras", bytes([2]) + b"# f cx cy ...\n"
        b"1000 320 240 1 0 0 0 0 0 0 1 0 0 0 10 20 100 s1 IMG_1.jpg\n"
        b"1000 320 240 1 0 1 0 0 0 0 0 0 0 10 20 100 s1 IMG_2.jpg\n"
        b"1 0 0 0 10 20 100 s2 IMG_3.jpg\n\0"
        b"1000 0 320\n0 1000 240\n0 0 1\n")
    put("platform_files", "points", bytes([3, 3]) + b"# X Y Z n (camera u v) name\n"
        b"1 2 3 2 0 100.5 200.5 1 110 210 p1\n\n4 5 6 3 0 1 2 1 3 4 2 5 6 p2\n")


# ---- inspection --------------------------------------------------------------------

def inspection_grids():
    asc = "ncols 4\nnrows 3\nxllcorner 500000.0\nyllcorner 3400000.0\ncellsize 0.5\nNODATA_value -9999\n" \
          "1 2 3 4\n5 -9999 7 8\n9 10 11 +12\n"
    for reader in range(4):
        put("inspection_grids", "asc%d" % reader, bytes([reader]) + asc.encode())
    put("inspection_grids", "asc-short", bytes([1]) + b"ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\nnodata_value 0\n1 2\n")
    eo = ('<?xml version="1.0" encoding="utf-8"?>\n<BlocksExchange><Block><Photogroups><Photogroup><Name>cam</Name>'
          '<ImageDimensions><Width>4000</Width><Height>3000</Height></ImageDimensions><FocalLength>8.8</FocalLength>'
          '<SensorSize>6.4</SensorSize><PrincipalPoint><x>2000</x><y>1500</y></PrincipalPoint>'
          '<Photo><Id>1</Id><ImagePath>D:/a/IMG_1.jpg</ImagePath><Pose><Rotation><Omega>0.1</Omega><Phi>0.2</Phi>'
          '<Kappa>0.3</Kappa></Rotation><Center><x>500000</x><y>3400000</y><z>120</z></Center></Pose></Photo>'
          '</Photogroup></Photogroups></Block></BlocksExchange>\n')
    put("inspection_grids", "eo-xml", bytes([4]) + eo.encode())
    # The anomaly list: two patches (one with a 2 x 1 sub-grid, one empty).
    def patch(label, pid, values, ncols, nrows):
        lab = label.encode("gbk") + b"\0"
        return (struct.pack("<i", len(lab)) + lab + struct.pack("<i6f4i2dB2i2d2fi", pid, -1, 3.5, 2, 5, 0.5, 0.9,
                                                                1, 2, 3, 3, 500001.0, 3400001.0, 1, ncols, nrows,
                                                                500000.5, 3400000.0, 0.5, -9999, len(values))
                + struct.pack("<%df" % len(values), *values))
    put("inspection_grids", "classfi", bytes([5]) + struct.pack("<i", 2) + patch("深挖", 0, [2.0, 5.0], 2, 1)
        + patch("", 1, [], 0, 0))
    # The surface-model chain: two models of 6 x 5 cells, the later one raised in a block.
    def dsm(raise_by):
        rows = []
        for r in range(5):
            rows.append(" ".join(str(100 + (raise_by if 1 <= r <= 3 and 1 <= c <= 3 else 0)) for c in range(6)))
        return ("ncols 6\nnrows 5\nxllcorner 500000\nyllcorner 3400000\ncellsize 1\nNODATA_value -9999\n"
                + "\n".join(rows) + "\n").encode()
    put("inspection_grids", "chain", bytes([6, 1]) + dsm(0) + b"\0" + dsm(4))
    put("inspection_grids", "chain-utm", bytes([6, 4]) + dsm(0) + b"\0" + dsm(-3))


# ---- plug-ins' readers ------------------------------------------------------------

PY = "/usr/bin/python3"  # Debian's interpreter: the fixture makers need its numpy, openpyxl and xlwt


def record(name, data):
    """One file of a folder input (fuzzsupport::writeFolder)."""
    name = name.encode()
    return bytes([len(name)]) + name + struct.pack(">I", len(data)) + data


def folder_records(top):
    out = b""
    for root, _, files in sorted(os.walk(top)):
        for f in sorted(files):
            path = os.path.join(root, f)
            out += record(os.path.relpath(path, top), open(path, "rb").read())
    return out


def row(table, *values):
    """One row of a database input (fuzzsupport::writeDatabase)."""
    out = bytes([table])
    for v in values:
        if v is None:
            out += b"\0"
        elif isinstance(v, bool) or isinstance(v, int):
            out += b"\1" + struct.pack(">q", v)
        elif isinstance(v, float):
            out += b"\2" + struct.pack(">d", v)
        elif isinstance(v, bytes):
            out += b"\4" + struct.pack(">H", len(v)) + v
        else:
            t = v.encode()
            out += b"\3" + struct.pack(">H", len(t)) + t
    return out


def sheet_files(tmp):
    fixture = os.path.join(TOP, "platform/compat/tests/sheets_fixture.py")
    xlsx, xls = os.path.join(tmp, "s.xlsx"), os.path.join(tmp, "s.xls")
    subprocess.run([PY, fixture, "openpyxl-make", xlsx], check=True, cwd=tmp)
    subprocess.run([PY, fixture, "xlwt-make", xls], check=True, cwd=tmp)
    users = os.path.join(tmp, "users.xlsx")
    subprocess.run([PY, "-c", "import openpyxl, sys\nb = openpyxl.Workbook(); s = b.active\n"
                    "for r in [('张三', 'zhangsan', 'Pass1234'), ('李四', 'lisi', ''), (1001, 2, 3.5)]: s.append(r)\n"
                    "b.save(sys.argv[1])", users], check=True)
    for reader in range(5):
        put("sheet_files", "xlsx%d" % reader, bytes([reader]) + open(xlsx, "rb").read())
    for reader in (0, 2, 4):
        put("sheet_files", "xls%d" % reader, bytes([reader]) + open(xls, "rb").read())
    put("sheet_files", "users-xlsx", bytes([0]) + open(users, "rb").read())
    put("sheet_files", "users-utf8", bytes([3]) + "张三,zhangsan,Pass1234\r\n李四 lisi Pass5678\nbad,row\n".encode())
    put("sheet_files", "users-gbk", bytes([3]) + "王五/wangwu/Pass9999\n".encode("gbk"))
    # Workbook streams that the target lays out in a compound file: form 1
    # (first byte 5 + reader) as they are, form 2 (10 + reader) padded into
    # the file's sectors.
    sys.path.insert(0, os.path.dirname(fixture))
    import sheets_fixture

    points = sheets_fixture.xlwt_points().get_biff_data()
    small = sheets_fixture.biff8_shared_stream("small")[0]
    excel = sheets_fixture.biff8_shared_stream("excel")[0]
    for reader in (0, 1, 2):
        put("sheet_files", "records-xlwt%d" % reader, bytes([5 + reader]) + points)
    put("sheet_files", "records-shared-small", bytes([5 + 1]) + small)
    put("sheet_files", "records-shared-small-sectors", bytes([10 + 0]) + small)
    put("sheet_files", "records-shared-excel", bytes([5 + 2]) + excel)


def pointcloud_files(tmp):
    cloud = os.path.join(tmp, "cloud")
    subprocess.run([PY, "-c", "import sys, numpy as np\nsys.path.insert(0, sys.argv[1])\nimport octreecloud as oc\n"
                    "rng = np.random.default_rng(5)\nxyz = rng.uniform([100, 200, 10], [160, 260, 40], (40, 3))\n"
                    "flags = np.where(np.arange(40) % 3 == 0, 65537, 3).astype(np.uint32)\n"
                    "oc.write_cloud(sys.argv[2], {'xyz': xyz, 'flags': flags}, node_capacity=10, step=2, spacing=10.0,"
                    " projection='EPSG:32650', offset=[500000, 4400000, 5])",
                    os.path.join(TOP, "testing/octreecloud"), cloud], check=True)
    records = folder_records(cloud)
    put("pointcloud_files", "store", bytes([0]) + records)
    put("pointcloud_files", "host", bytes([1]) + records)
    desc = open(os.path.join(cloud, "cloud.js"), "rb").read()
    put("pointcloud_files", "cloud-js", bytes([2]) + desc)
    node = open(os.path.join(cloud, "data/r/r.bin"), "rb").read()
    put("pointcloud_files", "node", bytes([3, 0]) + node)
    put("pointcloud_files", "result-index", bytes([4]) + '<?xml version="1.0" encoding="UTF-8"?>\n<点云文件>\n'
        '    <点云文件路径 id="3">/data/clouds/airport</点云文件路径>\n    <障碍物分组>/data/jk/a.txt</障碍物分组>\n'
        '    <超限点>/data/jk/a_over.txt</超限点>\n</点云文件>\n'.encode())
    put("pointcloud_files", "over-limit", bytes([5]) + "编号  x  y  z  限高  类别  位置\r\n"
        "0  10.5  20.25  55  50  2  内水平面\r\n1  150  20  60  50  2  锥形面\r\n2  1  2\r\n".encode())


def pipe_files(tmp):
    points = [("J1", 500100.0, 3300100.0, 100.5, ""), ("J2", 500150.0, 3300100.0, 100.7, "阀门"),
              ("J3", 500150.0, 3300150.0, None, "x")]
    lines = [("JS1", "PE", "J1", "J2", 1.5, 1.6, "300", "DN"), ("JS2", "铸铁", "J2", "J3", 1.2, 1.1, "400X200", ""),
             ("JS3", "PE", "J3", "J3", 0.0, 0.0, "abc", None), ("JS4", "PE", "J1", "J9", 1.0, 1.0, "", "")]
    rows = b"".join(row(0, *p) for p in points) + b"".join(row(1, *l) for l in lines)
    for variant in range(4):
        put("pipe_files", "rows%d" % variant, bytes([0, variant]) + rows)
    db = os.path.join(tmp, "pipes.sqlite")
    con = sqlite3.connect(db)
    con.execute("CREATE TABLE ZNWK_JSPoint (物探点号 TEXT, X坐标 REAL, Y坐标 REAL, 地面高程 REAL, 备注 TEXT)")
    con.execute("CREATE TABLE ZNWK_JSLine (GID TEXT, 材质 TEXT, 起点物探号 TEXT, 终点物探号 TEXT, 起点埋深 REAL, "
                "终点埋深 REAL, 断面尺寸 TEXT, 管径 TEXT)")
    con.executemany("INSERT INTO ZNWK_JSPoint VALUES (?,?,?,?,?)", points)
    con.executemany("INSERT INTO ZNWK_JSLine VALUES (?,?,?,?,?,?,?,?)", lines)
    con.commit()
    con.close()
    put("pipe_files", "database", bytes([1]) + open(db, "rb").read())
    put("pipe_files", "pipe-xml", bytes([2]) + b"<pipeline><conn><str>/nowhere/pipes.sqlite</str></conn></pipeline>")
    put("pipe_files", "pipe-qmv", bytes([3]) + b"srs=EPSG:32649\nextent=500000 3300000 508000 3308000\nbaseZ=100\n")
    line = [[500100.0, 3300100.0], [500150.0, 3300100.0], [500150.0, 3300150.0]]
    geojson = ('{"type": "FeatureCollection", "crs": {"type": "name", "properties": {"name": "EPSG:32649"}}, '
               '"features": [{"type": "Feature", "properties": {"名称": "给水"}, "geometry": '
               '{"type": "LineString", "coordinates": %s}}, {"type": "Feature", "properties": {}, "geometry": '
               '{"type": "MultiLineString", "coordinates": [%s, [[500200, 3300200], [500200, 3300200]]]}}]}'
               % (line, line))
    put("pipe_files", "line-geojson", bytes([4, 0]) + geojson.encode())
    kml = ('<?xml version="1.0" encoding="UTF-8"?><kml xmlns="http://www.opengis.net/kml/2.2"><Document><Placemark>'
           '<name>管线</name><LineString><coordinates>113.0,29.8,0 113.001,29.8,0 113.001,29.801,0</coordinates>'
           '</LineString></Placemark></Document></kml>')
    put("pipe_files", "line-kml", bytes([4, 1]) + kml.encode())
    put("pipe_files", "line-csv", bytes([4, 3]) + b"WKT,name\n\"LINESTRING (113 29.8,113.001 29.8)\",a\n")
    gpx = ('<?xml version="1.0"?><gpx version="1.1" creator="t" xmlns="http://www.topografix.com/GPX/1/1"><trk><trkseg>'
           '<trkpt lat="29.8" lon="113.0"/><trkpt lat="29.801" lon="113.001"/></trkseg></trk></gpx>')
    put("pipe_files", "line-gpx", bytes([4, 4]) + gpx.encode())


def pipe_texts():
    put("pipe_texts", "tunnel", bytes([0]) + b"SetUpTunnel:4,3,10,500100,3300100,500200,3300100,500200,3300200")
    put("pipe_texts", "tunnel-remove", bytes([0]) + "删除隧道".encode())
    put("pipe_texts", "dig-line", bytes([1]) + b"DigByLine:2,500675,3300476,500675,3300474,501325,3300476,501325,3300474")
    outline = bytes([4]) + b"".join(struct.pack(">ii", x, y) for x, y in ((0, 0), (1000, 0), (1000, 1000), (0, 1000)))
    put("pipe_texts", "dig-region", bytes([2]) + outline + b"DigByRegion:3")
    put("pipe_texts", "opacity", bytes([3]) + b"Opacity:50")
    put("pipe_texts", "highlight", bytes([4]) + b"HighLight:JS0,WS0_0")
    put("pipe_texts", "layers", bytes([5]) + "LayerVisible:给水管点,井盖,0".encode())
    put("pipe_texts", "kml", bytes([6]) + b"OpenKml:net,1,1,0,1,1,1")
    put("pipe_texts", "visual", bytes([6]) + b"Visual:no,net")


def path_files():
    road = ('<?xml version="1.0" encoding="gb2312" standalone="yes" ?>\r\n<Roads>\r\n    <RoadPath>\r\n'
            '        <PathName Name="长安街" />\r\n        <Points>\r\n'
            '            <Point Point="-2.17544e+006 4.38521e+006 4.07014e+006 " />\r\n'
            '            <Point Point="-2175450.5 4385210.25 4070140 " />\r\n        </Points>\r\n    </RoadPath>\r\n'
            '    <RoadPath><PathName Name="空" /><Points /></RoadPath>\r\n</Roads>\r\n')
    put("path_files", "road-gbk", bytes([0]) + road.encode("gbk"))
    put("path_files", "road-utf8", bytes([0]) + road.replace("gb2312", "UTF-8").encode())
    put("path_files", "road-cut", bytes([0]) + road.encode("gbk")[:200])
    anim = ('<?xml version="1.0" encoding="UTF-8"?>\n<document>\n  <animation>\n    <name>巡视</name>\n'
            '    <id>0</id>\n    <viewEye>1 2 3 4 5 6 0 0 1 7 8 9 10 11 12 0 1 0 </viewEye>\n  </animation>\n'
            '</document>\n')
    put("path_files", "animation", bytes([1]) + anim.encode())
    put("path_files", "srs-origin", bytes([2]) + b"<a><b><SRSOrigin>420000.5,2880000,35.5</SRSOrigin></b></a>")
    put("path_files", "tracks", bytes([3]) + b"00001\x00100,35,01;100.5,35.5,01;\x00plane\x00101,36\x00"
        b"00001\x00102,37,01")
    put("path_files", "track-records", bytes([3]) + b"00002\x00116.391,39.907,2;116.392,39.908,x;116.393,,1;"
        b"200,10,1\x00plane\x00116.4,39.9,\x00")
    put("path_files", "regress-track-type", bytes([3]) + b"00003\x00116.394,39.909,1e300")
    put("path_files", "position", bytes([4]) + b"116.391abc\x00 39.907")
    put("path_files", "position-bad", bytes([4]) + b"abc\x001e999")


def record_files():
    record_txt = "startPolygon\r\n高后果区 一级\r\nendPolygon\r\nstartArea\r\n特殊区域\r\nendArea\r\nstartPoint\r\n阀室\nendPoint\r\n"
    put("record_files", "lineworks", bytes([0]) + record_txt.encode("gbk"))
    put("record_files", "patroltools", bytes([1]) + record_txt.encode("gbk"))
    put("record_files", "key-points", bytes([2]) + b"500100.5,3300100,12\n500200\t3300200\t13\n1/2/3\nx,1,2\n")
    prj = ('PROJCS["CGCS2000_3_Degree_GK_CM_114E",GEOGCS["GCS_China_Geodetic_Coordinate_System_2000",'
           'DATUM["D_China_2000",SPHEROID["CGCS2000",6378137.0,298.257222101]],PRIMEM["Greenwich",0.0],'
           'UNIT["Degree",0.0174532925199433]],PROJECTION["Gauss_Kruger"],PARAMETER["False_Easting",500000.0],'
           'PARAMETER["False_Northing",0.0],PARAMETER["Central_Meridian",114.0],PARAMETER["Scale_Factor",1.0],'
           'PARAMETER["Latitude_Of_Origin",0.0],UNIT["Meter",1.0]]')
    put("record_files", "prj", bytes([3]) + prj.encode())
    put("record_files", "estate", bytes([4, 0]) + row(0, 1, "住宅楼", 35.5, b"\x00\xff") + row(0, 2, None, None, None))
    put("record_files", "estate-odd", bytes([4, 1]) + row(0, "x", 1, b"1"))
    template = [1, "模板一", "mapModel/模板一.png", "mapModel/模板一map.png", 10, 20, "专题图", 5, 5, "SimSun", 24, 75,
                "north.png", 1, 2, "255,0,0;0,255,0", "道路;水系", 30, 20, 600, 400, "SimSun", 12, 50, "SimSun", 10, 50,
                1000.0, 1, 10, 500, 5, 1, "1:1000", 0, 0, 800, 600, 0, 0, 100, 100, 200, 20, 1.5, 0.5, 1, 0.01, 0.01]
    put("record_files", "templates", bytes([5]) + row(0, *template) + row(0, *([2, "模板二"] + [None] * 47)))
    put("record_files", "labels", bytes([6]) + row(0, "标注", 24.0, "255,0,0,255", "116.391,39.907,50", "icon/a.png", "")
        + row(0, "坏", "x", "1,2", "a,b,c", None, None))
    put("record_files", "bookmarks", bytes([7]) + row(0, "view1", "/data/b/view1.bmp", -2175450.5, 4385210.25,
                                                        4070140.0, 1500.0, 0.5, -0.7, 1)
        + row(0, "view2", None, "x", None, None, None, None, None, 0))
    put("record_files", "model-attributes", bytes([8, 0]) + row(0, 1, "厂房", 12.0, "备注"))
    put("record_files", "texts", bytes([9]) + "255,0,0,255\n116.391,39.907,50\naddmodels_3#m\n"
        "QueryModelInfo:12,500000.1,3300000.2,10,楼,A".encode())


def host_texts():
    line = b"500100.1234,3300100.5,500200,3300100,500200,3300200,"
    yes = b"\1" + b"\x80\0\0\0" * 3
    put("host_texts", "dig-line", bytes([0]) + line + b"\0" + yes)
    put("host_texts", "dig-region", bytes([1]) + line + b"\0" + yes)
    put("host_texts", "tunnel", bytes([2]) + line + b"\0" + yes)
    put("host_texts", "tunnel-cancel", bytes([2]) + line + b"\0\0")
    put("host_texts", "repeated-points", bytes([0]) + b"1,1,1,1,\0" + yes)
    put("host_texts", "bad-number", bytes([1]) + b"1,x,2,3,\0" + yes)
    put("host_texts", "sight", bytes([3]) + "12.5,30".encode() + b"\0")
    put("host_texts", "transect", bytes([4]) + b"1,2,3,4\0")
    put("host_texts", "animations", bytes([7]) + "巡视,返回".encode() + b"\0")
    put("host_texts", "unknown", bytes([8]) + b"Initosg\0x\0")
    kml = ('<?xml version="1.0" encoding="UTF-8"?>\n<kml xmlns="http://www.opengis.net/kml/2.2"><Document>'
           '<Placemark><name>给水</name><LineString><coordinates>116.3912,39.9071,0 116.3925,39.9080,0 '
           '116.3940,39.9082,0</coordinates></LineString></Placemark></Document></kml>\n')
    put("host_texts", "kml-line", bytes([9]) + kml.encode())
    put("host_texts", "kml-point", bytes([9]) + kml.replace("LineString", "Point").encode())


def view_texts():
    put("view_texts", "viewpoint", bytes([0]) + "设置三维视点:116.391,39.907,50,1500,-0.7,0.5".encode())
    put("view_texts", "viewpoint-bad", bytes([0]) + "设置三维视点:116.391,x,50,1e308,-1e308,nan".encode())
    outline = "-2178100,4388100,4069000,-2177800,4388100,4069000,-2177800,4387900,4069000,-2178100,4387900,4069000"
    put("view_texts", "hide-region", bytes([1]) + ("HideRegionalModel:" + outline).encode())
    put("view_texts", "remove-model", bytes([1]) + ("RemoveModel:" + outline).encode())
    put("view_texts", "query", bytes([2]) + "QueryModelInfo:12,500000.1,3300000.2,10,楼,A".encode())


def path_texts():
    z = b"\0"
    put("path_texts", "manager", bytes([0]) + "路径管理:长安街,环路1,".encode() + z + "设为当前:长安街".encode() + z
        + "漫游路径重命名:长安街 新街".encode() + z + "删除漫游路径:环路1".encode() + z + "清除当前:新街".encode())
    put("path_texts", "rename-taken", bytes([0]) + "漫游路径重命名:长安街 环路1".encode() + z
        + "漫游路径重命名:长安街 有,逗号".encode())
    put("path_texts", "name", bytes([1]) + "漫游路径名称:环路".encode() + z + "漫游路径名称:长安街".encode())


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--only")
    a = ap.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        steps = {
            "link": link_command, "media": link_media, "ftp": ftp_listing, "formula": processing_formula,
            "calibration": lambda: processing_calibration(tmp), "rtsp": rtsp_reply, "rtp": rtp_depacketiser,
            "webmap": webmap_messages, "h264": lambda: h264_index(tmp), "httpflv": lambda: httpflv_reader(tmp),
            "photogrammetry": lambda: photogrammetry(tmp), "earth": lambda: earth(tmp),
            "inspection": inspection_grids, "earth-sources": lambda: earth_sources(tmp),
            "station": lambda: station_files(tmp), "stream": lambda: stream_files(tmp),
            "platform": lambda: platform_files(tmp), "webmap-tiles": webmap_tiles,
            "sheets": lambda: sheet_files(tmp), "pointclouds": lambda: pointcloud_files(tmp),
            "pipes": lambda: pipe_files(tmp), "pipe-texts": pipe_texts, "paths": path_files,
            "records": record_files, "host-texts": host_texts,
            "view-texts": view_texts, "path-texts": path_texts,
        }
        for name, step in steps.items():
            if not a.only or a.only == name:
                step()


if __name__ == "__main__":
    main()
