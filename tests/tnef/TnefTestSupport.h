#pragma once

#include "tnef/TnefException.h"

#include <QBuffer>
#include <QByteArray>
#include <QString>

#include <algorithm>

/** The message of the TnefException that @p f throws, or an empty string. */
template <typename F> QString tnefErrorOf(F&& f)
{
    try {
        f();
    } catch (const TnefException& e) {
        return e.message();
    }
    return QString();
}

/** A write-only device that records what it is given and the largest single write. */
class RecordingDevice : public QIODevice
{
public:
    RecordingDevice() { open(QIODevice::WriteOnly); }
    QByteArray data;
    qint64 largestWrite = 0;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* bytes, qint64 length) override
    {
        largestWrite = std::max(largestWrite, length);
        data.append(bytes, length);
        return length;
    }
};
