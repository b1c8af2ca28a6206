#pragma once

#include <QString>

/**
 * @short The index fields of one message, as the eight fields of "書誌情報".
 *
 * Filled by the message readers, editable by the user, stored by the store.
 */
struct BibliographicRecord
{
    QString Edit1; ///< message ID
    QString Edit2; ///< received date-time, "yyyy/MM/dd HH:mm:ss" (date only at midnight)
    QString Edit3; ///< account key
    QString Edit4; ///< sender name
    QString Edit5; ///< sender address
    QString Edit6; ///< recipient name
    QString Edit7; ///< recipient address
    QString Edit8; ///< subject

    /** The whole text of the plain-text view. */
    QString body;
    /** 0 no body recognised, 1 plain text, 2 HTML, 3 OpenPGP-encrypted. */
    int MDatType = 0;
};
