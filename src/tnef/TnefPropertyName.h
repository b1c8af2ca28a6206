#pragma once

#include "tnef/TnefPropertyConsts.h"

#include <QByteArray>
#include <QString>
#include <QUuid>
#include <QtEndian>

/**
 * @short Name of a named MAPI property: its property set and either a
 * number (ikId, empty name()) or a string (ikName, id() 0).
 */
class TnefPropertyName
{
public:
    TnefPropertyName(TnefNameIdKind kind, const QString& name, const QUuid& guid, quint32 id)
        : m_name(name), m_id(id), m_kind(kind), m_guid(guid)
    {
    }

    TnefNameIdKind kind() const { return m_kind; }
    const QString& name() const { return m_name; }
    const QUuid& guid() const { return m_guid; }
    quint32 id() const { return m_id; }

private:
    QString m_name;
    quint32 m_id;
    TnefNameIdKind m_kind;
    QUuid m_guid;
};

/** A GUID from its 16-byte little-endian (Windows) layout. */
inline QUuid tnefGuidFromBytes(const QByteArray& bytes)
{
    if (bytes.size() < 16)
        return QUuid();
    const char* p = bytes.constData();
    return QUuid(qFromLittleEndian<quint32>(p), qFromLittleEndian<quint16>(p + 4),
                 qFromLittleEndian<quint16>(p + 6), uchar(p[8]), uchar(p[9]), uchar(p[10]),
                 uchar(p[11]), uchar(p[12]), uchar(p[13]), uchar(p[14]), uchar(p[15]));
}
