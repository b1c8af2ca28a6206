/*
 * Fills in a mail template for one recipient. PersonaliseBody() rejects a blank template, takes a
 * 20-character window where a greeting's honorific would sit, drops one honorific from the
 * template when both name and window carry one, then replaces the three placeholders.
 */
#include "sending/Personalisation.h"

#include "sending/RecipientLine.h"

const QStringList& honorifics()
{
    static const QStringList list = {
        QStringLiteral("様"),   QStringLiteral("さま"),   QStringLiteral("さん"),
        QStringLiteral("殿"),   QStringLiteral("どの"),   QStringLiteral("君"),
        QStringLiteral("くん"), QStringLiteral("ちゃん"), QStringLiteral("先生"),
    };
    return list;
}

std::optional<QString> PersonaliseBody(const QString& templateText, const QString& displayName,
                                       const QString& address, const QString& senderName,
                                       const QString& senderAddress)
{
    if (trimBlanks(templateText).isEmpty())
        return std::nullopt;

    static const QString toName = QStringLiteral("[$ToName]");
    QString body = templateText;
    // The window is where a greeting's honorific sits: right after the
    // placeholder, or at the very beginning of a template without one.
    const qsizetype at = body.indexOf(toName, 0, Qt::CaseSensitive);
    // The window starts at the placeholder itself, so for "[$ToName] 様" it holds the nine
    // placeholder characters and the eleven after them.
    const QString window = at >= 0 ? body.mid(at, 20) : body.left(20);

    QString name = displayName;
    if (name.isEmpty()) {
        name = address;
    } else {
        auto carries = [](const QString& text) {
            for (const QString& h : honorifics()) {
                if (text.contains(h))
                    return true;
            }
            return false;
        };
        if (carries(name) && carries(window)) {
            // Only the first honorific in list order that the window holds is removed; the loop
            // stops after it, found or not in the body.
            for (const QString& h : honorifics()) {
                if (window.contains(h)) {
                    // The first occurrence anywhere in the body is removed, searched from its
                    // start.
                    const qsizetype first = body.indexOf(h, 0, Qt::CaseInsensitive);
                    if (first >= 0)
                        body.remove(first, h.size());
                    break;
                }
            }
        }
    }

    // Replacement ignores case while the window search above does not, so "[$toname]" is filled in
    // without setting the window.
    body.replace(toName, name, Qt::CaseInsensitive);
    body.replace(QStringLiteral("[$FrmName]"), senderName, Qt::CaseInsensitive);
    body.replace(QStringLiteral("[$FrmAddress]"), senderAddress, Qt::CaseInsensitive);
    return body;
}
