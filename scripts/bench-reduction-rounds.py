#!/usr/bin/python3
"""The rounds of scripts/bench-reduction. For each picture: whole dizerivuz-snapshot runs writing
the full PLY and the PLY reduced with --max-error, alternating, ROUNDS each (medians of wall time
and peak resident size); then Open3D's quadric decimation of the full mesh to the same number of
triangles (simplify_quadric_decimation, the call alone timed, in a process of its own, DECIMATIONS
times). The largest vertical error of both meshes is measured by scripts/mesh_error.py against
the drawn surface. Prints Markdown tables.
Usage: bench-reduction-rounds.py SNAPSHOT WORK_DIR MAX_ERROR ROUNDS DECIMATIONS NAME...
(WORK_DIR holds NAME.bmp)"""
import json
import os
import statistics
import subprocess
import sys

from bench_support import run
import mesh_error

snapshot, work, bound = sys.argv[1], sys.argv[2], sys.argv[3]
rounds, decimations = int(sys.argv[4]), int(sys.argv[5])
names = sys.argv[6:]

DECIMATE = r"""
import json, sys, time
import open3d as o3d
mesh = o3d.io.read_triangle_mesh(sys.argv[1])
start = time.perf_counter()
reduced = mesh.simplify_quadric_decimation(target_number_of_triangles=int(sys.argv[3]))
seconds = time.perf_counter() - start
o3d.io.write_triangle_mesh(sys.argv[2], reduced, write_ascii=False)
print(json.dumps({"seconds": seconds, "triangles": len(reduced.triangles),
                  "points": len(reduced.vertices)}))
"""

GREEDY = r"""
import json, sys, time
import numpy as np
import vtkmodules.all as vtk
from vtkmodules.util import numpy_support
sys.path.insert(0, sys.argv[4])
import mesh_error
heights, x0, z0 = mesh_error.drawn_heights(sys.argv[1])
image = vtk.vtkImageData()
image.SetDimensions(heights.shape[1], heights.shape[0], 1)  # rows along x, columns along y
image.GetPointData().SetScalars(
    numpy_support.numpy_to_vtk(np.ascontiguousarray(heights).ravel().astype(np.float32)))
greedy = vtk.vtkGreedyTerrainDecimation()
greedy.SetInputData(image)
greedy.SetErrorMeasureToAbsoluteError()
greedy.SetAbsoluteError(float(sys.argv[3]))
greedy.BoundaryVertexDeletionOff()
start = time.perf_counter()
greedy.Update()
seconds = time.perf_counter() - start
out = greedy.GetOutput()
points = numpy_support.vtk_to_numpy(out.GetPoints().GetData()).astype(np.float64)
values = numpy_support.vtk_to_numpy(out.GetPointData().GetScalars()).astype(np.float64)
cells = numpy_support.vtk_to_numpy(out.GetPolys().GetConnectivityArray()).reshape(-1, 3)
positions = np.stack([x0 + points[:, 1], values, z0 + points[:, 0]], axis=1)
error, uncovered = mesh_error.largest_error(positions, cells.astype(np.int64), heights, x0, z0)
print(json.dumps({"seconds": seconds, "triangles": len(cells), "error": error,
                  "uncovered": uncovered}))
"""

print(f"{os.cpu_count()} processors; --max-error {bound}\n")
rows = []
for name in names:
    picture = f"{work}/{name}.bmp"
    full, reduced = f"{work}/{name}-full.ply", f"{work}/{name}-reduced.ply"
    runs = {"full": [], "reduced": []}
    for r in range(rounds):
        for kind in (("full", "reduced") if r % 2 == 0 else ("reduced", "full")):
            output = full if kind == "full" else reduced
            if os.path.exists(output):
                os.remove(output)
            command = [snapshot, picture, output]
            if kind == "reduced":
                command += ["--max-error", bound]
            runs[kind].append(run(command))
    heights, x0, z0 = mesh_error.drawn_heights(full)
    ours_positions, ours_triangles = mesh_error.read_ply(reduced)
    ours_error, ours_uncovered = mesh_error.largest_error(ours_positions, ours_triangles, heights,
                                                         x0, z0)
    count = len(ours_triangles)
    peer = f"{work}/{name}-open3d.ply"
    results = []
    for _ in range(decimations):
        out = subprocess.run(["/usr/bin/python3", "-c", DECIMATE, full, peer, str(count)],
                             check=True, capture_output=True, text=True).stdout
        results.append(json.loads(out.strip().splitlines()[-1]))
    scripts = os.path.dirname(os.path.abspath(__file__))
    greedy = []
    for _ in range(decimations):
        out = subprocess.run(["/usr/bin/python3", "-c", GREEDY, full, "-", bound, scripts],
                             check=True, capture_output=True, text=True).stdout
        greedy.append(json.loads(out.strip().splitlines()[-1]))
    peer_positions, peer_triangles = mesh_error.read_ply(peer)
    peer_error, peer_uncovered = mesh_error.largest_error(peer_positions, peer_triangles, heights,
                                                          x0, z0)
    rows.append({
        "name": name, "points": heights.size, "kept": len(ours_positions), "triangles": count,
        "error": ours_error, "uncovered": ours_uncovered,
        "full wall": statistics.median(t for t, _ in runs["full"]),
        "full peak": statistics.median(m for _, m in runs["full"]),
        "wall": statistics.median(t for t, _ in runs["reduced"]),
        "peak": statistics.median(m for _, m in runs["reduced"]),
        "peer seconds": statistics.median(r["seconds"] for r in results),
        "peer triangles": results[0]["triangles"], "peer error": peer_error,
        "peer uncovered": peer_uncovered, "greedy": greedy})

print("| picture | drawn points | program | triangles | largest error | points uncovered "
      "| time | peak RSS |")
print("|---|---:|---|---:|---:|---:|---:|---:|")
for r in rows:
    name, points, greedy = r["name"], r["points"], r["greedy"]
    print(f"| {name} | {points} | dizerivuz-snapshot, full PLY (whole run) | {2 * points:.0f}* | 0 "
          f"| 0 | {r['full wall']:.3f} s | {r['full peak']:.0f} MiB |")
    print(f"| {name} | {points} | dizerivuz-snapshot --max-error {bound} (whole run, {r['kept']} "
          f"points) | {r['triangles']} | {r['error']:.3f} | {r['uncovered']} | {r['wall']:.3f} s "
          f"| {r['peak']:.0f} MiB |")
    print(f"| {name} | {points} | Open3D simplify_quadric_decimation (the call alone) "
          f"| {r['peer triangles']} | {r['peer error']:.3f} | {r['peer uncovered']} "
          f"| {r['peer seconds']:.2f} s | - |")
    print(f"| {name} | {points} | VTK vtkGreedyTerrainDecimation, absolute error {bound} "
          f"(the Update call alone) | {greedy[0]['triangles']} | {greedy[0]['error']:.3f} "
          f"| {greedy[0]['uncovered']} | {statistics.median(g['seconds'] for g in greedy):.2f} s "
          f"| - |")
print("\n\\* about two a point: the full surface has 2 (columns - 1)(rows - 1).\n")
print("| picture | largest error, Open3D / ours (goal > 1) | Open3D's call / our whole run "
      "(goal >= 10) | reduced peak / full peak (goal <= 1.3) |")
print("|---|---:|---:|---:|")
for r in rows:
    print(f"| {r['name']} | {r['peer error'] / r['error']:.2f}x | {r['peer seconds'] / r['wall']:.0f}x "
          f"| {r['peak'] / r['full peak']:.2f}x |")
