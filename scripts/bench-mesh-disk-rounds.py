#!/usr/bin/python3
"""The rounds of scripts/bench-mesh-disk: in each round, in an order that turns from round to
round, a whole dizerivuz-snapshot run writing NAME.bmp as PLY, as STL and as a --solid STL, and dd
writing as many bytes as the PLY from /dev/zero with conv=fdatasync (the snapshot syncs its file
before renaming it), each after its output of the round before was removed and everything written
so far was flushed to the disk (sync, not timed): otherwise a run pays for the writeback of the
gigabytes the one before it left in the page cache. With LOAD_PROBE (bench/LoadProbe.cpp) also,
for where the PLY's time goes, the picture's load alone as a whole process and the PLY written to
standard output on /dev/null (the load and the writing without the file). Prints the medians and
the ratios as Markdown tables.
Usage: bench-mesh-disk-rounds.py SNAPSHOT WORK_DIR NAME ROUNDS [LOAD_PROBE]"""
import os
import statistics
import sys

from bench_support import run

snapshot, work, name, rounds = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
probe = sys.argv[5] if len(sys.argv) > 5 else None
picture = f"{work}/{name}.bmp"
outputs = {"PLY": f"{work}/out.ply", "STL": f"{work}/out.stl", "--solid STL": f"{work}/solid.stl",
           "dd": f"{work}/dd.bin"}
# The PLY's size, for dd, from one run before the rounds.
run([snapshot, picture, outputs["PLY"]])
ply_bytes = os.path.getsize(outputs["PLY"])
commands = {
    "PLY": [snapshot, picture, outputs["PLY"]],
    "STL": [snapshot, picture, outputs["STL"]],
    "--solid STL": [snapshot, picture, outputs["--solid STL"], "--solid"],
    "dd": ["dd", "if=/dev/zero", f"of={outputs['dd']}", "bs=4M", f"count={ply_bytes}",
           "iflag=count_bytes", "conv=fdatasync", "status=none"],
}
if probe:
    commands["load alone"] = [probe, "load", picture]
    commands["PLY to /dev/null"] = [snapshot, "--format", "ply", picture, "-"]
    outputs["load alone"] = outputs["PLY to /dev/null"] = None
programs = list(commands)
results = {p: [] for p in programs}
for r in range(rounds):
    for i in range(len(programs)):
        program = programs[(r + i) % len(programs)]
        if outputs[program] and os.path.exists(outputs[program]):
            os.remove(outputs[program])
        os.sync()
        results[program].append(run(commands[program]))

print(f"{os.cpu_count()} processors; outputs in {work}\n")
print("| run | rounds | median wall | range | median peak RSS | bytes written |")
print("|---|---:|---:|---:|---:|---:|")
walls = {}
for program in programs:
    times = [t for t, _ in results[program]]
    walls[program] = statistics.median(times)
    peak = statistics.median(m for _, m in results[program])
    size = f"{os.path.getsize(outputs[program]) / 1e6:.0f} MB" if outputs[program] else "-"
    what = "dd, the PLY's bytes, conv=fdatasync" if program == "dd" else f"{name} {program}"
    print(f"| {what} | {rounds} | {walls[program]:.2f} s | {min(times):.2f}-{max(times):.2f} s "
          f"| {peak:.0f} MiB | {size} |")
print("\n| ratio | median | goal |")
print("|---|---:|---:|")
print(f"| whole PLY run / dd of its bytes | {walls['PLY'] / walls['dd']:.2f}x | 1.5x |")
print(f"| --solid STL / plain STL | {walls['--solid STL'] / walls['STL']:.2f}x | 1.15x |")
if probe:
    print("\n| where the PLY run's median goes | seconds |")
    print("|---|---:|")
    print(f"| the load (process, read, decode, grids) | {walls['load alone']:.2f} s |")
    print(f"| the PLY's writing to /dev/null beyond that | {walls['PLY to /dev/null'] - walls['load alone']:.2f} s |")
    print(f"| the file (page cache, sync, rename) beyond that | {walls['PLY'] - walls['PLY to /dev/null']:.2f} s |")
