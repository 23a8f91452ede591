#pragma once

#include <QIODevice>
#include <QString>

#include <functional>

namespace dizerivuz {

// Writes what the command produces: `write` fills the device and returns the reason it failed,
// or an empty string. A file is written beside its target and renamed over it only once all went
// well, so that a failed write leaves no half file and an older file of that name stays whole; a
// device or pipe is written as is; "-" is standard output. Returns the reason for a failure
// (the device's own or write's), or an empty string.
QString WriteOutputFile(const QString &name, const std::function<QString(QIODevice &)> &write);

} // namespace dizerivuz
