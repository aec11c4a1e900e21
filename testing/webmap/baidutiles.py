#!/usr/bin/python3
"""Tile arithmetic of the map service's projection, written on its own from the
published coefficients, to cross-check the widget's download order.

Usage: baidutiles.py LNG1,LAT1 LNG2,LAT2 ZOOM  -> prints one "x,y" per line in
the order the downloader fetches them (x outer, y inner)."""
import math
import sys

BANDS = [75, 60, 45, 30, 15, 0]
COEFFS = [
    [-0.0015702102444, 111320.7020616939, 1704480524535203, -10338987376042340, 26112667856603880,
     -35149669176653700, 26595700718403920, -10725012454188240, 1800819912950474, 82.5],
    [0.0008277824516172526, 111320.7020463578, 647795574.6671607, -4082003173.641316, 10774905663.51142,
     -15171875531.51559, 12053065338.62167, -5124939663.577472, 913311935.9512032, 67.5],
    [0.00337398766765, 111320.7020202162, 4481351.045890365, -23393751.19931662, 79682215.47186455,
     -115964993.2797253, 97236711.15602145, -43661946.33752821, 8477230.501135234, 52.5],
    [0.00220636496208, 111320.7020209128, 51751.86112841131, 3796837.749470245, 992013.7397791013,
     -1221952.21711287, 1340652.697009075, -620943.6990984312, 144416.9293806241, 37.5],
    [-0.0003441963504368392, 111320.7020576856, 278.2353980772752, 2485758.690035394, 6070.750963243378,
     54821.18345352118, 9540.606633304236, -2710.55326746645, 1405.483844121726, 22.5],
    [-0.0003218135878613132, 111320.7020701615, 0.00369383431289, 823725.6402795718, 0.46104986909093,
     2351.343141331292, 1.58060784298199, 8.77738589078284, 0.37238884252424, 7.45],
]


def planar(lng, lat):
    while lng > 180:
        lng -= 360
    while lng < -180:
        lng += 360
    lat = -74.0 if lat < -74 else (lat if lat < 74 else 74.0)
    c = None
    for band, cs in zip(BANDS, COEFFS):
        if lat >= band:
            c = cs
            break
    if c is None:
        for band, cs in reversed(list(zip(BANDS, COEFFS))):
            if lat <= -band:
                c = cs
                break
    sgn = lambda v: -1.0 if v < 0 else 1.0
    x = sgn(lng) * (c[0] + c[1] * abs(lng))
    t = abs(lat) / c[9]
    y = sgn(lat) * (c[2] + c[3] * t + c[4] * t ** 2 + c[5] * t ** 3 + c[6] * t ** 4 + c[7] * t ** 5 + c[8] * t ** 6)
    return x, y


def tile(lng, lat, zoom):
    x, y = planar(lng, lat)
    f = 2.0 ** (zoom - 18)
    px, py = math.floor(x * f), math.floor(y * f)
    return px // 256, py // 256


def tiles(a, b, zoom):
    ta, tb = tile(*a, zoom), tile(*b, zoom)
    x0, x1 = min(ta[0], tb[0]), max(ta[0], tb[0])
    y0, y1 = min(ta[1], tb[1]), max(ta[1], tb[1])
    return [(x, y) for x in range(x0, x1 + 1) for y in range(y0, y1 + 1)]


if __name__ == "__main__":
    a = tuple(float(v) for v in sys.argv[1].split(",")[:2])
    b = tuple(float(v) for v in sys.argv[2].split(",")[:2])
    for x, y in tiles(a, b, int(sys.argv[3])):
        print("%d,%d" % (x, y))
