#!/usr/bin/python3
"""Obstacle sheets: bench_obstacles (the dock's export and import through
platform/compat) beside openpyxl writing and reading the same 19 columns of
text. One pinned CPU, medians of --repeat runs.

    /usr/bin/python3 bench/gizmo/obstacles_bench.py build [--rows 10000] [--cpu 2] [--repeat 3]
"""
import argparse, os, statistics, subprocess, sys, tempfile, time

PEER = r'''
import sys, time, openpyxl
path, n = sys.argv[1], int(sys.argv[2])
caps = ["序号","大单位名称","机场名称","机场级别","机场类型","障碍物类别","障碍物名称","建设单位","建设年代",
        " 建设高度","超高高度","超高属性","所处净空位置","所在净空限制面","距离","坐标:x","坐标:y","坐标:z","面积"]
g = lambda v: "%.6g" % v
rows = [[str(r + 1), "一分部", "测试机场", "二级", "军用", "未分类", "", "", "", g(60 + r % 97 * 0.25),
         g(r % 13 * 0.5), "", "内水平面", "", "", g(116.3 + r * 1e-5), g(39.9 + r * 1e-5), g(50 + r % 7),
         g(100 + r)] for r in range(n)]
t = time.perf_counter()
wb = openpyxl.Workbook(); ws = wb.active
ws.append(caps)
for row in rows: ws.append(row)
wb.save(path)
e = time.perf_counter() - t
t = time.perf_counter()
ws = openpyxl.load_workbook(path).worksheets[0]
got = [["" if v is None else str(v) for v in r] for r in ws.iter_rows(min_row=2, values_only=True)]
assert len(got) == n
print("%.4f %.4f" % (e, time.perf_counter() - t))
'''


def main():
    a = argparse.ArgumentParser()
    a.add_argument("build")
    a.add_argument("--rows", type=int, default=10000)
    a.add_argument("--cpu", type=int, default=2)
    a.add_argument("--repeat", type=int, default=3)
    o = a.parse_args()
    subprocess.run(["cmake", "--build", o.build, "--target", "bench_obstacles"], check=True,
                   stdout=subprocess.DEVNULL)
    pin = ["taskset", "-c", str(o.cpu)]
    with tempfile.TemporaryDirectory() as d:
        def run(cmd):
            out = subprocess.run(pin + cmd, check=True, capture_output=True, text=True).stdout.split()
            return float(out[0]), float(out[1])
        ours = [run([os.path.join(o.build, "bench", "bench_obstacles"), d, str(o.rows)]) for _ in range(o.repeat)]
        peer = [run(["/usr/bin/python3", "-c", PEER, os.path.join(d, "peer.xlsx"), str(o.rows)])
                for _ in range(o.repeat)]
    med = lambda xs, i: statistics.median(x[i] for x in xs)
    print("| %d rows x 19 | export s | import s |" % o.rows)
    print("|---|---|---|")
    print("| ours (compat) | %.3f | %.3f |" % (med(ours, 0), med(ours, 1)))
    print("| openpyxl | %.3f | %.3f |" % (med(peer, 0), med(peer, 1)))
    print("| ratio ours / openpyxl | %.2f | %.2f |" % (med(ours, 0) / med(peer, 0), med(ours, 1) / med(peer, 1)))


if __name__ == "__main__":
    sys.exit(main())
