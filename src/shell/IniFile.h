#pragma once

#include <QList>
#include <QString>
#include <QStringList>

/**
 * @short The settings file in profile (INI) format, read and written one key per call.
 *
 * The rules are those of the classic profile functions:
 * - section and key names compare without regard to letter case;
 * - a missing key yields the caller's default, a key present with an empty
 *   value yields the empty string;
 * - integers are written in decimal and read as decimal or as hexadecimal
 *   with a "$" or "0x" prefix; anything else yields the default;
 * - Booleans are written "1" and "0" and read as integers, non-zero is true;
 * - a string value is cut to 2047 characters when read;
 * - nothing reaches the disk until save(); the file and its sections come
 *   into being with the first write.
 *
 * The file is UTF-8 (a byte-order mark is accepted when reading). Lines the
 * program does not know — other keys, comments, blank lines — are kept as
 * they are. New sections and keys are appended in the order they are first
 * written, so a file written from scratch shows the write order.
 */
class IniFile
{
public:
    /** Longest string a read returns. */
    static constexpr int MaxValueLength = 2047;

    /** Opens @p path; a missing or unreadable file reads as empty. */
    explicit IniFile(const QString& path);

    QString path() const { return m_path; }

    QString readString(const QString& section, const QString& key,
                       const QString& defaultValue) const;
    int readInteger(const QString& section, const QString& key, int defaultValue) const;
    bool readBool(const QString& section, const QString& key, bool defaultValue) const;

    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInteger(const QString& section, const QString& key, int value);
    void writeBool(const QString& section, const QString& key, bool value);

    /** True when the key is present (with any value, also an empty one). */
    bool hasKey(const QString& section, const QString& key) const;
    /** Section names in file order, spelled as in the file. */
    QStringList sections() const;
    /** Key names of the first section named @p section, in file order. */
    QStringList keys(const QString& section) const;

    /** True when something was written since the file was opened or last saved. */
    bool isModified() const { return m_modified; }

    /**
     * Writes the file when something was written since it was opened (creating
     * its folder when missing); does nothing otherwise. Returns false and sets
     * errorString() when the file cannot be written; the file on disk is then
     * left as it was.
     */
    bool save();
    QString errorString() const { return m_error; }

    /**
     * Parses a profile integer: optional sign, then decimal digits or "$",
     * "0x" or "0X" followed by hexadecimal digits. Hexadecimal values up to
     * FFFFFFFF are taken as 32-bit patterns (FFFFFFFF is -1). Returns false
     * for anything else.
     */
    static bool parseInteger(const QString& text, int* value);

    /**
     * When enabled, every read and write call is appended to accessLog() as
     * "R Section/Key" or "W Section/Key", in call order.
     */
    void setAccessLogging(bool on) { m_logging = on; }
    const QStringList& accessLog() const { return m_log; }

private:
    struct Line
    {
        QString raw;   // the line as it appears in the file
        QString key;   // empty for lines that hold no key
        QString value; // decoded value (quotes removed)
    };
    struct Section
    {
        QString name;
        QString header; // "[name]" as read; empty for the lines before any section
        QList<Line> lines;
    };

    void parse(const QByteArray& data);
    const Section* findSection(const QString& name) const;
    Section* findSection(const QString& name);
    const Line* findLine(const QString& section, const QString& key) const;
    void log(char kind, const QString& section, const QString& key) const;
    static QString encodeValue(const QString& value);
    static QString decodeValue(const QString& text);

    QString m_path;
    QList<Section> m_sections;
    bool m_modified = false;
    QString m_error;
    bool m_logging = false;
    mutable QStringList m_log;
};
