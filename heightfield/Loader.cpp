#include "Loader.h"

#include <cmath>
#include <new>

#include <QFileInfo>

namespace dizerivuz {

void CalcNormal(Extended x1, Extended y1, Extended z1, Extended x2, Extended y2, Extended z2,
                Extended x3, Extended y3, Extended z3, Extended &nx, Extended &ny, Extended &nz) {
    const Extended ax = static_cast<double>(x1 - x2);
    const Extended ay = static_cast<double>(y1 - y2);
    const Extended az = static_cast<double>(z1 - z2);
    const Extended bx = static_cast<double>(x2 - x3);
    const Extended by = static_cast<double>(y2 - y3);
    const Extended bz = static_cast<double>(z2 - z3);
    const Extended cx = ay * bz - az * by;
    const Extended cy = az * bx - ax * bz;
    const Extended cz = ax * by - ay * bx;
    const Extended len = static_cast<double>(std::sqrt(cx * cx + cy * cy + cz * cz));
    nx = -cx / len;
    ny = -cy / len;
    nz = -cz / len;
}

void NormalPass(THeightField &field) {
    for (int x = 0; x <= field.GridWidth - 2; ++x)
        for (int y = 0; y <= field.GridHeight - 2; ++y) {
            TNormal &n = field.Normals[x][y];
            CalcNormal(x, field.Heights[x][y], y, x + 1, field.Heights[x + 1][y], y, x + 1,
                       field.Heights[x + 1][y + 1], y + 1, n[1], n[2], n[3]);
        }
}

std::uint64_t GridBytes(std::int64_t width, std::int64_t height) {
    const std::uint64_t perPixel = sizeof(Extended) + sizeof(TNormal) + sizeof(TVertexColor);
    const std::uint64_t perColumn = 3 * sizeof(std::vector<int>);
    return static_cast<std::uint64_t>(width) *
           (static_cast<std::uint64_t>(height) * perPixel + perColumn);
}

std::uint64_t SystemAvailableMemory() { return UINT64_MAX; }

void BuildHeightField(const TBitmap &bitmap, THeightField &field,
                      const TAvailableMemory &available) {
    if (GridBytes(bitmap.Width(), bitmap.Height()) > available())
        throw std::bad_alloc();
    field.GridWidth = bitmap.Width();
    field.GridHeight = bitmap.Height();
    field.Heights.resize(field.GridWidth);
    field.Normals.resize(field.GridWidth);
    field.Colors.resize(field.GridWidth);
    for (int x = 0; x < field.GridWidth; ++x) {
        field.Heights[x].resize(field.GridHeight);
        field.Normals[x].resize(field.GridHeight);
        field.Colors[x].resize(field.GridHeight);
    }
    for (int x = 0; x < field.GridWidth; ++x)
        for (int y = 0; y < field.GridHeight; ++y) {
            const TRgb p = bitmap.Pixel(x, y);
            field.Heights[x][y] = static_cast<Extended>(p.R + p.G + p.B) / 3.0L / 10.0L;
            field.Colors[x][y] = {static_cast<float>(p.R / 255.0), static_cast<float>(p.G / 255.0),
                                  static_cast<float>(p.B / 255.0)};
        }
    for (int x = 0; x < field.GridWidth; ++x)
        for (int y = 0; y < field.GridHeight; ++y)
            field.Normals[x][y] = {{1, 1, 1}};
    NormalPass(field);
}

QString LoadErrorCaption() { return QStringLiteral("Ошибка"); }

std::optional<QString> LoadPictureFile(const QString &fileName, TBitmap &bitmap,
                                       THeightField &field, const TAvailableMemory &available) {
    if (!QFileInfo::exists(fileName))
        return QStringLiteral("Файл ") + fileName + QStringLiteral(" не найден");
    try {
        bitmap.SetWidth(0);
        bitmap.SetHeight(0);
        bitmap.LoadFromFile(fileName);
        BuildHeightField(bitmap, field, available);
    } catch (...) {
        return QStringLiteral("Ошибка во время загрузки файла ") + fileName;
    }
    return std::nullopt;
}

} // namespace dizerivuz
