"""The largest vertical error of a mesh against the drawn surface, measured here and never by the
program that made the mesh: every drawn grid point is found in the triangles over or under it
(seen from above, x and z), the mesh's height there interpolated in the triangle, and the point's
error is the smallest height difference of the triangles that cover it. Points that no triangle
covers are counted apart."""
import numpy as np


def read_ply(path):
    """Positions (float32, n x 3) and triangles (n x 3) of a binary PLY as dizerivuz-snapshot and
    Open3D write them: float x y z first in each vertex, then any of the usual properties."""
    with open(path, "rb") as f:
        data = f.read()
    end = data.index(b"end_header\n") + len(b"end_header\n")
    header = data[:end].decode("ascii").splitlines()
    sizes = {"float": 4, "double": 8, "uchar": 1, "int": 4, "uint": 4}
    forms = {"float": "<f4", "double": "<f8", "uchar": "u1", "int": "<i4", "uint": "<u4"}
    vertex_fields, element, counts, face_form = [], None, {}, None
    for line in header:
        words = line.split()
        if words[0] == "element":
            element = words[1]
            counts[element] = int(words[2])
        elif words[0] == "property" and element == "vertex":
            vertex_fields.append((words[2], forms[words[1]]))
        elif words[0] == "property" and element == "face":
            face_form = (forms[words[2]], forms[words[3]])
    vertex = np.dtype(vertex_fields)
    vertices = np.frombuffer(data, vertex, counts["vertex"], end)
    positions = np.stack([vertices[k].astype(np.float64) for k in ("x", "y", "z")], axis=1)
    face = np.dtype([("n", face_form[0]), ("i", face_form[1], 3)])
    faces = np.frombuffer(data, face, counts["face"], end + vertex.itemsize * counts["vertex"])
    assert (faces["n"] == 3).all()
    return positions, faces["i"].astype(np.int64)


def drawn_heights(full_ply):
    """The drawn surface from the program's full mesh, column by column: its heights as a
    columns x rows array, and the x and z of its first point."""
    positions, _ = read_ply(full_ply)
    xs, zs = np.unique(positions[:, 0]), np.unique(positions[:, 2])
    heights = positions[:, 1].reshape(len(xs), len(zs))
    return heights, xs[0], zs[0]


def largest_error(positions, triangles, heights, x0, z0):
    """(largest error over the covered points, points covered by no triangle)."""
    columns, rows = heights.shape
    best = np.full(heights.shape, np.inf)
    corners = positions[triangles]  # t x 3 x 3
    for a, b, c in corners:
        ax, az, bx, bz, cx, cz = a[0] - x0, a[2] - z0, b[0] - x0, b[2] - z0, c[0] - x0, c[2] - z0
        twice = (bz - az) * (cx - ax) - (bx - ax) * (cz - az)
        if abs(twice) < 1e-12:
            continue
        low_c = max(0, int(np.ceil(min(ax, bx, cx) - 1e-6)))
        high_c = min(columns - 1, int(np.floor(max(ax, bx, cx) + 1e-6)))
        low_r = max(0, int(np.ceil(min(az, bz, cz) - 1e-6)))
        high_r = min(rows - 1, int(np.floor(max(az, bz, cz) + 1e-6)))
        if low_c > high_c or low_r > high_r:
            continue
        gx, gz = np.meshgrid(np.arange(low_c, high_c + 1), np.arange(low_r, high_r + 1),
                             indexing="ij")
        w0 = ((cz - bz) * (gx - bx) - (cx - bx) * (gz - bz)) / twice
        w1 = ((az - cz) * (gx - cx) - (ax - cx) * (gz - cz)) / twice
        w2 = 1 - w0 - w1
        inside = (w0 >= -1e-9) & (w1 >= -1e-9) & (w2 >= -1e-9)
        if not inside.any():
            continue
        y = w0 * a[1] + w1 * b[1] + w2 * c[1]
        error = np.where(inside, np.abs(y - heights[low_c:high_c + 1, low_r:high_r + 1]), np.inf)
        window = best[low_c:high_c + 1, low_r:high_r + 1]
        np.minimum(window, error, out=window)
    covered = np.isfinite(best)
    return float(best[covered].max()), int((~covered).sum())
