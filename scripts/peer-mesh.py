#!/usr/bin/python3
"""The peers of dizerivuz-snapshot's mesh output: the same surface built as a mesh in VTK or in
Open3D and written by their own writers. The surface is the one the panes draw: the points of
columns 2 to width - 1 and rows 2 to height - 1 at (x - width/2, a tenth of the mean of red, green
and blue less 12, y - height/2), two triangles a cell, indexed; for PLY also the pixel's colour
and, where the writer writes them, the normal of the triangle to its right and below on each
point. Each peer is given no more than its writer writes:
  vtk     a vtkPolyData (with 8-bit colours for PLY; VTK 9.1's PLY writer writes no normals),
          vtkPLYWriter / vtkSTLWriter, binary
  open3d  a TriangleMesh (with colours and normals for PLY; the triangle normals that its STL
          writer needs for STL), write_triangle_mesh, binary
The picture is read with numpy (an uncompressed 24-bit bitmap), the same for both.
Usage: peer-mesh.py vtk|open3d PICTURE.bmp OUTPUT.ply|OUTPUT.stl"""
import sys

import numpy as np

from bench_support import bmp_layout

peer, picture, output = sys.argv[1], sys.argv[2], sys.argv[3]

with open(picture, "rb") as f:
    data = f.read()
offset, w, h, stride = bmp_layout(data, picture)
rows = np.frombuffer(data, np.uint8, stride * abs(h), offset).reshape(abs(h), stride)
bgr = rows[:, : w * 3].reshape(abs(h), w, 3)
if h > 0:
    bgr = bgr[::-1]
h = abs(h)
# Indexed [x][y] like the record, so that a column of points is contiguous.
rgb = np.ascontiguousarray(bgr[:, :, ::-1].transpose(1, 0, 2))
heights = rgb.astype(np.float64).sum(axis=2) / 30

# Point normals only where the writer writes them: Open3D's PLY (VTK 9.1's PLY writer writes none,
# and STL has one normal a triangle, which the writers make themselves).
ply = output.lower().endswith(".ply")
normals = None
if ply and peer == "open3d":
    # (h00 - h10, 1, h10 - h11) normalised, (1, 1, 1) on the last column and row.
    normals = np.ones((w, h, 3))
    normals[:-1, :-1, 0] = heights[:-1, :-1] - heights[1:, :-1]
    normals[:-1, :-1, 2] = heights[1:, :-1] - heights[1:, 1:]
    normals[:-1, :-1] /= np.linalg.norm(normals[:-1, :-1], axis=2, keepdims=True)
    normals = np.ascontiguousarray(normals[2:, 2:].reshape(-1, 3))

xs, ys = np.meshgrid(np.arange(2, w), np.arange(2, h), indexing="ij")
points = np.empty((w - 2, h - 2, 3), np.float32)
points[..., 0] = xs - w // 2
points[..., 1] = heights[2:, 2:] - 12
points[..., 2] = ys - h // 2
points = points.reshape(-1, 3)
colours = np.ascontiguousarray(rgb[2:, 2:].reshape(-1, 3))

columns, rows_ = w - 2, h - 2
first = (np.arange(columns - 1)[:, None] * rows_ + np.arange(rows_ - 1)[None, :]).reshape(-1)
triangles = np.empty((first.size, 2, 3), np.int64)
triangles[:, 0] = np.stack([first, first + rows_, first + rows_ + 1], axis=1)
triangles[:, 1] = np.stack([first, first + 1, first + rows_ + 1], axis=1)
triangles = triangles.reshape(-1, 3)

if peer == "vtk":
    from vtkmodules.util.numpy_support import numpy_to_vtk, numpy_to_vtkIdTypeArray
    from vtkmodules.vtkCommonCore import vtkPoints
    from vtkmodules.vtkCommonDataModel import vtkCellArray, vtkPolyData
    from vtkmodules.vtkIOGeometry import vtkSTLWriter
    from vtkmodules.vtkIOPLY import vtkPLYWriter

    mesh = vtkPolyData()
    vtk_points = vtkPoints()
    vtk_points.SetData(numpy_to_vtk(points, deep=False))
    mesh.SetPoints(vtk_points)
    cells = vtkCellArray()
    cells.SetData(numpy_to_vtkIdTypeArray(np.arange(0, 3 * len(triangles) + 1, 3), deep=True),
                  numpy_to_vtkIdTypeArray(triangles.reshape(-1), deep=True))
    mesh.SetPolys(cells)
    if ply:
        vtk_colours = numpy_to_vtk(colours, deep=False)
        vtk_colours.SetName("colours")
        mesh.GetPointData().SetScalars(vtk_colours)
    writer = vtkPLYWriter() if ply else vtkSTLWriter()
    writer.SetFileTypeToBinary()
    if isinstance(writer, vtkPLYWriter):
        writer.SetArrayName("colours")
    writer.SetInputData(mesh)
    writer.SetFileName(output)
    if not writer.Write():
        sys.exit(f"VTK could not write {output}")
elif peer == "open3d":
    import open3d as o3d

    mesh = o3d.geometry.TriangleMesh()
    mesh.vertices = o3d.utility.Vector3dVector(points.astype(np.float64))
    mesh.triangles = o3d.utility.Vector3iVector(triangles.astype(np.int32))
    if ply:
        mesh.vertex_colors = o3d.utility.Vector3dVector(colours / 255.0)
        mesh.vertex_normals = o3d.utility.Vector3dVector(normals)
    else:
        mesh.compute_triangle_normals()
    if not o3d.io.write_triangle_mesh(output, mesh, write_ascii=False, compressed=False):
        sys.exit(f"Open3D could not write {output}")
else:
    sys.exit(f"unknown peer {peer}")
