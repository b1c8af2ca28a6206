#pragma once

#include "reading/pgp/PgpMessageAccess.h"

#include <QByteArray>
#include <QMap>

/**
 * PgpMessageAccess for the tests: the message read is a map of captions to
 * attachment data, and decrypted output is parsed with GMime the way the
 * reading code does, so the second list and the views can be checked on
 * real decrypted messages.
 */
class GMimeAccess : public PgpMessageAccess
{
public:
    GMimeAccess();

    /** Attachments of the message read, by caption. */
    QMap<QString, QByteArray> readAttachments;

    /** What each loadDecryptedMessage() was handed, in order. */
    QList<QByteArray> loaded;
    /** What each parseDecryptedFile() was handed, in order. */
    QList<QByteArray> parsed;
    /** The kept decrypted message's parts, for the second list. */
    QMap<QString, QByteArray> decryptedAttachments;

    /** Both look the item up by its caption in the maps above. */
    bool saveReadAttachment(const AttachmentSelection& item, const QString& path) override;
    bool saveSecondListItem(const AttachmentSelection& item, const QString& path) override;
    DecryptedContent loadDecryptedMessage(const QString& path) override;
    DecryptedContent parseDecryptedFile(const QString& path) override;

    /** Parses @p data with GMime; attachment data goes to @p attachments when given. */
    static DecryptedContent parse(const QByteArray& data,
                                  QMap<QString, QByteArray>* attachments = nullptr);
};
