#!/usr/bin/python3
"""The rounds of scripts/bench-load-formats: runs load_probe's four ways (load, decode, floor, qt)
on every picture, each once a round in an order that turns from round to round, and prints the
medians of wall time and peak resident size, and the ratios, as Markdown tables.
Usage: bench-load-formats-rounds.py LOAD_PROBE PICTURES_DIR ROUNDS NAME..."""
import os
import statistics
import sys

from bench_support import run

probe, folder, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
names = sys.argv[4:]
modes = ["load", "decode", "floor", "qt"]
runs = [(name, mode) for name in names for mode in modes]
times = {run_: [] for run_ in runs}
peaks = {run_: [] for run_ in runs}
for round_ in range(rounds):
    shift = round_ * 7 % len(runs)
    order = runs[shift:] + runs[:shift]
    if round_ % 2:
        order.reverse()
    for name, mode in order:
        wall, peak = run([probe, mode, os.path.join(folder, name)])
        times[(name, mode)].append(wall)
        peaks[(name, mode)].append(peak)
    print(f"round {round_ + 1} of {rounds} done", file=sys.stderr)


def median(values):
    return statistics.median(values)


bmp = names[0]
bmp_peak = median(peaks[(bmp, "load")])
print(f"{rounds} rounds; medians of wall time and peak RSS\n")
print("| picture | file | load | decode | library alone (floor) | Qt's reader | decode / floor "
      "| load peak | load peak / BMP load peak | decode peak | floor peak | Qt peak |")
print("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
for name in names:
    t = {mode: median(times[(name, mode)]) for mode in modes}
    p = {mode: median(peaks[(name, mode)]) for mode in modes}
    size = os.path.getsize(os.path.join(folder, name)) / 2**20
    floor = "-" if name == bmp else f"{t['floor']:.3f} s"
    ratio = "-" if name == bmp else f"{t['decode'] / t['floor']:.2f}x"
    floor_peak = "-" if name == bmp else f"{p['floor']:.0f} MiB"
    print(f"| {name} | {size:.1f} MiB | {t['load']:.3f} s | {t['decode']:.3f} s | {floor} "
          f"| {t['qt']:.3f} s | {ratio} | {p['load']:.0f} MiB | {p['load'] / bmp_peak:.2f}x "
          f"| {p['decode']:.0f} MiB | {floor_peak} | {p['qt']:.0f} MiB |")
print()
# A whole load against the least it could take: the library's decode and the grids, which cost
# the same for every kind (the BMP's load less its decode).
print("| picture | load - decode (the grids) | load / BMP load "
      "| load / (floor + BMP's grids) | range of load |")
print("|---|---:|---:|---:|---:|")
bmp_load = median(times[(bmp, "load")])
grids = bmp_load - median(times[(bmp, "decode")])
for name in names:
    load = median(times[(name, "load")])
    decode = median(times[(name, "decode")])
    spread = times[(name, "load")]
    least = "-" if name == bmp else f"{load / (median(times[(name, 'floor')]) + grids):.2f}x"
    print(f"| {name} | {load - decode:.3f} s | {load / bmp_load:.2f}x | {least} "
          f"| {min(spread):.3f}-{max(spread):.3f} s |")
