#pragma once

#include "reading/msg/CompoundFile.h"

#include <QDateTime>
#include <QList>
#include <QMap>

/**
 * Builds small .msg items for tests: properties of the message, its
 * recipients and attachments (an attachment may hold another item), laid
 * out as Outlook lays them out, and written through libgsf.
 */
class MsgFixture
{
public:
    MsgFixture& setString8(quint16 id, const QByteArray& bytes);
    MsgFixture& setUnicode(quint16 id, const QString& text);
    MsgFixture& setInt32(quint16 id, qint32 value);
    MsgFixture& setBinary(quint16 id, const QByteArray& bytes);
    MsgFixture& setTime(quint16 id, const QDateTime& time);
    MsgFixture& addRecipient(const MsgFixture& recipient);
    /** An attachment with the properties of @p attachment, holding @p embedded when given. */
    MsgFixture& addAttachment(const MsgFixture& attachment, const MsgFixture* embedded = nullptr);

    /** Header sizes: 32 top-level message, 24 attached message, 8 recipient or attachment. */
    CompoundNode storage(int headerSize) const;
    bool write(const QString& path) const;

private:
    struct Prop
    {
        quint32 tag;
        QByteArray value; // 8 inline bytes or the stream
        bool inlineValue;
    };
    QList<Prop> m_props;
    QList<MsgFixture> m_recipients;
    QList<std::pair<MsgFixture, QList<MsgFixture>>> m_attachments; // attachment, embedded (0 or 1)
};
