#!/usr/bin/python3
"""Point features fixture: SQL for the sqlite3 shell, and the expected arms.

usage: make_point_fixture.py sql > points.sql   (then: sqlite3 points.sqlite < points.sql)
       make_point_fixture.py e2e                (water wells added to make_pipe_fixture.py's e2e net)
       make_point_fixture.py arms               (the arms at P1 as "start|end dx dy dz r" lines)
       make_point_fixture.py ground             (each point as "GID x y ground-height" lines)

The points lie on pixel centres of the DEM of make_pipe_fixture.py, inside
one leaf tile (the ground is level there), two deeper wells and a sewage grate in others. Drainage (WS): P1 is a tee that
is also an inspection well, the start of three lines (one of no length) and
the end of one; P2's property is the tee title followed by a blank. Cable TV
(DS) has an empty point table, power (GD) none, water (JS) a point table
without the property and facility columns.
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_pipe_fixture import X0, Y0, height  # noqa: E402

P = {'P1': (X0 + 2425, Y0 + 2425), 'P2': (X0 + 2525, Y0 + 2425), 'P3': (X0 + 2425, Y0 + 2575),
     'P4': (X0 + 2325, Y0 + 2475), 'P5': (X0 + 4425, Y0 + 4425), 'P6': (X0 + 5425, Y0 + 4425),
     'P7': (X0 + 6425, Y0 + 5425), 'P8': (X0 + 7425, Y0 + 7425)}
# (gid, start, end, start depth, end depth, section)
LINES = [('L1', 'P1', 'P2', 1.0, 1.0, '300'), ('L2', 'P1', 'P3', 1.0, 2.0, '800X600'),
         ('L3', 'P4', 'P1', 1.0, 1.0, 'DN300'), ('L4', 'P1', 'P1', 1.0, 1.0, '300')]
# (gid, number, depth, property, facility)
POINTS = [('G1', 'P1', 0.0, '三通', '检修井'), ('G2', 'P2', 1.5, '三通 ', ''),
          ('G3', 'P3', 0.0, '弯头', ''), ('G4', 'P4', 0.0, '', '检修井'),
          ('G5', 'P5', -3.0, '', '检修井'), ('G6', 'P6', 1.5, '', '检修井'), ('G7', 'P7', 0.7, '', '污篦'),
          ('G8', 'P8', 0.0, '排气阀', '排气阀')]

# Street lighting (LD): two lamps and a pole riser (gid, number, depth, facility).
LAMPS = [('LD1', 'P5', 0.0, '路灯'), ('LD2', 'P6', 1.5, '路灯'), ('LD3', 'P5', 0.0, '上杆')]


def sql():
    out = ['CREATE TABLE ZNWK_WSPoint (GID TEXT, 物探点号 TEXT, X坐标 REAL, Y坐标 REAL, 地面高程 REAL, '
           '深度 REAL, 测点性质 TEXT, 附属设施 TEXT);',
           'CREATE TABLE ZNWK_WSLine (GID TEXT, 材质 TEXT, 起点物探号 TEXT, 终点物探号 TEXT, '
           '起点埋深 REAL, 终点埋深 REAL, 断面尺寸 TEXT);',
           'CREATE TABLE ZNWK_DSPoint (GID TEXT, 物探点号 TEXT, X坐标 REAL, Y坐标 REAL, 测点性质 TEXT, 附属设施 TEXT);',
           'CREATE TABLE ZNWK_JSPoint (GID TEXT, 物探点号 TEXT, X坐标 REAL, Y坐标 REAL);',
           "INSERT INTO ZNWK_JSPoint VALUES ('J1', 'Q1', 1.0, 2.0);",
           'CREATE TABLE ZNWK_LDPoint (GID TEXT, 物探点号 TEXT, X坐标 REAL, Y坐标 REAL, 深度 REAL, 附属设施 TEXT);']
    for gid, no, depth, facility in LAMPS:
        out.append(f"INSERT INTO ZNWK_LDPoint VALUES ('{gid}', '{no}', {P[no][0]!r}, {P[no][1]!r}, {depth!r}, '{facility}');")
    for gid, no, depth, prop, fac in POINTS:
        x, y = P[no]
        out.append(f"INSERT INTO ZNWK_WSPoint VALUES ('{gid}', '{no}', {x!r}, {y!r}, {height(x, y)!r}, "
                   f"{depth!r}, '{prop}', '{fac}');")
    for gid, a, b, da, db, section in LINES:
        out.append(f"INSERT INTO ZNWK_WSLine VALUES ('{gid}', 'PE', '{a}', '{b}', {da!r}, {db!r}, '{section}');")
    return '\n'.join(out) + '\n'


def arms():
    out = []
    for which in ('start', 'end'):
        for gid, a, b, da, db, section in LINES:
            if (a if which == 'start' else b) != 'P1':
                continue
            s = (*P[a], height(*P[a]) - da)
            e = (*P[b], height(*P[b]) - db)
            d = [e[i] - s[i] for i in range(3)] if which == 'start' else [s[i] - e[i] for i in range(3)]
            n = math.sqrt(sum(c * c for c in d))
            if n == 0:
                continue
            w = float(section) if section[0].isdigit() and 'X' not in section else (
                float(section.split('X')[0]) if section[0].isdigit() else 0.0)
            out.append(f'{which} {0.2 * d[0] / n:.12f} {0.2 * d[1] / n:.12f} {0.2 * d[2] / n:.12f} '
                       f'{1.1 * w / 2000:.12f}')
    return '\n'.join(out) + '\n'


def ground():
    return ''.join(f'{gid} {P[no][0]!r} {P[no][1]!r} {height(*P[no])!r}\n' for gid, no, *_ in POINTS + LAMPS)


def e2e():
    """Four water inspection wells 10 m off the e2e net's middle (311000,
    3542000), one in each leaf round it, clear of the hydrogen tubes; water
    has no lines."""
    out = ['CREATE TABLE ZNWK_JSPoint (GID TEXT, 物探点号 TEXT, X坐标 REAL, Y坐标 REAL, 地面高程 REAL, '
           '深度 REAL, 测点性质 TEXT, 附属设施 TEXT);',
           'CREATE TABLE ZNWK_JSLine (GID TEXT, 材质 TEXT, 起点物探号 TEXT, 终点物探号 TEXT, '
           '起点埋深 REAL, 终点埋深 REAL, 断面尺寸 TEXT);']
    for k, (dx, dy) in enumerate([(-10, -10), (10, -10), (-10, 10), (10, 10)]):
        out.append(f"INSERT INTO ZNWK_JSPoint VALUES ('W{k}', 'W{k}', {311000 + dx}, {3542000 + dy}, 0, 0, '', '检修井');")
    return '\n'.join(['BEGIN;'] + out + ['COMMIT;']) + '\n'


if __name__ == '__main__':
    sys.stdout.write({'sql': sql, 'arms': arms, 'ground': ground, 'e2e': e2e}[sys.argv[1]]())
