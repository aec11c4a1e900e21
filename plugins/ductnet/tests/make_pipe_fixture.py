#!/usr/bin/python3
"""Pipe database fixture as SQL for the sqlite3 shell, and a DEM as an ASCII grid.

usage: make_pipe_fixture.py sql > fixture.sql      (then: sqlite3 pipes.sqlite < fixture.sql)
       make_pipe_fixture.py e2e > fixture.sql      (the net the globehost test looks at)
       make_pipe_fixture.py bench N > fixture.sql  (N water segments over the square, for bench/ductnet)
       make_pipe_fixture.py dem > dem.asc          (then: gdal_translate -a_srs EPSG:32649 dem.asc dem.tif)

The network lies in an 8 km square of UTM zone 49 north (X0, Y0 below): 64
leaf tiles of 1 km, segments kept inside one tile each (away from the
borders). Water (ZNWK_JS*) has round sections "300" and the special rows: a
vertical, a zero-length segment, an orphan end and a duplicate point number;
drainage (ZNWK_WS*) has "400X200" boxes and one "abc" section; rain water
(ZNWK_YS*) has a point table without the coordinate columns.
The DEM has 50 m pixels, reaches 1 km beyond the square and is level within
each leaf tile (heights step from tile to tile); every point lies on a pixel
centre at least 300 m inside its tile, so a resampling of the DEM that
reaches less far than that gives the pixel's own value there.
"""
import sys

X0, Y0, SIZE, PIX, MARGIN = 500000.0, 3300000.0, 8000.0, 50.0, 1000.0


def height(x, y):
    ti, tj = int((x - X0 + MARGIN) // 1000), int((y - Y0 + MARGIN) // 1000)
    return 100 + 0.7 * (ti % 5) + 0.4 * (tj % 3)


def centre(ix, iy):
    """Pixel centre (ix, iy) counted from the square's lower-left corner."""
    return X0 + (ix + 0.5) * PIX, Y0 + (iy + 0.5) * PIX


def sql():
    out = []
    for code in ("JS", "WS"):
        out.append(f'CREATE TABLE ZNWK_{code}Point (物探点号 TEXT, X坐标 REAL, Y坐标 REAL, 地面高程 REAL, 备注 TEXT);')
        out.append(f'CREATE TABLE ZNWK_{code}Line (GID TEXT, 材质 TEXT, 起点物探号 TEXT, 终点物探号 TEXT, '
                   f'起点埋深 REAL, 终点埋深 REAL, 断面尺寸 TEXT, 管径 TEXT);')
    out.append('CREATE TABLE ZNWK_YSPoint (物探点号 TEXT, 备注 TEXT);')
    out.append('CREATE TABLE ZNWK_YSLine (GID TEXT, 起点物探号 TEXT, 终点物探号 TEXT);')
    out.append("INSERT INTO ZNWK_YSPoint VALUES ('Y1', 'no coordinates');")
    out.append("INSERT INTO ZNWK_YSLine VALUES ('YS1', 'Y1', 'Y1');")

    def point(code, no, x, y):
        out.append(f"INSERT INTO ZNWK_{code}Point VALUES ('{no}', {x!r}, {y!r}, {height(x, y)!r}, '');")

    def line(code, gid, a, b, da, db, section):
        out.append(f"INSERT INTO ZNWK_{code}Line VALUES ('{gid}', 'PE', '{a}', '{b}', {da!r}, {db!r}, "
                   f"'{section}', 'DN');")

    n = 0
    for tx in range(8):
        for ty in range(8):
            # Three water segments and one drainage box per leaf tile, on
            # pixels 6..13 of the tile (a tile is 20 pixels wide).
            bx, by = tx * 20, ty * 20
            for k in range(3):
                a, b = f'J{tx}_{ty}_{k}a', f'J{tx}_{ty}_{k}b'
                point('JS', a, *centre(bx + 6 + 3 * k, by + 6))
                point('JS', b, *centre(bx + 6 + 3 * k, by + 11))
                line('JS', f'JS{n}', a, b, 1.5, 2.0 + 0.1 * k, '300')
                n += 1
            a, b = f'W{tx}_{ty}a', f'W{tx}_{ty}b'
            point('WS', a, *centre(bx + 6, by + 13))
            point('WS', b, *centre(bx + 13, by + 13))
            line('WS', f'WS{tx}_{ty}', a, b, 2.0, 2.0, '400X200' if (tx, ty) != (7, 7) else 'abc')
    # Special water rows, all in tile (0, 0).
    point('JS', 'V1', *centre(13, 6))
    point('JS', 'V2', *centre(13, 6))
    line('JS', 'VERTICAL', 'V1', 'V2', 1.0, 3.0, '300')
    point('JS', 'Z1', *centre(13, 9))
    line('JS', 'ZERO', 'Z1', 'Z1', 1.5, 1.5, '300')
    line('JS', 'ORPHAN', 'Z1', 'NOWHERE', 1.5, 1.5, '300')
    point('JS', 'D1', *centre(7, 10))
    point('JS', 'D1', *centre(7, 10))  # the same survey number twice
    point('JS', 'D2', *centre(8, 10))
    line('JS', 'DUPLICATE', 'D1', 'D2', 1.2, 1.2, '300')
    return '\n'.join(['BEGIN;'] + out + ['COMMIT;']) + '\n'


def e2e():
    """Hydrogen pipes (magenta), 4 m thick and 15 m above the ground, in a
    grid of 200 m segments round 311000, 3542000 (109 E, 32 N in UTM 49 N),
    with the special rows in the leaves round that point: a segment whose
    start has its survey number twice, one whose end is not in the point
    table and one of no length."""
    out = ['CREATE TABLE ZNWK_QGPoint (物探点号 TEXT, X坐标 REAL, Y坐标 REAL, 地面高程 REAL);',
           'CREATE TABLE ZNWK_QGLine (GID TEXT, 材质 TEXT, 起点物探号 TEXT, 终点物探号 TEXT, '
           '起点埋深 REAL, 终点埋深 REAL, 断面尺寸 TEXT);']
    for i in range(7):
        for j in range(7):
            out.append(f"INSERT INTO ZNWK_QGPoint VALUES ('P{i}_{j}', {310400 + 200 * i}, {3541400 + 200 * j}, 0);")
    for i in range(7):
        for j in range(7):
            if i < 6:
                out.append(f"INSERT INTO ZNWK_QGLine VALUES ('X{i}_{j}', 'PE', 'P{i}_{j}', 'P{i + 1}_{j}', -15, -15, '4000');")
            if j < 6:
                out.append(f"INSERT INTO ZNWK_QGLine VALUES ('Y{i}_{j}', 'PE', 'P{i}_{j}', 'P{i}_{j + 1}', -15, -15, '4000');")
    out.append("INSERT INTO ZNWK_QGPoint VALUES ('D1', 310500, 3541700, 0);")
    out.append("INSERT INTO ZNWK_QGPoint VALUES ('D1', 310500, 3541700, 0);")
    out.append("INSERT INTO ZNWK_QGPoint VALUES ('D2', 310700, 3541700, 0);")
    out.append("INSERT INTO ZNWK_QGLine VALUES ('DUPLICATE', 'PE', 'D1', 'D2', -15, -15, '4000');")
    out.append("INSERT INTO ZNWK_QGLine VALUES ('ORPHAN', 'PE', 'P2_2', 'NOWHERE', -15, -15, '4000');")
    out.append("INSERT INTO ZNWK_QGLine VALUES ('ZERO', 'PE', 'P3_3', 'P3_3', -15, -15, '4000');")
    # Buried military pipes (green), 2 m thick with their axes 6 m deep
    # (below the ground as the globe draws it from 600 m, a few metres under
    # the DEM): one across the middle diagonally, one west to east 42 m
    # south of it; seen only where the ground is opened or made transparent.
    out += ['CREATE TABLE ZNWK_JYPoint (物探点号 TEXT, X坐标 REAL, Y坐标 REAL, 地面高程 REAL);',
            'CREATE TABLE ZNWK_JYLine (GID TEXT, 材质 TEXT, 起点物探号 TEXT, 终点物探号 TEXT, '
            '起点埋深 REAL, 终点埋深 REAL, 断面尺寸 TEXT);']
    for no, x, y in (('B1', 310930, 3541950), ('B2', 311070, 3542050), ('B3', 310900, 3541958),
                     ('B4', 311100, 3541958)):
        out.append(f"INSERT INTO ZNWK_JYPoint VALUES ('{no}', {x}, {y}, 0);")
    out.append("INSERT INTO ZNWK_JYLine VALUES ('BURIED1', 'PE', 'B1', 'B2', 6, 6, '2000');")
    out.append("INSERT INTO ZNWK_JYLine VALUES ('BURIED2', 'PE', 'B3', 'B4', 6, 6, '2000');")
    return '\n'.join(['BEGIN;'] + out + ['COMMIT;']) + '\n'


def bench(count):
    """count water segments of 20 to 60 m, spread over the square's 64 leaf
    tiles (inside them), each between two points of its own."""
    import random
    rnd = random.Random(7)
    out = ['CREATE TABLE ZNWK_JSPoint (物探点号 TEXT, X坐标 REAL, Y坐标 REAL, 地面高程 REAL);',
           'CREATE TABLE ZNWK_JSLine (GID TEXT, 材质 TEXT, 起点物探号 TEXT, 终点物探号 TEXT, '
           '起点埋深 REAL, 终点埋深 REAL, 断面尺寸 TEXT);']
    for k in range(count):
        tx, ty = k % 8, (k // 8) % 8
        x = X0 + 1000 * tx + rnd.uniform(100, 800)
        y = Y0 + 1000 * ty + rnd.uniform(100, 800)
        out.append(f"INSERT INTO ZNWK_JSPoint VALUES ('a{k}', {x:.3f}, {y:.3f}, 0);")
        out.append(f"INSERT INTO ZNWK_JSPoint VALUES ('b{k}', {x + rnd.uniform(20, 60):.3f}, {y + 30:.3f}, 0);")
        out.append(f"INSERT INTO ZNWK_JSLine VALUES ('L{k}', 'PE', 'a{k}', 'b{k}', 1.5, 1.6, "
                   f"'{'300' if k % 3 else '400X200'}');")
    out.append('CREATE INDEX pt ON ZNWK_JSPoint(物探点号);')
    return '\n'.join(['BEGIN;'] + out + ['COMMIT;']) + '\n'


def dem():
    cols = rows = int((SIZE + 2 * MARGIN) / PIX)
    x_min, y_min = X0 - MARGIN, Y0 - MARGIN
    lines = [f'ncols {cols}', f'nrows {rows}', f'xllcorner {x_min!r}', f'yllcorner {y_min!r}', f'cellsize {PIX!r}']
    for r in range(rows):
        y = y_min + (rows - r - 0.5) * PIX
        lines.append(' '.join(f'{height(x_min + (c + 0.5) * PIX, y):.4f}' for c in range(cols)))
    return '\n'.join(lines) + '\n'


if __name__ == '__main__':
    if sys.argv[1] == 'bench':
        sys.stdout.write(bench(int(sys.argv[2])))
    else:
        sys.stdout.write({'sql': sql, 'e2e': e2e, 'dem': dem}[sys.argv[1]]())
