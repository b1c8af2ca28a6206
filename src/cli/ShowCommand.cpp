/*
 * Implements the show command. It checks that exactly one readable FILE was given and reads it:
 * with the Outlook item reader when the name ends in ".msg" (any case), otherwise with the
 * Internet message reader. It prints the eight record fields, MDatType, the body length and the
 * captions of the first attachment list as one indented JSON object on stdout. Both readers share
 * one temporary data folder and one ParameterTable, and both live only for this call.
 */
#include "cli/CommandOptions.h"
#include "cli/Commands.h"

#include "reading/InternetMessageReader.h"
#include "reading/ReadOutlookItem.h"
#include "reading/msg/NativeOutlookSession.h"
#include "shell/ParameterTable.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

int cli::runShow(const QStringList& arguments)
{
    CommandOptions options(
        QStringLiteral("show"),
        QStringLiteral("使い方 / usage: pomkari-cli show [--] FILE\n"
                       "  メッセージファイルを読み、書誌情報と本文を JSON で表示\n"
                       "  reads a message file and prints its record and body as JSON\n"),
        false);
    // A status of zero or more means the run ends here, as after --help or a bad option. A
    // negative status means the arguments are accepted and the command goes on.
    if (const int status = options.parse(arguments); status >= 0)
        return status;
    const QStringList args = options.positional();
    if (args.size() != 1)
        return options.usageError(QStringLiteral("FILE を 1 つ指定してください / give one FILE"));
    const QString path = args.first();
    if (!QFileInfo(path).isFile() || !QFileInfo(path).isReadable()) {
        QTextStream(stderr) << "pomkari-cli: ファイルを読めません / cannot read: " << path << "\n";
        return 1;
    }

    // Working files of the read go to a folder of our own, removed at exit.
    QTemporaryDir dataFolder;
    ParameterTable parameters;
    InternetMessageReader reader(dataFolder.path(), &parameters);
    // With an icon DPI of 0, the Internet reader never calls GetFileIconsAndDescriptions, so no
    // type names or theme icons are looked up for the attachment list.
    reader.setIconDpi(0);
    // An Outlook item is read from a working copy in "mail_dat", as the
    // window does, so its "tmp_" copy never lands beside the user's file.
    NativeOutlookSession outlook;
    OutlookItemReader itemReader(&outlook, dataFolder.path(), &parameters);
    itemReader.setIconDpi(0);
    itemReader.setDelay({});
    // Only the file name's ending chooses the reader. The file's content is not examined.
    const bool isItem = path.endsWith(QLatin1String(".msg"), Qt::CaseInsensitive);
    QString itemCopy;
    if (isItem) {
        QDir(dataFolder.path()).mkpath(QStringLiteral("mail_dat"));
        itemCopy = QDir(dataFolder.path())
                       .filePath(QStringLiteral("mail_dat/") + QFileInfo(path).fileName());
        QFile::copy(path, itemCopy);
    }
    // The reference points into the reader that produced it, so it stays valid only while that
    // reader lives, which is until the function returns.
    const MessageDisplay& shown =
        isItem ? itemReader.ReadOutlookItem(itemCopy)
               : reader.ReadInternetMessage(QFileInfo(path).absoluteFilePath());
    // Only an Outlook item read stops on an incomplete result. An Internet message is printed even
    // when its read did not complete.
    if (isItem && !shown.completed) {
        QTextStream(stderr) << "pomkari-cli: " << shown.messages.join(QLatin1Char('\n')) << "\n";
        return 1;
    }

    const BibliographicRecord& r = shown.record;
    QJsonObject out;
    out.insert(QStringLiteral("Edit1"), r.Edit1);
    out.insert(QStringLiteral("Edit2"), r.Edit2);
    out.insert(QStringLiteral("Edit3"), r.Edit3);
    out.insert(QStringLiteral("Edit4"), r.Edit4);
    out.insert(QStringLiteral("Edit5"), r.Edit5);
    out.insert(QStringLiteral("Edit6"), r.Edit6);
    out.insert(QStringLiteral("Edit7"), r.Edit7);
    out.insert(QStringLiteral("Edit8"), r.Edit8);
    out.insert(QStringLiteral("MDatType"), r.MDatType);
    // The length counts the QString's UTF-16 code units, not bytes. A body of three kanji gives 3.
    out.insert(QStringLiteral("BodyLength"), int(r.body.size()));
    QJsonArray attachments;
    for (const AttachmentItem& item : shown.attachments1)
        attachments.append(item.caption);
    out.insert(QStringLiteral("Attachments"), attachments);

    const QByteArray json = QJsonDocument(out).toJson(QJsonDocument::Indented);
    // The UTF-8 bytes of the JSON go straight to stdout, not through a QTextStream, so no
    // re-encoding takes place.
    std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
    return 0;
}
