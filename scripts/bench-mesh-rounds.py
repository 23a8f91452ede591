#!/usr/bin/python3
"""The rounds of scripts/bench-mesh: runs dizerivuz-snapshot and the two peers of
scripts/peer-mesh.py writing each picture as PLY and as STL, each once a round in an order that
turns from round to round, and prints the medians of wall time and peak resident size, the sizes
of the files written and the ratios, as Markdown tables.
Usage: bench-mesh-rounds.py SNAPSHOT WORK_DIR NAME:ROUNDS...  (WORK_DIR holds NAME.bmp)"""
import os
import statistics
import sys

from bench_support import bmp_layout, run, sampled_peak

snapshot, work = sys.argv[1], sys.argv[2]
pictures = [(arg.split(":")[0], int(arg.split(":")[1])) for arg in sys.argv[3:]]
peer = os.path.join(os.path.dirname(os.path.abspath(__file__)), "peer-mesh.py")
programs = ["dizerivuz-snapshot", "VTK", "Open3D"]


def sampled(command, output):
    """Anonymous and file-backed resident MiB at the sampled peak (every 2 ms) of one run: what
    the process made itself, apart from the shared libraries' pages."""
    if os.path.exists(output):
        os.remove(output)
    _, top = sampled_peak(command)
    return top.get("RssAnon", 0) / 1024, top.get("RssFile", 0) / 1024


def run_afresh(command, output):
    """Wall seconds and peak resident size in MiB of one whole process writing output afresh."""
    if os.path.exists(output):
        os.remove(output)
    return run(command)


print(f"{os.cpu_count()} processors; outputs on the file system of {work}\n")
print("| picture | format | rounds | program | median wall | range | median peak RSS | file "
      "| program / dizerivuz-snapshot |")
print("|---|---|---:|---|---:|---:|---:|---:|---:|")
goals = []
for name, rounds in pictures:
    picture = f"{work}/{name}.bmp"
    with open(picture, "rb") as f:
        _, w, h, _ = bmp_layout(f.read(), picture)
    for fmt in ("ply", "stl"):
        outputs = {p: f"{work}/{name}-{p.lower()}.{fmt}" for p in programs}
        commands = {
            "dizerivuz-snapshot": [snapshot, picture, outputs["dizerivuz-snapshot"]],
            "VTK": ["/usr/bin/python3", peer, "vtk", picture, outputs["VTK"]],
            "Open3D": ["/usr/bin/python3", peer, "open3d", picture, outputs["Open3D"]],
        }
        results = {p: [] for p in programs}
        for r in range(rounds):
            for i in range(len(programs)):
                program = programs[(r + i) % len(programs)]
                results[program].append(run_afresh(commands[program], outputs[program]))
        walls = {p: statistics.median(t for t, _ in results[p]) for p in programs}
        for program in programs:
            times = [t for t, _ in results[program]]
            peak = statistics.median(m for _, m in results[program])
            size = os.path.getsize(outputs[program]) / 1e6
            print(f"| {name} | {fmt.upper()} | {rounds} | {program} | {walls[program]:.3f} s | "
                  f"{min(times):.3f}-{max(times):.3f} s | {peak:.0f} MiB | {size:.1f} MB | "
                  f"{walls[program] / walls['dizerivuz-snapshot']:.2f}x |")
        # What the record needs: heights, three normal components (16 bytes each) and a colour
        # (12 bytes) a point, plus the picture decoded to 32-bit RGB.
        reference = w * abs(h) * (16 + 48 + 12 + 4) / 2**20
        peak = statistics.median(m for _, m in results["dizerivuz-snapshot"])
        faster = min(walls["VTK"], walls["Open3D"])
        anonymous, file_backed = sampled(commands["dizerivuz-snapshot"],
                                         outputs["dizerivuz-snapshot"])
        goals.append((name, fmt.upper(), faster / walls["dizerivuz-snapshot"], reference,
                      peak, anonymous, file_backed))

print("\n| picture | format | faster peer / dizerivuz-snapshot (goal 3x) | grids + decoded picture "
      "| snapshot peak RSS / that (goal 1.2x) | anonymous at the peak / that | file-backed at the "
      "peak |")
print("|---|---|---:|---:|---:|---:|---:|")
for name, fmt, speed, reference, peak, anonymous, file_backed in goals:
    print(f"| {name} | {fmt} | {speed:.2f}x | {reference:.0f} MiB | {peak / reference:.2f}x | "
          f"{anonymous:.0f} MiB, {anonymous / reference:.2f}x | {file_backed:.0f} MiB |")
