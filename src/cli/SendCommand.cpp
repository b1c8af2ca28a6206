/*
 * Runs a bulk SMTP sending from the workbench's saved state, or a dry run that writes each message
 * as a file. First it resolves the data folder and the settings file. It then reads the recipient
 * list, the settings, the template and the password into an SmtpRun::Input. Blank templates, a
 * missing sender address and, unless told otherwise, characters ISO-2022-JP cannot carry stop the
 * run before anything is sent. SmtpRun then sends through curl, or, in a dry run, through
 * NoTransport, while a composed hook writes the files. Status 0 means every message went; anything
 * else is 1 or a usage status.
 */
#include "cli/Commands.h"

#include "cli/CommandOptions.h"

#include "reading/msg/RtfText.h"
#include "sending/MailComposer.h"
#include "sending/PasswordFile.h"
#include "sending/RecipientLine.h"
#include "sending/SmtpRun.h"
#include "sending/SmtpTransport.h"
#include "sending/TemplateRtf.h"
#include "shell/AppSettings.h"
#include "shell/DataFolders.h"
#include "shell/IniFile.h"
#include "shell/ParameterTable.h"
#include "shell/SideFiles.h"
#include "store/StoreSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QTextStream>
#include <QThread>

namespace {

const char* const kUsage =
    "使い方 / usage: pomkari-cli send [OPTIONS]\n"
    "  ワークベンチの保存内容 (宛先リストとチェック、テンプレート、送信者設定、パスワード)\n"
    "  で SMTP 一斉送信を行う / runs a direct sending with the workbench's saved state.\n"
    "  --data DIR          data folder (default: the program's own)\n"
    "  --settings FILE     settings file (default: the one in the data folder)\n"
    "  --list FILE         recipient list, every entry counts as checked\n"
    "  --template FILE     template (.rtf or UTF-8 text)\n"
    "  --password-file F   SMTP password file\n"
    "  --attach FILE       attach a file (repeatable)\n"
    "  --interval SECONDS  wait before each recipient (default 5)\n"
    "  --garbled MODE      ISO-2022-JP text that would be lost: utf8, send or stop (default)\n"
    "  --dry-run DIR       send nothing; write each message as DIR/NNN_address.eml\n";

/** What a dry run "sends": nothing; the messages are written by the run's hook. */
class NoTransport : public SmtpTransport
{
public:
    // Reports every message as sent without doing anything, so the run goes through all recipients
    // and the composed hook sees each message.
    bool send(const SmtpServer&, const QString&, const QString&, const QByteArray&,
              QString*) override
    {
        return true;
    }
};

// Replaces path separators, control characters and :*?"<>| with '_' and keeps at most 80
// characters. Example: "a/b:c@x" becomes "a_b_c@x".
QString safeName(QString text)
{
    for (QChar& c : text) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 ||
            QStringLiteral(":*?\"<>|").contains(c))
            c = QLatin1Char('_');
    }
    return text.left(80);
}

// RTF is recognised by the file's bytes, not its extension, and its text gets LF line ends. Other
// files go through SideFiles::readText. A file that cannot be opened gives false.
bool readTemplate(const QString& path, QString* text)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    if (TemplateRtf::isRtf(bytes)) {
        *text = RtfText::toText(bytes);
        text->replace(QLatin1String("\r\n"), QLatin1String("\n"));
        return true;
    }
    return SideFiles::readText(path, text);
}

} // namespace

namespace cli {

int runSend(const QStringList& arguments)
{
    CommandOptions options(QStringLiteral("send"), QString::fromUtf8(kUsage), false);
    options.add({QStringLiteral("data"), QStringLiteral("data folder"), QStringLiteral("DIR")});
    options.add(
        {QStringLiteral("settings"), QStringLiteral("settings file"), QStringLiteral("FILE")});
    options.add({QStringLiteral("list"), QStringLiteral("recipient list"), QStringLiteral("FILE")});
    options.add({QStringLiteral("template"), QStringLiteral("template"), QStringLiteral("FILE")});
    options.add(
        {QStringLiteral("password-file"), QStringLiteral("password file"), QStringLiteral("F")});
    options.add({QStringLiteral("attach"), QStringLiteral("attachment"), QStringLiteral("FILE")});
    options.add({QStringLiteral("interval"), QStringLiteral("seconds"), QStringLiteral("SECONDS")});
    options.add({QStringLiteral("garbled"), QStringLiteral("mode"), QStringLiteral("MODE")});
    options.add({QStringLiteral("dry-run"), QStringLiteral("folder"), QStringLiteral("DIR")});
    if (const int status = options.parseWithoutArguments(arguments); status >= 0)
        return status;

    QTextStream out(stdout);
    QTextStream err(stderr);
    QString dataDir = options.value(QStringLiteral("data"));
    QString settingsFile = options.value(QStringLiteral("settings"));
    const QString listFile = options.value(QStringLiteral("list"));
    const QString templateFile = options.value(QStringLiteral("template"));
    const QString passwordFile = options.value(QStringLiteral("password-file"));
    const QString dryRun = options.value(QStringLiteral("dry-run"));
    QStringList attachments;
    // Attachments are made absolute against the current folder as the options are read.
    for (const QString& path : options.values(QStringLiteral("attach")))
        attachments << QFileInfo(path).absoluteFilePath();
    int intervalSeconds = 5;
    if (options.isSet(QStringLiteral("interval"))) {
        bool ok = false;
        intervalSeconds = options.value(QStringLiteral("interval")).toInt(&ok);
        // 0 is allowed and means no wait; negative values and text that is not a number are
        // refused.
        if (!ok || intervalSeconds < 0)
            return options.usageError(QStringLiteral("--interval needs a number of seconds"));
    }
    QString garbledMode = QStringLiteral("stop");
    if (options.isSet(QStringLiteral("garbled"))) {
        garbledMode = options.value(QStringLiteral("garbled"));
        if (!QStringList{"utf8", "send", "stop"}.contains(garbledMode))
            return options.usageError(QStringLiteral("--garbled is utf8, send or stop"));
    }

    const QString programFolder = QCoreApplication::applicationDirPath();
    // Without --data, the data folder comes from the settings file found by the program's folder,
    // and its settings file is used unless --settings names one. With --data but no --settings,
    // the settings file is looked up in that folder.
    if (dataDir.isEmpty()) {
        const StoreSettings found = StoreSettings::fromSettingsFile(programFolder);
        dataDir = found.dataFolder;
        if (settingsFile.isEmpty())
            settingsFile = found.settingsFile;
    } else if (settingsFile.isEmpty()) {
        settingsFile = DataFolders::settingsFilePath(
            dataDir, QDir(programFolder).filePath(QStringLiteral("pomkari")));
    }
    const IniFile ini(settingsFile);
    AppSettings settings;
    ParameterTable parameters;

    // The recipient list: the saved one with its check marks, or a file
    // whose entries all count.
    SmtpRun::Input in;
    QStringList lines;
    // Only the saved list uses the restored check marks; entries of a --list file are all sent to.
    const bool savedList = listFile.isEmpty();
    const QString listPath =
        savedList ? QDir(dataDir).filePath(SideFiles::MailAddressList) : listFile;
    QString error;
    // A list that cannot be read ends the command with status 1.
    if (!SideFiles::readLines(listPath, &lines, &error)) {
        err << "pomkari-cli send: " << listPath << ": " << error << "\n";
        return 1;
    }
    AppSettings::RestoreContext context;
    // restore is told how many list lines there are before it restores the check marks.
    context.recipientCount = static_cast<int>(lines.size());
    settings.restore(ini, parameters, context);
    for (int i = 0; i < lines.size(); ++i) {
        if (trimBlanks(lines[i]).isEmpty())
            continue;
        in.entries.append({lines[i], savedList ? settings.recipientChecks.value(i) : true});
    }

    const QString templatePath = templateFile.isEmpty()
                                     ? QDir(dataDir).filePath(QStringLiteral("$MailBody.rtf"))
                                     : templateFile;
    if (!readTemplate(templatePath, &in.templateText)) {
        err << "pomkari-cli send: " << templatePath
            << ": テンプレートを読めません / cannot read the template\n";
        return 1;
    }
    in.subject = settings.myMailSubject;
    in.fromName = settings.fromName;
    in.senderField = settings.myMailAddress;
    in.encoding = settings.mailEncode;
    in.attachments = attachments;
    in.host = settings.smtpHost;
    in.port = settings.smtpPort;
    in.user = settings.smtpUser;
    in.password = PasswordFile::load(
        passwordFile.isEmpty() ? QDir(dataDir).filePath(PasswordFile::FileName) : passwordFile);
    // Verification is on unless the parameter is exactly "0".
    in.verify = parameters.valueOrDefault(QStringLiteral("SMTPVerify")) != QLatin1String("0");
    // A dry run does not wait between recipients.
    in.intervalMs = dryRun.isEmpty() ? intervalSeconds * 1000 : 0;

    if (trimBlanks(in.templateText).isEmpty()) {
        err << "pomkari-cli send: メッセージ本文がありません / the template is blank\n";
        return 1;
    }
    if (ParseRecipientLine(in.senderField).address.isEmpty()) {
        err << "pomkari-cli send: 送信元アドレスが設定できません / no sender address\n";
        return 1;
    }
    // An empty subject only warns; the sending goes on.
    if (trimBlanks(in.subject).isEmpty())
        err << "pomkari-cli send: Subject が空白です / the subject is empty\n";

    // A negative index marks the copy rather than a recipient.
    const QList<SmtpRun::Garbled> garbled = SmtpRun::garbled(in);
    if (!garbled.isEmpty()) {
        err << "ISO-2022-JPでは送れない文字があります / characters ISO-2022-JP cannot carry:\n";
        for (const SmtpRun::Garbled& g : garbled)
            err << "  " << (g.index < 0 ? QStringLiteral("(copy) ") : QString()) << g.recipient
                << ": " << g.characters << "\n";
        if (garbledMode == QLatin1String("stop")) {
            err << "送信を中止しました / stopped (--garbled utf8 or send to go on)\n";
            return 1;
        }
        // In utf8 mode each affected message, the copy included, goes as UTF-8; in send mode the
        // message goes unchanged.
        if (garbledMode == QLatin1String("utf8")) {
            for (const SmtpRun::Garbled& g : garbled)
                in.forceUtf8 << g.index;
        }
    }

    if (!dryRun.isEmpty() && !QDir().mkpath(dryRun)) {
        err << "pomkari-cli send: " << dryRun
            << ": フォルダを作れません / cannot make the folder\n";
        return 1;
    }
    // Goes false at the first file that cannot be written. The && then skips writing later files,
    // though their paths are still printed, and the check comes after the run.
    bool written = true;
    SmtpRun::Hooks hooks;
    hooks.status = [&out](const QString& text) {
        out << text << "\n";
        out.flush();
    };
    hooks.wait = [](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); };
    hooks.inform = [&err](const QString& text) { err << text << "\n"; };
    if (!dryRun.isEmpty()) {
        // No wait in a dry run, on top of intervalMs being 0.
        hooks.wait = nullptr;
        hooks.composed = [&](int position, const QString& to, const QByteArray& message) {
            const QString path = QDir(dryRun).filePath(QStringLiteral("%1_%2.eml")
                                                           .arg(position, 3, 10, QLatin1Char('0'))
                                                           .arg(safeName(to)));
            // QSaveFile only replaces the target on commit, so a failed write leaves no partial
            // file under that name.
            QSaveFile file(path);
            written = written && file.open(QIODevice::WriteOnly) &&
                      file.write(message) == message.size() && file.commit();
            out << path << "\n";
        };
    }
    CurlSmtpTransport curl;
    NoTransport none;
    // Both transports live until the run ends. The cast gives the conditional one common reference
    // type.
    SmtpRun run(dryRun.isEmpty() ? static_cast<SmtpTransport&>(curl) : none, hooks);
    const SmtpRun::Outcome outcome = run.run(in);
    // A write failure in a dry run outweighs whatever the run reported.
    if (!written) {
        err << "pomkari-cli send: メッセージを書き出せません / cannot write the messages\n";
        return 1;
    }
    switch (outcome) {
    case SmtpRun::Outcome::Sent:
        out << (dryRun.isEmpty() ? "送信完了しました" : "書き出しました / written") << " ("
            << run.messagesSent() << ")\n";
        return 0;
    case SmtpRun::Outcome::FailedRecipients:
        // The failing recipient is followed by a space only when there is one.
        err << "送信できませんでした（1） " << run.failedRecipient()
            << (run.failedRecipient().isEmpty() ? "" : " ") << run.lastError() << "\n";
        return 1;
    case SmtpRun::Outcome::FailedCopy:
        err << "送信できませんでした（2） " << run.lastError() << "\n";
        return 1;
    }
    // Any other outcome counts as a failure.
    return 1;
}

} // namespace cli
