/*
 * Builds the version dialog's system description on Linux. fromSystem() reads an os-release file
 * through parseOsRelease() into SystemInfo's fields, taking the build text from the kernel. text()
 * then chooses one of four formats, depending on which fields are filled.
 */
#include "shell/SystemInfo.h"

#include <QFile>
#include <QHash>
#include <QSysInfo>

SystemInfo SystemInfo::fromSystem(const QString& osReleasePath)
{
    QFile file(osReleasePath);
    if (!file.open(QIODevice::ReadOnly)) {
        file.setFileName(QStringLiteral("/usr/lib/os-release"));
        (void)file.open(QIODevice::ReadOnly);
    }
    // When neither file opens, the parse gets empty input. Every field but the build text then
    // falls back to its default.
    const QHash<QString, QString> vars =
        parseOsRelease(file.isOpen() ? file.readAll() : QByteArray());

    SystemInfo info;
    // "Linux" is what os-release itself names as the default.
    info.productName = vars.value(QStringLiteral("PRETTY_NAME"), QStringLiteral("Linux"));
    info.releaseText = vars.value(QStringLiteral("VERSION"));
    info.buildText = QSysInfo::kernelVersion();
    return info;
}

QHash<QString, QString> SystemInfo::parseOsRelease(const QByteArray& text)
{
    QHash<QString, QString> vars;
    for (const QByteArray& raw : text.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // A key may not be empty, so lines without '=' or starting with it (eq <= 0) are dropped.
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        QString value = line.mid(eq + 1).trimmed();
        // Quotes come off only when both ends carry the same quote character; single-quoted values
        // are taken literally.
        if (value.size() >= 2 && value.front() == value.back() &&
            (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\''))) {
            const bool doubleQuoted = value.front() == QLatin1Char('"');
            value = value.mid(1, value.size() - 2);
            if (doubleQuoted) {
                QString unescaped;
                for (qsizetype i = 0; i < value.size(); ++i) {
                    // A backslash is dropped and the next character kept as it is, so a"b written
                    // with an escaped quote comes out as a"b. A backslash at the very end stays.
                    if (value.at(i) == QLatin1Char('\\') && i + 1 < value.size())
                        ++i;
                    unescaped.append(value.at(i));
                }
                value = unescaped;
            }
        }
        // A key that appears again replaces its earlier value.
        vars.insert(key, value);
    }
    return vars;
}

QString SystemInfo::text() const
{
    const QString lineBreak = QStringLiteral("\n");
    if (legacy) {
        return QStringLiteral("%1%2Build %3.%4.%5")
            .arg(productName, lineBreak)
            .arg(majorVersion)
            .arg(minorVersion)
            .arg(buildNumber);
    }
    // A service pack wins over a release text. With productName "A", releaseText "B" and buildText
    // "C", the release format gives "A / B\nBuild C".
    if (!servicePack.isEmpty()) {
        return QStringLiteral("%1 / %2%3Build %4-%5")
            .arg(productName, releaseText, lineBreak, buildText, servicePackBuild);
    }
    if (!releaseText.isEmpty())
        return QStringLiteral("%1 / %2%3Build %4")
            .arg(productName, releaseText, lineBreak, buildText);
    return QStringLiteral("%1%2Build %3").arg(productName, lineBreak, buildText);
}
