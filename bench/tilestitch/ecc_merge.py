"""The band-stack peer: for each capture, every band registered to the
reference band by OpenCV's ECC (affine motion, the model the stacks apply)
and warped onto it (nearest neighbour, as the stacks resample), written as
16-bit GeoTIFFs; the stacking itself is gdal_merge.py -separate, run by the
benchmark. Prints each band's recovered shift.

ecc_merge.py CAPTURES OUT COUNT"""
import os
import sys

import cv2
import numpy as np
from osgeo import gdal

captures, out, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
tags = ['555nm', '660nm', '710nm', '840nm']
reference = '710nm'
os.makedirs(out, exist_ok=True)
criteria = (cv2.TERM_CRITERIA_COUNT | cv2.TERM_CRITERIA_EPS, 50, 1e-3)


def read(path):
    ds = gdal.Open(path)
    return ds.GetRasterBand(1).ReadAsArray()


def write(path, arr):
    ds = gdal.GetDriverByName('GTiff').Create(path, arr.shape[1], arr.shape[0], 1, gdal.GDT_UInt16)
    ds.GetRasterBand(1).WriteArray(arr)
    ds = None


for k in range(1, count + 1):
    name = 'IMG_%04d' % k
    ref = read('%s/%s_%s.tif' % (captures, name, reference))
    template = ref.astype(np.float32)
    shifts = []
    for tag in tags:
        band = ref if tag == reference else read('%s/%s_%s.tif' % (captures, name, tag))
        if tag != reference:
            warp = np.eye(2, 3, dtype=np.float32)
            _, warp = cv2.findTransformECC(template, band.astype(np.float32), warp, cv2.MOTION_AFFINE, criteria, None, 5)
            band = cv2.warpAffine(band, warp, (ref.shape[1], ref.shape[0]),
                                  flags=cv2.INTER_NEAREST | cv2.WARP_INVERSE_MAP)
            shifts.append('%s %+.2f %+.2f' % (tag, warp[0, 2], warp[1, 2]))
        write('%s/%s_%s.tif' % (out, name, tag), band)
    print('%s: %s' % (name, ', '.join(shifts)))
