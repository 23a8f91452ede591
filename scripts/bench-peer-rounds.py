#!/usr/bin/python3
"""The rounds of scripts/bench-peer: runs dizerivuz-snapshot, scripts/peer-vtk.py and gnuplot
on each picture, each once a round in an order that turns from round to round, and prints the
medians of wall time and peak resident size as a Markdown table.
Usage: bench-peer-rounds.py SNAPSHOT WORK_DIR WxH NAME:ROUNDS...  (WORK_DIR holds NAME.bmp)"""
import os
import statistics
import subprocess
import sys

from bench_support import bmp_layout, run

snapshot, work, size = sys.argv[1], sys.argv[2], sys.argv[3]
pictures = [(arg.split(":")[0], int(arg.split(":")[1])) for arg in sys.argv[4:]]
here = os.path.dirname(os.path.abspath(__file__))
width, height = (int(v) for v in size.split("x"))


def read_bmp(path):
    """Rows of (r, g, b), top row first, of an uncompressed 24-bit bitmap."""
    with open(path, "rb") as f:
        data = f.read()
    offset, w, h, stride = bmp_layout(data, path)
    rows = []
    for y in range(abs(h)):
        line = data[offset + y * stride: offset + y * stride + w * 3]
        rows.append([(line[3 * x + 2], line[3 * x + 1], line[3 * x]) for x in range(w)])
    return (rows[::-1] if h > 0 else rows), w, abs(h)


def gnuplot_files(name):
    """The heights as gnuplot's text matrix, and the script that draws them."""
    rows, w, h = read_bmp(f"{work}/{name}.bmp")
    with open(f"{work}/{name}.dat", "w") as f:
        for row in rows:
            f.write(" ".join(f"{(r + g + b) / 30:.4f}" for r, g, b in row) + "\n")
    with open(f"{work}/{name}.gp", "w") as f:
        f.write(f"set terminal pngcairo size {width},{height}\n"
                f"set output '{work}/{name}-gnuplot.png'\n"
                "set view 40,20\nunset key\nset pm3d\n"
                f"splot '{work}/{name}.dat' matrix with pm3d\n")
    return w, h


programs = ["dizerivuz-snapshot", "VTK", "gnuplot"]
sizes = []
print(f"Output {size}; LP_NUM_THREADS={os.environ.get('LP_NUM_THREADS', '(unset)')}; "
      f"{os.cpu_count()} processors\n")
print("| picture | rounds | program | median wall | range | median peak RSS | "
      "program / dizerivuz-snapshot |")
print("|---|---:|---|---:|---:|---:|---:|")
for name, rounds in pictures:
    w, h = gnuplot_files(name)
    commands = {
        "dizerivuz-snapshot": [snapshot, f"{work}/{name}.bmp", f"{work}/{name}-ours.png",
                               "--size", size],
        "VTK": ["/usr/bin/python3", f"{here}/peer-vtk.py", f"{work}/{name}.bmp",
                f"{work}/{name}-vtk.png", size],
        "gnuplot": ["gnuplot", f"{work}/{name}.gp"],
    }
    results = {p: [] for p in programs}
    for r in range(rounds):
        for i in range(len(programs)):
            program = programs[(r + i) % len(programs)]
            results[program].append(run(commands[program]))
    ours = statistics.median(t for t, _ in results["dizerivuz-snapshot"])
    for program in programs:
        walls = [t for t, _ in results[program]]
        peak = statistics.median(m for _, m in results[program])
        wall = statistics.median(walls)
        print(f"| {name} | {rounds} | {program} | {wall:.2f} s | {min(walls):.2f}-{max(walls):.2f} s"
              f" | {peak:.0f} MiB | {wall / ours:.2f}x |")
    # What the record needs: heights, three normal components (16 bytes each) and a colour
    # (12 bytes) a point, plus the picture decoded to 32-bit RGB.
    reference = w * h * (16 + 48 + 12 + 4) / 2**20
    peak = statistics.median(m for _, m in results["dizerivuz-snapshot"])
    print(f"|  |  | grids + decoded picture | | | {reference:.0f} MiB | "
          f"snapshot peak {peak / reference:.2f}x |")
    # The snapshot's PNG beside the same pixels at libpng's default settings (zlib level 6,
    # adaptive filters), which is what Qt's writer uses.
    ours_png = f"{work}/{name}-ours.png"
    subprocess.run(["convert", ours_png, "-define", "png:compression-level=6", "-define",
                    "png:compression-filter=5", "-define", "png:compression-strategy=0",
                    f"PNG24:{work}/{name}-default.png"], check=True)
    sizes.append((name, os.path.getsize(ours_png), os.path.getsize(f"{work}/{name}-default.png")))

print("\n| picture | snapshot PNG | same pixels at libpng's defaults | larger by |")
print("|---|---:|---:|---:|")
for name, ours_size, default_size in sizes:
    print(f"| {name} | {ours_size / 1e6:.2f} MB | {default_size / 1e6:.2f} MB | "
          f"{100 * (ours_size / default_size - 1):.1f} % |")
