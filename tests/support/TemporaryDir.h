#pragma once

#include <QFile>
#include <QTemporaryDir>

#include <filesystem>
#include <system_error>

namespace dizerivuz {

// A QTemporaryDir removed with everything in it by the bytes of the names: Qt's own removal reads
// each name back as text and so leaves behind a file whose name is not UTF-8.
class TTemporaryDir : public QTemporaryDir {
public:
    TTemporaryDir() { setAutoRemove(false); }
    ~TTemporaryDir() {
        if (isValid()) {
            std::error_code ignored;
            std::filesystem::remove_all(QFile::encodeName(path()).toStdString(), ignored);
        }
    }
    TTemporaryDir(const TTemporaryDir &) = delete;
    TTemporaryDir &operator=(const TTemporaryDir &) = delete;
};

} // namespace dizerivuz
