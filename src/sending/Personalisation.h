#pragma once

#include <QString>
#include <QStringList>

#include <optional>

/** The honorifics a recipient's name may carry, in the order they are looked for. */
const QStringList& honorifics();

/** What PersonaliseBody() says when the template is blank. */
inline const char* const kBlankTemplateMessage = "メッセージ本文がありません";

/**
 * The template with the recipient and the sender put in.
 *
 * "[$ToName]" becomes the display name (the address when the name is
 * empty), "[$FrmName]" the sender name and "[$FrmAddress]" the sender's
 * address, each without regard to letter case. When the name carries an
 * honorific and the template has one near its first "[$ToName]" (the twenty
 * characters from there, or the template's first twenty when there is no
 * placeholder), that honorific's first occurrence in the template is
 * removed, so a mail never greets 田中先生 様. No honorific is ever added.
 *
 * Returns nothing when the template is blank: such a template is never sent.
 */
std::optional<QString> PersonaliseBody(const QString& templateText, const QString& displayName,
                                       const QString& address, const QString& senderName,
                                       const QString& senderAddress);
