#pragma once

#include "sending/RecipientLine.h"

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

/**
 * Where a run stands at entry @p index (from 0) of @p count, as its status
 * line shows it: "(3/10) TO:" and the entry's name, or its address.
 */
inline QString runPosition(int index, int count, const RecipientLine& recipient)
{
    return QStringLiteral("(%1/%2) TO:%3")
        .arg(index + 1)
        .arg(count)
        .arg(recipient.displayName.isEmpty() ? recipient.address : recipient.displayName);
}
