#pragma once

#include "tnef/TnefAttributeConsts.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

class QIODevice;

/**
 * @short Walks a TNEF stream attribute by attribute.
 *
 * The reader works forward over a seekable device that it borrows and never
 * closes. It keeps the running checksum of the current attribute's data,
 * reads the primitive values inside the attribute (little-endian) and takes
 * note of the message-level TNEF version and OEM code page, which govern the
 * rest of the stream.
 *
 * Every fault ends in a TnefException carrying one of the reader's messages
 * ("Invalid TNEF format", "Invalid Stream", "Invalid stream", "The attribute
 * was read incorrectly", "Invalid attribute level", "Invalid checksum"). No
 * read ever allocates more than the bytes the stream still holds.
 */
class TnefReader
{
public:
    static constexpr quint32 Signature = 0x223E9F78;
    /** Largest piece copied to a destination device at a time. */
    static constexpr int CopyPieceSize = 4096;

    /** Reads and checks the 6-byte header; throws "Invalid TNEF format". */
    explicit TnefReader(QIODevice* inputStream);

    TnefReader(const TnefReader&) = delete;
    TnefReader& operator=(const TnefReader&) = delete;

    /**
     * Moves to the next attribute, skipping whatever the caller left unread
     * of the current one. Returns false at the end of the stream.
     */
    bool nextAttribute();

    quint8 readByte();
    qint16 readInt16();
    qint32 readInt32();
    /** Exactly @p length bytes; a negative length reads nothing. */
    QByteArray readBytes(qint64 length);
    /**
     * Copies @p length bytes to @p destination in pieces of at most 4096
     * bytes; a null destination reads and discards them.
     */
    void readBytes(QIODevice* destination, qint64 length);
    /** The whole attribute data as text, one trailing zero byte dropped. */
    QString readString();

    /**
     * A decoder for OemCodePage; code page 0, or one that cannot be made,
     * gives the ANSI code page (see ansiCodePage()).
     */
    QStringDecoder getEncoding() const;

    /** Checks the stored checksum, but only once all data has been read. */
    void validateChecksum();

    /**
     * Code page that stands for the system's ANSI code page: the Japanese
     * Windows code page 932, where the archived mail comes from.
     */
    static constexpr quint32 ansiCodePage() { return 932; }
    /** A decoder for a Windows code page, or an invalid one if unknown. */
    static QStringDecoder decoderForCodePage(quint32 codePage);

    qint16 attachmentKey() const { return m_attachmentKey; }
    TnefAttributeLevel attributeLevel() const { return m_attributeLevel; }
    TnefAttributeTag attributeTag() const { return m_attributeTag; }
    TnefAttributeType attributeType() const { return tnefAttributeTypeOf(m_attributeTag); }
    qint32 attributeLength() const { return m_attributeLength; }
    quint32 tnefVersion() const { return m_tnefVersion; }
    quint32 oemCodePage() const { return m_oemCodePage; }
    qint64 rawReadPosition() const;

private:
    void rawRead(char* data, qint64 length);
    void addToChecksum(const char* data, qint64 length);

    QIODevice* m_inputStream;
    // The stream does not grow while it is read; asking a file for its size
    // on every read would cost a system call each time.
    qint64 m_streamSize;
    qint64 m_attributeValueStart = 0;
    quint16 m_checksum = 0;
    qint32 m_attributeLength = 0;
    TnefAttributeTag m_attributeTag = TnefAttributeTag::agNull;
    qint16 m_attachmentKey = 0;
    TnefAttributeLevel m_attributeLevel = TnefAttributeLevel::alMessage;
    quint32 m_tnefVersion = 0;
    quint32 m_oemCodePage = 0;
};
