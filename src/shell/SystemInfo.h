#pragma once

#include <QHash>
#include <QString>

/**
 * @short The operating system as the version dialog describes it.
 *
 * The inputs of the dialog's system text. On Linux the product name is
 * PRETTY_NAME of os-release, the release text its VERSION, the build text
 * the kernel release; there is no service pack, so its two texts stay
 * empty and the pre-Vista numbers are unused.
 */
struct SystemInfo
{
    QString productName;
    QString servicePack;
    QString releaseText;
    QString buildText;
    QString servicePackBuild;

    /** A system older than the format with release and build texts. */
    bool legacy = false;
    int majorVersion = 0;
    int minorVersion = 0;
    int buildNumber = 0;

    /**
     * This machine: @p osReleasePath (os-release; when it cannot be read,
     * /usr/lib/os-release is tried as the file's own rules say) and the
     * running kernel's release.
     */
    static SystemInfo fromSystem(const QString& osReleasePath = QStringLiteral("/etc/os-release"));

    /**
     * Reads the variables of an os-release text: KEY=value lines, values
     * optionally in single or double quotes, backslash escapes inside
     * double quotes, comments and blank lines skipped.
     */
    static QHash<QString, QString> parseOsRelease(const QByteArray& text);

    /**
     * The text in one of the four formats, the parts separated by a line
     * break:
     * - legacy: "%s%sBuild %d.%d.%d" (name, numbers);
     * - with a service pack: "%s / %s%sBuild %s-%s";
     * - with a release text: "%s / %s%sBuild %s";
     * - otherwise: "%s%sBuild %s".
     */
    QString text() const;
};
