#!/usr/bin/python3
"""The peer of dizerivuz-snapshot in VTK: the same bitmap as a full-resolution surface, one point
per pixel (height a tenth of the mean of red, green and blue, the pixel's colour on its point), in
the four styles of the four panes, each in its own viewport of one off-screen window, written as
a PNG. Needs an X display (Xvfb will do) and Debian's python3-vtk9.
Usage: peer-vtk.py PICTURE.bmp OUTPUT.png [WxH]"""
import sys

import numpy as np
from vtkmodules.util.numpy_support import numpy_to_vtk, vtk_to_numpy
from vtkmodules.vtkCommonCore import vtkPoints
from vtkmodules.vtkCommonDataModel import vtkStructuredGrid
from vtkmodules.vtkFiltersGeometry import vtkStructuredGridGeometryFilter
from vtkmodules.vtkIOImage import vtkBMPReader, vtkPNGWriter
from vtkmodules.vtkRenderingCore import (vtkActor, vtkPolyDataMapper, vtkRenderer,
                                         vtkRenderWindow, vtkWindowToImageFilter)
import vtkmodules.vtkRenderingOpenGL2  # noqa: F401  (the OpenGL back end)

picture, output = sys.argv[1], sys.argv[2]
width, height = (int(v) for v in (sys.argv[3] if len(sys.argv) > 3 else "1280x960").split("x"))

reader = vtkBMPReader()
reader.SetFileName(picture)
reader.Update()
image = reader.GetOutput()
w, h, _ = image.GetDimensions()
rgb = vtk_to_numpy(image.GetPointData().GetScalars()).reshape(h, w, 3)[::-1]  # top row first

# Point (x, y) of the picture at (x - w/2, height - 12, y - h/2), as the viewer places it.
xs, ys = np.meshgrid(np.arange(w, dtype=np.float32), np.arange(h, dtype=np.float32))
points = np.empty((h, w, 3), dtype=np.float32)
points[..., 0] = xs - w // 2
points[..., 1] = rgb.astype(np.float32).sum(axis=2) / 30 - 12
points[..., 2] = ys - h // 2
grid = vtkStructuredGrid()
grid.SetDimensions(w, h, 1)
vtk_points = vtkPoints()
vtk_points.SetData(numpy_to_vtk(points.reshape(-1, 3), deep=True))
grid.SetPoints(vtk_points)
colours = numpy_to_vtk(np.ascontiguousarray(rgb.reshape(-1, 3)), deep=True)
colours.SetName("colours")
grid.GetPointData().SetScalars(colours)
# Point normals from the heights' central differences (numpy is much faster here than
# vtkPolyDataNormals, which keeps the peer at its best).
dy_dz, dy_dx = np.gradient(points[..., 1])
normals = np.stack([-dy_dx, np.ones_like(dy_dx), -dy_dz], axis=2)
normals /= np.linalg.norm(normals, axis=2, keepdims=True)
vtk_normals = numpy_to_vtk(normals.reshape(-1, 3), deep=True)
vtk_normals.SetName("normals")
grid.GetPointData().SetNormals(vtk_normals)

surface = vtkStructuredGridGeometryFilter()
surface.SetInputData(grid)
surface.Update()
mesh = surface.GetOutput()

window = vtkRenderWindow()
window.SetOffScreenRendering(1)
window.SetSize(width, height)
# Wire grid top left, lit white top right, lit coloured bottom left, unlit coloured bottom right.
styles = [((0.0, 0.5, 0.5, 1.0), "wire", True, False),
          ((0.5, 0.5, 1.0, 1.0), "surface", False, True),
          ((0.0, 0.0, 0.5, 0.5), "surface", True, True),
          ((0.5, 0.0, 1.0, 0.5), "surface", True, False)]
# One mapper for the coloured styles and one for the white, so that each uploads the mesh once.
mappers = {}
for coloured in (True, False):
    mappers[coloured] = vtkPolyDataMapper()
    mappers[coloured].SetInputData(mesh)
    mappers[coloured].SetScalarVisibility(coloured)
    mappers[coloured].SetColorModeToDirectScalars()
for viewport, representation, coloured, lit in styles:
    actor = vtkActor()
    actor.SetMapper(mappers[coloured])
    if representation == "wire":
        actor.GetProperty().SetRepresentationToWireframe()
    actor.GetProperty().SetLighting(lit)
    renderer = vtkRenderer()
    renderer.SetViewport(*viewport)
    renderer.AddActor(actor)
    camera = renderer.GetActiveCamera()
    camera.SetViewAngle(30)
    camera.SetFocalPoint(0, 0, 0)
    camera.SetPosition(0, 0, 200)
    camera.Elevation(40)
    camera.Azimuth(-20)
    camera.OrthogonalizeViewUp()
    camera.SetClippingRange(1, 10000)
    window.AddRenderer(renderer)
window.Render()

grab = vtkWindowToImageFilter()
grab.SetInput(window)
grab.ReadFrontBufferOff()
grab.ShouldRerenderOff()
writer = vtkPNGWriter()
writer.SetCompressionLevel(1)  # the level dizerivuz-snapshot writes at
writer.SetFileName(output)
writer.SetInputConnection(grab.GetOutputPort())
writer.Write()
