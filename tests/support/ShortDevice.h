#pragma once

#include <QByteArray>
#include <QIODevice>

namespace dizerivuz {

// A device that takes a number of bytes, keeping them, and refuses any write past them with
// "no room left", as a full disk does.
class TShortDevice : public QIODevice {
public:
    explicit TShortDevice(qint64 room) : Room(room) { open(QIODevice::WriteOnly); }
    QByteArray Taken;

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 bytes) override {
        if (Taken.size() + bytes > Room) {
            setErrorString(QStringLiteral("no room left"));
            return -1;
        }
        Taken.append(data, bytes);
        return bytes;
    }

private:
    qint64 Room;
};

} // namespace dizerivuz
