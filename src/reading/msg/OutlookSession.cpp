/*
 * Holds the shared pieces of the Outlook layer: OutlookError's conversion between QString and
 * std::string, the mapping between property tags and DASL names, and the text form of a property
 * value. The interfaces' destructors are defined out of line here.
 */
#include "reading/msg/OutlookSession.h"

#include <QRegularExpression>

OutlookError::OutlookError(const QString& message) : std::runtime_error(message.toStdString()) {}

QString OutlookError::message() const
{
    return QString::fromStdString(what());
}

QString daslName(quint32 tag)
{
    // Tag 0x0037001F becomes the prefix followed by "0037001f": eight zero-padded lower-case hex
    // digits.
    return QLatin1String(DaslPropTag) + QStringLiteral("%1").arg(tag, 8, 16, QLatin1Char('0'));
}

quint32 tagFromDasl(const QString& name)
{
    // Only exactly eight hex digits after the prefix match, in either case.
    static const QRegularExpression form(
        QStringLiteral("^http://schemas\\.microsoft\\.com/mapi/proptag/0x([0-9a-fA-F]{8})$"));
    const QRegularExpressionMatch match = form.match(name);
    if (!match.hasMatch())
        throw OutlookError(
            QStringLiteral("The property \"%1\" is unknown or cannot be found.").arg(name));
    return match.captured(1).toUInt(nullptr, 16);
}

QString OutlookItem::getPropertyText(const QString& daslName)
{
    const QVariant value = getProperty(daslName);
    // Bytes 0x0A 0xFF give "0AFF"; types other than date-time and bytes go through
    // QVariant::toString.
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toString(Qt::ISODate);
    if (value.typeId() == QMetaType::QByteArray)
        return QString::fromLatin1(value.toByteArray().toHex().toUpper());
    return value.toString();
}

OutlookAttachment::~OutlookAttachment() = default;
OutlookItem::~OutlookItem() = default;
OutlookMailItem::~OutlookMailItem() = default;
OutlookNamespace::~OutlookNamespace() = default;
OutlookApplication::~OutlookApplication() = default;
OutlookSession::~OutlookSession() = default;
