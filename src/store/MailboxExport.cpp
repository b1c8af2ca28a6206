#include "store/MailboxExport.h"

#include "store/DmLdb.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

/** Writes all of @p bytes to the new file @p path and flushes it to the disk. */
bool writeNewFile(const QString& path, const QByteArray& bytes, QString* error)
{
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = systemError();
        return false;
    }
    const char* data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            *error = systemError();
            ::close(fd);
            ::unlink(QFile::encodeName(path).constData());
            return false;
        }
        data += n;
        left -= n;
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        *error = systemError();
        ::unlink(QFile::encodeName(path).constData());
        return false;
    }
    return true;
}

/** An Outlook item file (OLE compound file), not an Internet message. */
bool isCompoundFile(const QByteArray& bytes)
{
    return bytes.startsWith(QByteArray::fromHex("d0cf11e0a1b11ae1"));
}

} // namespace

bool MaildirWriter::open(const QString& target)
{
    const QFileInfo info(target);
    if (info.exists() && !info.isDir())
        return fail(QStringLiteral("フォルダではありません / not a folder: %1").arg(target));
    QDir dir(target);
    for (const char* sub : {"tmp", "new", "cur"}) {
        if (!dir.mkpath(QLatin1String(sub)))
            return fail(QStringLiteral("フォルダを作れません / cannot make the folder: %1")
                            .arg(dir.filePath(QLatin1String(sub))));
    }
    // A folder that cannot be written into fails here, before any message.
    const QString probe = dir.filePath(QStringLiteral("tmp/") + uniqueName());
    QString why;
    if (!writeNewFile(probe, QByteArray(), &why))
        return fail(QStringLiteral("フォルダに書き込めません / cannot write into the folder %1: %2")
                        .arg(target, why));
    QFile::remove(probe);
    m_folder = dir.absolutePath();
    return true;
}

QString MaildirWriter::uniqueName()
{
    if (m_host.isEmpty()) {
        // The host name goes into the name; '/' and ':' would break it.
        m_host = QSysInfo::machineHostName();
        m_host.replace(QLatin1Char('/'), QStringLiteral("\\057"));
        m_host.replace(QLatin1Char(':'), QStringLiteral("\\072"));
        if (m_host.isEmpty())
            m_host = QStringLiteral("localhost");
    }
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    return QStringLiteral("%1.M%2P%3Q%4.%5")
        .arg(ms / 1000)
        .arg((ms % 1000) * 1000)
        .arg(::getpid())
        .arg(++m_count)
        .arg(m_host);
}

bool MaildirWriter::add(const QByteArray& message, const QString&, const QDateTime&)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = uniqueName();
        const QString temporary = m_folder + QStringLiteral("/tmp/") + name;
        const QString final = m_folder + QStringLiteral("/cur/") + name + QStringLiteral(":2,");
        if (QFileInfo::exists(temporary) || QFileInfo::exists(final))
            continue;
        QString why;
        if (!writeNewFile(temporary, message, &why)) {
            if (errno == EEXIST)
                continue;
            return fail(QStringLiteral("書き込めません / cannot write %1: %2").arg(temporary, why));
        }
        // link() never replaces a file, unlike rename().
        if (::link(QFile::encodeName(temporary).constData(),
                   QFile::encodeName(final).constData()) != 0) {
            const int linkError = errno;
            why = systemError();
            ::unlink(QFile::encodeName(temporary).constData());
            if (linkError == EEXIST)
                continue;
            return fail(QStringLiteral("書き込めません / cannot write %1: %2").arg(final, why));
        }
        ::unlink(QFile::encodeName(temporary).constData());
        return true;
    }
    return fail(QStringLiteral("ファイル名が決まりません / no free file name in %1").arg(m_folder));
}

bool MboxWriter::open(const QString& target)
{
    const QFileInfo info(target);
    if (info.isDir())
        return fail(QStringLiteral("フォルダです / a folder, not a file: %1").arg(target));
    if (info.exists() || info.isSymLink())
        return fail(
            QStringLiteral("ファイルが既にあります / the file already exists: %1").arg(target));
    m_file = std::make_unique<QSaveFile>(target);
    if (!m_file->open(QIODevice::WriteOnly)) {
        const QString why = m_file->errorString();
        m_file.reset();
        return fail(
            QStringLiteral("ファイルを作れません / cannot make the file %1: %2").arg(target, why));
    }
    return true;
}

QByteArray MboxWriter::fromLine(const QString& envelopeSender, const QDateTime& received)
{
    QString sender = envelopeSender.trimmed();
    bool plain = !sender.isEmpty();
    for (const QChar c : sender)
        if (c.isSpace() || c.unicode() < 0x21 || c.unicode() > 0x7e)
            plain = false;
    if (!plain)
        sender = QStringLiteral("MAILER-DAEMON");
    // The date as asctime() writes it, in English whatever the locale.
    const QDateTime utc = (received.isValid() ? received : QDateTime::currentDateTime()).toUTC();
    const QLocale c = QLocale::c();
    const QString date = c.toString(utc, QStringLiteral("ddd MMM ")) +
                         QStringLiteral("%1").arg(utc.date().day(), 2, 10, QLatin1Char(' ')) +
                         c.toString(utc, QStringLiteral(" HH:mm:ss yyyy"));
    return "From " + sender.toLatin1() + ' ' + date.toLatin1() + '\n';
}

QByteArray MboxWriter::quoted(const QByteArray& message)
{
    QByteArray out;
    out.reserve(message.size() + message.size() / 64);
    qsizetype lineStart = 0;
    while (lineStart < message.size()) {
        qsizetype i = lineStart;
        while (i < message.size() && message.at(i) == '>')
            ++i;
        if (message.mid(i, 5) == "From ")
            out += '>';
        qsizetype end = message.indexOf('\n', lineStart);
        end = end < 0 ? message.size() : end + 1;
        out.append(message.constData() + lineStart, end - lineStart);
        lineStart = end;
    }
    return out;
}

bool MboxWriter::add(const QByteArray& message, const QString& envelopeSender,
                     const QDateTime& received)
{
    QByteArray bytes = fromLine(envelopeSender, received) + quoted(message);
    if (!bytes.endsWith('\n'))
        bytes += '\n';
    bytes += '\n';
    if (m_file->write(bytes) != bytes.size())
        return fail(QStringLiteral("書き込めません / cannot write %1: %2")
                        .arg(m_file->fileName(), m_file->errorString()));
    return true;
}

bool MboxWriter::finish()
{
    if (!m_file)
        return false;
    // Someone may have made a file of that name meanwhile: it is not replaced.
    if (QFileInfo::exists(m_file->fileName())) {
        m_file.reset(); // the written copy is thrown away
        return fail(QStringLiteral("ファイルが既にあります / the file already exists: %1")
                        .arg(m_file->fileName()));
    }
    if (!m_file->commit())
        return fail(QStringLiteral("書き込めません / cannot write %1: %2")
                        .arg(m_file->fileName(), m_file->errorString()));
    return true;
}

StoredMessageExport::Summary StoredMessageExport::run(DmLdb& store,
                                                      const QList<StoredMessageModel::Row>& rows,
                                                      MailboxWriter& writer,
                                                      const Progress& progress)
{
    Summary summary;
    QSqlQuery query(store.database());
    query.setForwardOnly(true);
    if (!query.prepare(QStringLiteral(
            "select d.MailDat, i.Sender_Address from Message_DatTBL d left join Message_IdxTbl i "
            "on i.Message_ID = d.Message_ID and i.Message_Date = d.Message_Date "
            "where d.Message_ID = :Message_ID and d.Message_Date = :Message_Date"))) {
        summary.error =
            QStringLiteral("DB を読めません / cannot read the store: ") + query.lastError().text();
        return summary;
    }
    const int total = int(rows.size());
    for (int n = 0; n < total; ++n) {
        const StoredMessageModel::Row& row = rows.at(n);
        query.bindValue(QStringLiteral(":Message_ID"), row.MESSAGE_ID);
        query.bindValue(QStringLiteral(":Message_Date"), row.MESSAGE_DATE);
        if (!query.exec()) {
            summary.error = QStringLiteral("DB を読めません / cannot read the store: ") +
                            query.lastError().text();
            return summary;
        }
        if (!query.next()) {
            ++summary.skipped;
            ++summary.skipReasons[QStringLiteral("保存データなし / no stored data")];
        } else {
            const QByteArray bytes = query.value(0).toByteArray();
            const QString sender = query.value(1).toString();
            query.finish();
            if (isCompoundFile(bytes)) {
                ++summary.skipped;
                ++summary.skipReasons[QStringLiteral(
                    "Outlook アイテム (.msg) はメールでない / Outlook item, not an Internet "
                    "message")];
            } else if (!writer.add(bytes, sender, row.MESSAGE_DATE)) {
                summary.error = writer.error();
                return summary;
            } else {
                ++summary.written;
            }
        }
        query.finish();
        if (progress && !progress(n + 1, total) && n + 1 < total) {
            summary.cancelled = true;
            break;
        }
    }
    if (!writer.finish())
        summary.error = writer.error();
    return summary;
}

QString StoredMessageExport::summaryText(const Summary& summary)
{
    QString text = QStringLiteral("書き出し %1 通").arg(summary.written);
    if (summary.skipped > 0) {
        QStringList reasons;
        for (auto it = summary.skipReasons.cbegin(); it != summary.skipReasons.cend(); ++it)
            reasons << QStringLiteral("%1: %2").arg(it.key()).arg(it.value());
        text += QStringLiteral("、スキップ %1 通 (%2)")
                    .arg(summary.skipped)
                    .arg(reasons.join(QStringLiteral("; ")));
    }
    if (summary.cancelled)
        text += QStringLiteral("、中止しました");
    if (!summary.error.isEmpty())
        text += QStringLiteral("、エラー: ") + summary.error;
    return text;
}
