#pragma once

#include <QList>
#include <QString>
#include <QStringList>

/** One line of the recipient list as a run sees it. */
struct RecipientEntry
{
    QString text;
    bool checked = false;
};

/**
 * What every sending run starts from, whichever way it sends: the
 * recipient list, the template, the header fields and the attachments.
 */
struct RunMessage
{
    QList<RecipientEntry> entries;
    QString templateText;
    QString subject;
    QString fromName;
    /** The sender-address field: a bare address or a full recipient line. */
    QString senderField;
    QStringList attachments;
};
