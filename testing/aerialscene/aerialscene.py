"""Synthetic UAV images over a known orthophoto (see README.md)."""
import os
import subprocess

import cv2
import numpy as np
from osgeo import gdal

gdal.UseExceptions()

MAGENTA = (250, 20, 250)


def ortho(width, height, seed, markers=(), marker_px=5):
    """RGB texture (height x width x 3, uint8) with blobs, lines and rings at
    several scales; markers: (col, row) pixel centres painted magenta."""
    rng = np.random.default_rng(seed)
    img = np.zeros((height, width, 3), np.float32)
    for scale, weight in ((64, 70.0), (16, 50.0), (4, 35.0)):
        small = rng.normal(0, 1, (height // scale + 2, width // scale + 2, 3)).astype(np.float32)
        img += weight * cv2.resize(small, (width, height), interpolation=cv2.INTER_CUBIC)
    img += 120
    out = np.clip(img, 10, 235).astype(np.uint8)
    for _ in range(width * height // 900):
        c = tuple(int(v) for v in rng.integers(20, 235, 3))
        x, y = int(rng.integers(0, width)), int(rng.integers(0, height))
        kind = rng.integers(0, 3)
        if kind == 0:
            cv2.circle(out, (x, y), int(rng.integers(3, 14)), c, -1)
        elif kind == 1:
            cv2.rectangle(out, (x, y), (x + int(rng.integers(4, 25)), y + int(rng.integers(4, 25))), c, -1)
        else:
            cv2.line(out, (x, y), (x + int(rng.integers(-30, 30)), y + int(rng.integers(-30, 30))), c, 2)
    out = cv2.GaussianBlur(out, (3, 3), 0.7)
    out[..., 1] = np.maximum(out[..., 1], 100)   # nothing but the markers is magenta
    h = marker_px // 2
    for (mx, my) in markers:
        x, y = int(round(mx)), int(round(my))
        out[y - h:y + h + 1, x - h:x + h + 1] = MAGENTA
    return out


def sample(img, cols, rows):
    """Bilinear samples of img at fractional pixel positions (pixel centres at
    integers); outside -> 0 (kept non-zero inside by the texture's floor)."""
    m1 = cols.astype(np.float32)
    m2 = rows.astype(np.float32)
    return cv2.remap(img, m1, m2, cv2.INTER_LINEAR, borderMode=cv2.BORDER_CONSTANT, borderValue=0)


def overlay_tile(img, gsd, west, north, ec, nc, yaw_deg, width, height, s):
    """The tile the overlay mosaic lays at (ec, nc) with heading yaw: source
    pixel centre (x, y) lies s * R (x - W/2, y - H/2) east/south of the centre."""
    th = yaw_deg / 180 * 3.1415926536
    c, sn = np.cos(th), np.sin(th)
    x, y = np.meshgrid(np.arange(width) + 0.5 - width / 2, np.arange(height) + 0.5 - height / 2)
    east = ec + s * (c * x - sn * y)
    south = s * (sn * x + c * y)
    northing = nc - south
    return sample(img, (east - west) / gsd - 0.5, (north - northing) / gsd - 0.5)


def rotation(yaw_deg, tilt_x_deg, tilt_y_deg):
    """World (east, north, up) to camera (x right, y up, z back) rotation of a
    camera headed yaw (clockwise from north) and tilted about its x and y."""
    def rx(a):
        a = np.radians(a)
        return np.array([[1, 0, 0], [0, np.cos(a), -np.sin(a)], [0, np.sin(a), np.cos(a)]])

    def ry(a):
        a = np.radians(a)
        return np.array([[np.cos(a), 0, np.sin(a)], [0, 1, 0], [-np.sin(a), 0, np.cos(a)]])
    t = np.radians(yaw_deg)
    # heading: image up points to (sin t, cos t) on the map
    rz = np.array([[np.cos(t), -np.sin(t), 0], [np.sin(t), np.cos(t), 0], [0, 0, 1]])
    return rx(tilt_x_deg) @ ry(tilt_y_deg) @ rz


def camera_frame(img, gsd, west, north, centre, R, f, width, height):
    """Pinhole view of the ortho's plane (height 0) from centre (E, N, Z):
    pixel (c, r) sees the ray R^T ((c - W/2) / f, (H/2 - r) / f, -1)."""
    c, r = np.meshgrid(np.arange(width, dtype=np.float64), np.arange(height, dtype=np.float64))
    d = np.stack([(c - width / 2) / f, (height / 2 - r) / f, -np.ones_like(c)], axis=-1) @ R
    lam = -centre[2] / d[..., 2]
    east = centre[0] + lam * d[..., 0]
    northing = centre[1] + lam * d[..., 1]
    return sample(img, (east - west) / gsd - 0.5, (north - northing) / gsd - 0.5)


def _cs2cs(args, pairs):
    text = ''.join('%.10f %.10f\n' % p for p in pairs)
    out = subprocess.run(['cs2cs', '-f', '%.10f'] + args, input=text, capture_output=True, text=True, check=True)
    return [tuple(float(v) for v in line.split()[:2]) for line in out.stdout.strip().splitlines()]


def utm_def(zone, south, ellps='WGS84'):
    return ['+proj=utm', '+zone=%d' % zone, '+ellps=%s' % ellps] + (['+south'] if south else [])


def utm_to_lonlat(points, zone, south=False, ellps='WGS84'):
    return _cs2cs(utm_def(zone, south, ellps) + ['+to', '+proj=latlong', '+ellps=%s' % ellps], points)


def lonlat_to_utm(points, zone, south=False, ellps='WGS84'):
    return _cs2cs(['+proj=latlong', '+ellps=%s' % ellps, '+to'] + utm_def(zone, south, ellps), points)


def tag_args(lon, lat, alt, yaw, pitch, roll, focal_mm):
    """exiftool's arguments for EXIF GPS and focal length and DJI XMP
    attitude (attributes, as DJI cameras write them)."""
    return ['-GPSLatitude=%.10f' % abs(lat), '-GPSLatitudeRef=%s' % ('S' if lat < 0 else 'N'),
            '-GPSLongitude=%.10f' % abs(lon), '-GPSLongitudeRef=%s' % ('W' if lon < 0 else 'E'),
            '-GPSAltitude=%.3f' % alt, '-FocalLength=%.4f' % focal_mm,
            '-XMP-drone-dji:FlightYawDegree=%.4f' % yaw,
            '-XMP-drone-dji:GimbalPitchDegree=%.4f' % pitch,
            '-XMP-drone-dji:GimbalRollDegree=%.4f' % roll]


def tag_images(tags, xmp_elements=False):
    """tags: (path, lon, lat, alt, yaw, pitch, roll, focal_mm) rows, each
    tagged as tag_image() tags it; one exiftool run for all of them. With
    xmp_elements the attitude is written as elements
    (<drone-dji:FlightYawDegree>12.5</drone-dji:FlightYawDegree>), as other
    writers store it, instead of attributes."""
    args = []
    for path, *values in tags:
        args += tag_args(*values) + [path, '-execute']
    form = [] if xmp_elements else ['-api', 'Compact=Shorthand']
    if args:
        subprocess.run(['exiftool', '-@', '-', '-common_args', '-q', '-overwrite_original'] + form,
                       input='\n'.join(args) + '\n', text=True, check=True)


def tag_image(path, lon, lat, alt, yaw, pitch, roll, focal_mm):
    """EXIF GPS and focal length, DJI XMP attitude (attributes, as DJI
    cameras write them)."""
    tag_images([(path, lon, lat, alt, yaw, pitch, roll, focal_mm)])


def write_jpeg(path, rgb, quality=95):
    cv2.imwrite(path, cv2.cvtColor(rgb, cv2.COLOR_RGB2BGR), [cv2.IMWRITE_JPEG_QUALITY, quality])


def write_geotiff(path, arr, dtype=gdal.GDT_Byte, geotransform=None, epsg=None):
    a = arr if arr.ndim == 3 else arr[..., None]
    ds = gdal.GetDriverByName('GTiff').Create(path, a.shape[1], a.shape[0], a.shape[2], dtype)
    for b in range(a.shape[2]):
        ds.GetRasterBand(b + 1).WriteArray(a[..., b])
    if geotransform:
        ds.SetGeoTransform(geotransform)
    if epsg:
        from osgeo import osr
        srs = osr.SpatialReference()
        srs.ImportFromEPSG(epsg)
        ds.SetProjection(srs.ExportToWkt())
    ds = None


def read_mosaic(path):
    """Pixels (rows x cols x bands) and GDAL's geotransform (from the world file)."""
    ds = gdal.Open(path)
    arr = np.dstack([ds.GetRasterBand(b + 1).ReadAsArray() for b in range(ds.RasterCount)])
    return arr, ds.GetGeoTransform()


def marker_offsets(path, truth, search_m=3.0):
    """For every true marker (E, N): the magenta centroid's offset in mosaic
    pixels (GDAL's reading of the world file), or None when not found."""
    arr, gt = read_mosaic(path)
    mask = (arr[..., 0] > 180) & (arr[..., 1] < 90) & (arr[..., 2] > 180)
    out = []
    for (e, n) in truth:
        col = (e - gt[0]) / gt[1]
        row = (n - gt[3]) / gt[5]
        r = int(search_m / gt[1])
        c0, r0 = int(col) - r, int(row) - r
        if c0 < 0 or r0 < 0 or c0 + 2 * r >= arr.shape[1] or r0 + 2 * r >= arr.shape[0]:
            out.append(None)
            continue
        win = mask[r0:r0 + 2 * r, c0:c0 + 2 * r]
        ys, xs = np.nonzero(win)
        if len(xs) == 0:
            out.append(None)
            continue
        # pixel centres of the found pixels against the true point in pixel units
        out.append((c0 + xs.mean() + 0.5 - col, r0 + ys.mean() + 0.5 - row))
    return out


def band_capture(folder, name, img16_bands, shifts, band_names, yaw, pitch, roll, xmp_ns='Camera'):
    """16-bit band files <name>_<band>.tif of one exposure, band k shifted by
    shifts[k] (dx, dy pixels), each with an XMP packet holding its band name
    and the attitude as elements."""
    paths = []
    for k, (band, tag) in enumerate(zip(img16_bands, band_names)):
        dx, dy = shifts[k]
        M = np.float32([[1, 0, dx], [0, 1, dy]])
        moved = cv2.warpAffine(band, M, (band.shape[1], band.shape[0]), flags=cv2.INTER_LINEAR,
                               borderMode=cv2.BORDER_REFLECT)
        p = os.path.join(folder, '%s_%s.tif' % (name, tag))
        ds = gdal.GetDriverByName('GTiff').Create(p, band.shape[1], band.shape[0], 1, gdal.GDT_UInt16)
        ds.GetRasterBand(1).WriteArray(moved)
        bandname = {'555nm': 'GREEN', '660nm': 'RED', '710nm': 'Red Edge', '840nm': 'NIR'}.get(tag, tag)
        words = bandname.split(' ')
        if len(words) == 2:
            bn = '<%s:BandName>%s %s</%s:BandName>' % (xmp_ns, words[0], words[1], xmp_ns)
        else:
            bn = '<%s:BandName>%s</%s:BandName>' % (xmp_ns, bandname, xmp_ns)
        xmp = ("<x:xmpmeta xmlns:x='adobe:ns:meta/'>\n<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>\n"
               " <rdf:Description rdf:about='' xmlns:%s='http://pix4d.com/camera/1.0/'>\n"
               "  %s\n  <%s:Yaw>%.3f</%s:Yaw>\n  <%s:Pitch>%.3f</%s:Pitch>\n  <%s:Roll>%.3f</%s:Roll>\n"
               " </rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n") % (
            xmp_ns, bn, xmp_ns, yaw, xmp_ns, xmp_ns, pitch, xmp_ns, xmp_ns, roll, xmp_ns)
        ds.SetMetadata([xmp], 'xml:XMP')
        ds = None
        paths.append(p)
    return paths


def strip_scene(folder, seed=21, frames=7, width=640, height=480, f=800.0, altitude=80.0, overlap=0.7,
                zone=33, west=447000.0, north=5412200.0, tag=True):
    """A north-bound strip of tilted frames (1 to 3 degrees) over a marked
    ortho; writes frame_<k>.jpg (tagged) into folder and returns the poses,
    the marker truth and the ortho (with its gsd, west, north)."""
    gsd = 0.05
    W, H = 1600, 3200
    rng = np.random.default_rng(seed)
    mk = [(float(x), float(y)) for x in (420, 800, 1180) for y in range(500, 2900, 300)]
    img = ortho(W, H, seed, markers=mk, marker_px=13)
    truth = [(west + (x + 0.5) * gsd, north - (y + 0.5) * gsd) for (x, y) in mk]
    frame_gsd = altitude / f
    base = (1 - overlap) * height * frame_gsd
    poses = []
    for k in range(frames):
        e = west + 40.0 + rng.normal(0, 0.5)
        n = north - 150.0 + 20.0 + k * base
        yaw = 2.0 * np.sin(0.7 * k)
        tx, ty = 2.0 + 0.5 * np.sin(k), -1.5 + 0.4 * np.cos(k)
        R = rotation(yaw, tx, ty)
        frame = camera_frame(img, gsd, west, north, (e, n, altitude), R, f, width, height)
        frame = np.clip(frame.astype(np.float32) + rng.normal(0, 1.5, frame.shape), 1, 255).astype(np.uint8)
        poses.append(dict(e=e, n=n, z=altitude, yaw=yaw, tx=tx, ty=ty, frame=frame))
    lonlat = utm_to_lonlat([(p['e'], p['n']) for p in poses], zone)
    tags = []
    for k, (p, (lon, lat)) in enumerate(zip(poses, lonlat)):
        p['lon'], p['lat'] = lon, lat
        if tag:
            path = os.path.join(folder, 'frame_%02d.jpg' % k)
            write_jpeg(path, p['frame'], 97)
            tags.append((path, lon, lat, altitude, p['yaw'], -90.0 + p['tx'], p['ty'], f * 0.0048))
    tag_images(tags)
    return poses, truth, (img, gsd, west, north)


def block_shifts(mosaic_path, ortho_img, gsd, west, north, block=96):
    """Shift (pixels) of every well-covered block of the mosaic against the
    ortho resampled onto the mosaic's grid, by phase correlation."""
    arr, gt = read_mosaic(mosaic_path)
    rows, cols = arr.shape[:2]
    cc, rr = np.meshgrid(np.arange(cols) + 0.5, np.arange(rows) + 0.5)
    east = gt[0] + cc * gt[1]
    nor = gt[3] + rr * gt[5]
    ref = sample(ortho_img, (east - west) / gsd - 0.5, (north - nor) / gsd - 0.5)
    if arr.shape[2] >= 3:
        g1 = cv2.cvtColor(arr[..., :3], cv2.COLOR_RGB2GRAY).astype(np.float32)
    else:
        g1 = arr[..., 0].astype(np.float32) / (256.0 if arr.dtype == np.uint16 else 1.0)
    g2 = cv2.cvtColor(ref, cv2.COLOR_RGB2GRAY).astype(np.float32)
    covered = (arr[..., 0] > 0) & (ref[..., 0] > 0)
    g1 = g1.astype(np.float32)
    shifts = []
    win = cv2.createHanningWindow((block, block), cv2.CV_32F)
    for r in range(0, rows - block, block // 2):
        for c in range(0, cols - block, block // 2):
            if covered[r:r + block, c:c + block].mean() < 0.98:
                continue
            (dx, dy), _ = cv2.phaseCorrelate(g2[r:r + block, c:c + block], g1[r:r + block, c:c + block], win)
            shifts.append((c, r, dx, dy))
    return shifts


def exif_items(lon, lat, alt, focal_mm):
    """The EXIF items of a stacked image in GDAL's text forms."""
    def dms(v):
        v = abs(v)
        d = int(v)
        m = int((v - d) * 60)
        return '(%d) (%d) (%.6f)' % (d, m, (v - d - m / 60.0) * 3600)
    return {'EXIF_GPSLongitude': dms(lon), 'EXIF_GPSLongitudeRef': 'W' if lon < 0 else 'E',
            'EXIF_GPSLatitude': dms(lat), 'EXIF_GPSLatitudeRef': 'S' if lat < 0 else 'N',
            'EXIF_GPSAltitude': '(%.3f)' % alt, 'EXIF_FocalLength': '(%.4f)' % focal_mm}


def write_stack_frame(path, grey16, lon, lat, alt, yaw, pitch, roll, focal_mm, basic=1):
    """A one-band 16-bit frame as the band stacks carry their pose."""
    ds = gdal.GetDriverByName('GTiff').Create(path, grey16.shape[1], grey16.shape[0], 1, gdal.GDT_UInt16)
    ds.GetRasterBand(1).WriteArray(grey16)
    md = exif_items(lon, lat, alt, focal_mm)
    md.update({'Yaw': '%.4f' % yaw, 'Pitch': '%.4f' % pitch, 'Roll': '%.4f' % roll, 'basicBand': str(basic),
               'band1': 'NIR'})
    ds.SetMetadata(md)
    ds = None
