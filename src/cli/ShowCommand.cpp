#include "cli/Commands.h"

#include "reading/InternetMessageReader.h"
#include "shell/ParameterTable.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

int cli::runShow(const QStringList& args)
{
    if (args.size() != 1) {
        QTextStream(stderr) << "使い方 / usage: pomkari-cli show FILE\n";
        return 2;
    }
    const QString path = args.first();
    if (!QFileInfo(path).isFile() || !QFileInfo(path).isReadable()) {
        QTextStream(stderr) << "pomkari-cli: ファイルを読めません / cannot read: " << path << "\n";
        return 1;
    }

    // Working files of the read go to a folder of our own, removed at exit.
    QTemporaryDir dataFolder;
    ParameterTable parameters;
    InternetMessageReader reader(dataFolder.path(), &parameters);
    reader.setIconDpi(0);
    const MessageDisplay& shown = reader.ReadInternetMessage(QFileInfo(path).absoluteFilePath());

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
    out.insert(QStringLiteral("BodyLength"), int(r.body.size()));
    QJsonArray attachments;
    for (const AttachmentItem& item : shown.attachments1)
        attachments.append(item.caption);
    out.insert(QStringLiteral("Attachments"), attachments);

    const QByteArray json = QJsonDocument(out).toJson(QJsonDocument::Indented);
    std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
    return 0;
}
