/*
 * Runs GnuPG decryption during a read and for the attachment-list commands, staging the data
 * through an input and an output working file in the mail_dat folder. Before a run, any old output
 * file is removed and the GnuPG program is resolved; the run goes through GpgRunner::run with a
 * completion callback that reads and deletes the output file and deletes the input file. The read
 * path decodes the output into text for the caller. The list commands all end in testAndRun, which
 * can first check the input for OpenPGP data, then either shows the decrypted message in a GpgView
 * or offers its text in a save dialog. The completion steps are also exposed as static functions
 * over DecryptedContent, so they can run without a view.
 */
#include "reading/pgp/GpgDecryptor.h"

#include "reading/pgp/GpgCommandLine.h"
#include "reading/pgp/GpgMessages.h"
#include "reading/pgp/GpgOutput.h"
#include "reading/pgp/GpgRunner.h"
#include "reading/pgp/GpgView.h"
#include "reading/pgp/PgpDetection.h"
#include "shell/ParameterTable.h"
#include "shell/Prompts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>

namespace {

/** The most of a file looked at for its header block. */
constexpr qint64 HeaderBlockLimit = 64 * 1024;
/** The most of a header block shown in a message box (a binary file has no lines). */
constexpr int ShownHeaderLimit = 2000;

// Result of readHeaderBlock: when binaryEncrypted is set, the first bytes were recognised as
// binary OpenPGP and text stays empty.
struct HeaderBlock
{
    QString text;
    bool binaryEncrypted = false;
};

/** The header block of a working file: its lines up to the first empty one. */
HeaderBlock readHeaderBlock(const QString& path)
{
    HeaderBlock block;
    QFile file(path);
    // An unreadable or missing file gives an empty, non-binary block, which testAndRun treats as
    // not OpenPGP data.
    if (!file.open(QIODevice::ReadOnly))
        return block;
    // Only the first 64 KiB are read, so a header block longer than that is cut at the limit.
    const QByteArray head = file.read(HeaderBlockLimit);
    block.binaryEncrypted = PgpDetection::isBinaryEncrypted(head);
    if (block.binaryEncrypted)
        return block;
    QStringList header;
    // The first empty line ends the header; a prefix without one contributes all of its lines.
    for (const QString& line : GpgOutput::splitLines(QString::fromUtf8(head))) {
        if (line.isEmpty())
            break;
        header << line;
    }
    block.text = header.join(QLatin1String("\r\n"));
    return block;
}

/** Text for a view: line ends as "\n". */
QString viewText(const QStringList& lines)
{
    // Lines are joined with LF, then CR LF pairs and lone CRs become LF, so the lines "a\r\nb" and
    // "c" give "a\nb\nc"; doing CR LF first keeps a pair from turning into two line ends.
    QString text = lines.join(QLatin1Char('\n'));
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void removeIfExists(const QString& path)
{
    if (QFileInfo::exists(path))
        QFile::remove(path);
}

} // namespace

GpgDecryptor::GpgDecryptor(ParameterTable& parameters, Prompts& prompts, GpgRunner& runner,
                           const QString& mailDatDir)
    : m_parameters(parameters), m_prompts(prompts), m_runner(runner), m_mailDatDir(mailDatDir)
{
}

QString GpgDecryptor::usableGpgPath() const
{
    return GpgCommandLine::usableGpgPath(m_parameters);
}

QString GpgDecryptor::delimiter()
{
    // "DLMTDStr2" is defaulted along with it, though nothing uses it.
    m_parameters.valueOr(QStringLiteral("DLMTDStr2"), QStringLiteral("=-="));
    return m_parameters.valueOr(QStringLiteral("DLMTDStr1"), QStringLiteral("--=-="));
}

bool GpgDecryptor::removeLF()
{
    // Only the exact value "1" turns RemoveLF on; an unset or any other value leaves it off.
    return m_parameters.value(QStringLiteral("RemoveLF")) == QLatin1String("1");
}

bool GpgDecryptor::writeTextFile(const QString& path, const QStringList& lines, QString* error)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves an existing file at the path untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // The UTF-8 byte-order mark comes first, before the joined lines.
    file.write("\xEF\xBB\xBF");
    file.write(GpgOutput::joinLines(lines).toUtf8());
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

// Decryption during a read -------------------------------------------------

GpgDecryptor::ReadResult GpgDecryptor::decryptInlinePart(const QStringList& partLines, bool JISFlg,
                                                         const QString& inputName)
{
    // The inline case and the armoured-file case differ only in the message shown when no GnuPG
    // path is usable.
    return decryptOnRead(partLines, JISFlg, inputName, GpgMessages::GpgPathMissingInline());
}

GpgDecryptor::ReadResult GpgDecryptor::decryptArmouredFile(const QString& headerText,
                                                           const QStringList& bodyLines,
                                                           const QString& inputName)
{
    // The header text is split back into lines so the armoured text can be rebuilt from header and
    // body and its charset read from the header lines.
    const QStringList headerLines = GpgOutput::splitLines(headerText);
    return decryptArmouredLines(PgpDetection::armouredFileLines(headerLines, bodyLines),
                                PgpDetection::armouredFileIsJis(headerLines), inputName);
}

GpgDecryptor::ReadResult GpgDecryptor::decryptArmouredLines(const QStringList& armouredLines,
                                                            bool JISFlg, const QString& inputName)
{
    return decryptOnRead(armouredLines, JISFlg, inputName, GpgMessages::GpgPathMissing());
}

GpgDecryptor::ReadResult GpgDecryptor::decryptOnRead(const QStringList& lines, bool JISFlg,
                                                     const QString& inputName,
                                                     const QString& pathMessage)
{
    ReadResult result;
    result.JISFlg = JISFlg;
    // The working file names are set before the path check, so the result carries them even on an
    // early return.
    result.files = GpgWorkFiles::forName(m_mailDatDir, inputName);
    const GpgWorkFiles& files = result.files;

    const QString gpg = usableGpgPath();
    // Without a usable GnuPG nothing is written to disk; the caller ends the read on NoGpgPath
    // (see readGoesOn).
    if (gpg.isEmpty()) {
        m_prompts.information(pathMessage);
        result.outcome = ReadResult::Outcome::NoGpgPath;
        return result;
    }

    // Creates mail_dat, and any missing parent folder, before the input file is written into it.
    QDir().mkpath(m_mailDatDir);
    QSaveFile input(files.MLItemFileStr);
    // A failure to open, write or commit ends the read with the save file's error text, and
    // QSaveFile leaves no partial input file behind.
    if (!input.open(QIODevice::WriteOnly) ||
        input.write(GpgOutput::joinLines(lines).toUtf8()) < 0 || !input.commit()) {
        m_prompts.error(input.errorString());
        result.outcome = ReadResult::Outcome::WriteFailed;
        return result;
    }
    // A stale output file would be shown as this decryption's result.
    removeIfExists(files.DcrMLItemFileStr);

    // Status texts go to the sink only when one was set through setReadStatusSink.
    auto status = [this](const QString& text) {
        if (m_readStatus)
            m_readStatus(text);
    };
    status(GpgMessages::Waiting());
    const GpgCommandLine cmd = GpgCommandLine::forFiles(gpg, files);
    // The callback captures result by reference, so what it sets becomes this function's return
    // value; when GnuPG left no output file, outcome stays NoOutput.
    const GpgRunner::Outcome outcome = m_runner.run(cmd.program, cmd.arguments, false, [&] {
        if (QFileInfo::exists(files.DcrMLItemFileStr)) {
            // The output is decoded with the JISFlg the caller gave and its line ends are made LF
            // for the text view; the output file is deleted once read.
            result.text = viewText({GpgOutput::decode(readAll(files.DcrMLItemFileStr), JISFlg)});
            result.outcome = ReadResult::Outcome::Decrypted;
            QFile::remove(files.DcrMLItemFileStr);
        }
        removeIfExists(files.MLItemFileStr);
        status(QString());
    });
    // A time-out replaces whatever outcome the callback left.
    if (outcome == GpgRunner::Outcome::TimedOut)
        result.outcome = ReadResult::Outcome::TimedOut;
    // The completion message is shown whenever the run was reached, a time-out included.
    m_prompts.information(GpgMessages::Completed());
    return result;
}

// Commands of the attachment lists ----------------------------------------

GpgDecryptor::CommandResult GpgDecryptor::DecryptGpgA1(const ListSelection& firstList,
                                                       PgpMessageAccess& mime, GpgView& view)
{
    CommandResult result;
    // A selected item whose caption contains the untitled-attachment text is only reported as
    // already decrypted; the views stay as they are.
    if (firstList.selected && firstList.caption.contains(GpgMessages::UntitledAttachment())) {
        view.setStatusText(GpgMessages::AlreadyDecrypted());
        result.outcome = CommandOutcome::AlreadyDecrypted;
        return result;
    }

    // The views are cleared and the save and open actions disabled even when nothing is selected;
    // only completeShow enables them again.
    view.clearTextView();
    view.clearSecondList();
    view.showFirstListTab();
    view.setActionEnabled(QStringLiteral("SavetoDisk"), false);
    view.setActionEnabled(QStringLiteral("OpenWith"), false);

    // With no selection the outcome stays NothingSelected.
    if (!firstList.selected)
        return result;
    const GpgWorkFiles files = GpgWorkFiles::forName(m_mailDatDir, firstList.caption);
    // Only with items is the attachment saved; otherwise testAndRun reads whatever is at the input
    // path, and a missing file ends as NotGpgData.
    if (firstList.hasItems) {
        QDir().mkpath(m_mailDatDir);
        // An older file of the same name must not be decrypted in its place.
        removeIfExists(files.MLItemFileStr);
        mime.saveReadAttachment(firstList, files.MLItemFileStr);
    }
    return testAndRun(firstList, files, true, Completion::Show, mime, view);
}

GpgDecryptor::CommandResult GpgDecryptor::SaveToDiskD1Gpg(const ListSelection& firstList,
                                                          PgpMessageAccess& mime, GpgView& view)
{
    CommandResult result;
    for (const char* action : {"SavetoDisk", "SaveToDiskA2", "OpenWith", "OpenWithA2"})
        view.setActionEnabled(QLatin1String(action), false);

    // The command writes its working file itself; there is nothing to
    // decrypt only when no attachment stands behind the selection.
    if (firstList.selected)
        result.files = GpgWorkFiles::forName(m_mailDatDir, firstList.caption);
    // Short-circuit order: writeWorkFile runs only for a selected item with items, so a failed
    // save and an empty selection give the same NoWorkFile result.
    if (!firstList.selected || !firstList.hasItems ||
        !writeWorkFile(firstList, result.files, mime, &PgpMessageAccess::saveReadAttachment)) {
        view.setStatusText(GpgMessages::NoWorkFile());
        result.outcome = CommandOutcome::NoWorkFile;
        return result;
    }
    return testAndRun(firstList, result.files, true, Completion::Save, mime, view);
}

GpgDecryptor::CommandResult GpgDecryptor::SaveToDiskD2Gpg(const ListSelection& secondList,
                                                          PgpMessageAccess& mime, GpgView& view)
{
    CommandResult result;
    for (const char* action : {"SavetoDisk", "OpenWith", "OpenWithA1"})
        view.setActionEnabled(QLatin1String(action), false);

    if (secondList.selected) {
        result.files = GpgWorkFiles::forName(m_mailDatDir, secondList.caption);
        // Only an item with data is checked by name; an item without data goes on to
        // writeWorkFile, whose result decides whether there is anything to decrypt.
        if (secondList.hasItems && !PgpDetection::secondListEncrypted(secondList.caption)) {
            m_prompts.information(GpgMessages::NotEncryptedFile());
            result.outcome = CommandOutcome::NotEncryptedFile;
            return result;
        }
    }
    if (!secondList.selected ||
        !writeWorkFile(secondList, result.files, mime, &PgpMessageAccess::saveSecondListItem)) {
        view.setStatusText(GpgMessages::NoWorkFile());
        result.outcome = CommandOutcome::NoWorkFile;
        return result;
    }
    // armourTest is false here: a second-list item is not read for armour before decryption, and
    // its output is shown in no view.
    return testAndRun(secondList, result.files, false, Completion::SaveSecondList, mime, view);
}

bool GpgDecryptor::writeWorkFile(const ListSelection& item, const GpgWorkFiles& files,
                                 PgpMessageAccess& mime,
                                 bool (PgpMessageAccess::*save)(const AttachmentSelection&,
                                                                const QString&))
{
    QDir().mkpath(m_mailDatDir);
    // An older file of the same name must not be decrypted in its place.
    removeIfExists(files.MLItemFileStr);
    // The member-function pointer picks which list's save is used; success needs both the save
    // call's result and a regular file at the input path afterwards.
    return (mime.*save)(item, files.MLItemFileStr) && QFileInfo(files.MLItemFileStr).isFile();
}

GpgDecryptor::CommandResult GpgDecryptor::testAndRun(const ListSelection& selection,
                                                     const GpgWorkFiles& files, bool armourTest,
                                                     Completion completion, PgpMessageAccess& mime,
                                                     GpgView& view)
{
    CommandResult result;
    result.files = files;

    if (armourTest) {
        const HeaderBlock header = readHeaderBlock(files.MLItemFileStr);
        // Data passes when it is binary OpenPGP or its header block contains armour; otherwise the
        // header block (at most 2000 characters) is shown, then the not-GPG message, and the input
        // file is deleted.
        if (!header.binaryEncrypted && !PgpDetection::containsArmour(header.text)) {
            if (!header.text.isEmpty())
                m_prompts.information(header.text.left(ShownHeaderLimit));
            m_prompts.information(GpgMessages::NotGpgData());
            removeIfExists(files.MLItemFileStr);
            result.outcome = CommandOutcome::NotGpgData;
            return result;
        }
    }

    // The path check comes after the armour test, so data that is not OpenPGP is reported as such
    // even when no GnuPG is configured.
    const QString gpg = usableGpgPath();
    if (gpg.isEmpty()) {
        m_prompts.information(GpgMessages::GpgPathMissing());
        result.outcome = CommandOutcome::NoGpgPath;
        return result;
    }
    // A stale output file would be taken for this decryption's result.
    removeIfExists(files.DcrMLItemFileStr);

    view.setStatusText(completion == Completion::Show ? GpgMessages::WaitingDecrypt()
                                                      : GpgMessages::Waiting());
    const GpgCommandLine cmd = GpgCommandLine::forFiles(gpg, files);
    // The completion is picked when the run ends: Show fills the views, Save and SaveSecondList go
    // through the save dialog.
    const GpgRunner::Outcome outcome = m_runner.run(cmd.program, cmd.arguments, true, [&] {
        if (completion == Completion::Show)
            completeShow(files, mime, view, result);
        else
            completeSave(selection, files, completion, mime, view, result);
    });
    // Completed is reported whether or not GnuPG wrote output; outputFound tells the two apart.
    result.outcome = outcome == GpgRunner::Outcome::TimedOut ? CommandOutcome::TimedOut
                                                             : CommandOutcome::Completed;
    m_prompts.information(GpgMessages::Completed());
    return result;
}

DecryptedContent GpgDecryptor::describeOutput(const QString& path, PgpMessageAccess& mime,
                                              bool keep)
{
    // keep selects loadDecryptedMessage (the first-list paths) over parseDecryptedFile (the
    // second-list save), which the header says leaves the decrypted message behind the second list
    // as it was.
    DecryptedContent content =
        keep ? mime.loadDecryptedMessage(path) : mime.parseDecryptedFile(path);
    const QByteArray bytes = readAll(path);
    if (!GpgOutput::looksLikeMessage(bytes)) {
        // Plain decrypted text: the whole of it is the body, its first
        // paragraph included (a MIME reader would take that for a header).
        const bool jis = bytes.contains("\x1b$B") || bytes.contains("\x1b$@");
        content.parts.clear();
        content.bodyLines = GpgOutput::splitLines(GpgOutput::decode(bytes, jis));
    }
    return content;
}

void GpgDecryptor::completeShow(const GpgWorkFiles& files, PgpMessageAccess& mime, GpgView& view,
                                CommandResult& result)
{
    view.clearSecondList();
    bool ok = false;
    // ZOOM is parsed in the C locale, so "70.5" reads the same whatever the user's locale; an
    // unparsable value falls back to 70, and showHtml gets a fraction (70 gives 0.7).
    double zoom = QLocale::c().toDouble(
        m_parameters.valueOr(QStringLiteral("ZOOM"), QStringLiteral("70")), &ok);
    if (!ok)
        zoom = 70;
    // Zoom stays fixed unless ZoomFixed is set to something other than "1".
    view.setZoomFixed(m_parameters.valueOr(QStringLiteral("ZoomFixed"), QStringLiteral("1")) ==
                      QLatin1String("1"));

    if (QFileInfo::exists(files.DcrMLItemFileStr)) {
        result.outputFound = true;
        const DecryptedContent content = describeOutput(files.DcrMLItemFileStr, mime, true);
        const Display display = displayCompletion(content, delimiter(), removeLF());
        for (const Display::Item& item : display.secondList)
            view.addSecondListItem(item.caption, item.iconExtension, item.part);
        if (display.hasHtml)
            view.showHtml(display.html, zoom / 100.0);
        if (display.hasText)
            view.setTextView(display.text);
        // The output file is deleted only after the views have been filled from it.
        QFile::remove(files.DcrMLItemFileStr);
    }
    removeIfExists(files.MLItemFileStr);
    // The save and open actions are enabled again whether or not GnuPG wrote output.
    view.setActionEnabled(QStringLiteral("SavetoDisk"), true);
    view.setActionEnabled(QStringLiteral("OpenWith"), true);
    view.setStatusText(QString());
}

void GpgDecryptor::completeSave(const ListSelection& selection, const GpgWorkFiles& files,
                                Completion completion, PgpMessageAccess& mime, GpgView& view,
                                CommandResult& result)
{
    // Save is the first-list command; only it rebuilds the second list and keeps the parsed
    // message.
    const bool firstList = completion == Completion::Save;
    if (firstList)
        view.clearSecondList();
    QStringList lines;
    if (QFileInfo::exists(files.DcrMLItemFileStr)) {
        result.outputFound = true;
        const DecryptedContent content = describeOutput(files.DcrMLItemFileStr, mime, firstList);
        if (firstList) {
            for (const DecryptedContent::Part& part : content.parts) {
                // Only attachment parts become second-list items, each tied to its part index.
                if (part.attachment)
                    view.addSecondListItem(part.fileName, secondListIcon(part.fileName),
                                           part.index);
            }
        }
        lines = saveCompletionLines(content, delimiter(), removeLF());
        QFile::remove(files.DcrMLItemFileStr);
    }
    removeIfExists(files.MLItemFileStr);

    // The save dialog is offered even when GnuPG left no output; lines then stays empty.
    Prompts::FileDialog dialog;
    dialog.defaultExt = QStringLiteral("txt");
    dialog.fileName = proposedSaveName(selection.caption);
    const QString target = m_prompts.saveFileName(dialog);
    // An empty name means the dialog was cancelled: nothing is written and savedTo stays empty.
    if (!target.isEmpty()) {
        QString error;
        if (writeTextFile(target, lines, &error))
            result.savedTo = target;
        else
            m_prompts.error(error);
    }
    view.setStatusText(QString());
}

// Completion steps as data -------------------------------------------------

QString GpgDecryptor::secondListIcon(const QString& fileName)
{
    if (fileName.contains(QLatin1String("OpenPGP_signature")))
        return QStringLiteral("dat");
    const QString ext = PgpDetection::extensionOf(fileName);
    // A name without extension still takes an image, or the icons would shift.
    return ext.isEmpty() ? QStringLiteral(".dat") : ext;
}

QString GpgDecryptor::proposedSaveName(const QString& caption)
{
    QString safe = caption;
    // Slashes become underscores before the name is made plain, so a caption "mail/msg.asc"
    // reaches plainFileName as "mail_msg.asc".
    safe.replace(QLatin1Char('/'), QLatin1Char('_'));
    safe = GpgWorkFiles::plainFileName(safe, QStringLiteral("noname"));
    return GpgWorkFiles::changeExtension(safe, QStringLiteral(".txt"));
}

GpgDecryptor::Display GpgDecryptor::displayCompletion(const DecryptedContent& content,
                                                      const QString& delimiter, bool removeLF)
{
    Display display;
    // Content without parts is the plain decrypted text, rebuilt with the display variant and
    // given LF line ends.
    if (!content.hasParts()) {
        display.hasText = true;
        display.text = viewText(GpgOutput::reconstruct(content.bodyLines, delimiter,
                                                       GpgOutput::Variant::Display, removeLF));
        return display;
    }
    // Attachments go to the second list in part order; only the first HTML and the first plain
    // part are kept, and a part whose type names both fills both.
    for (const DecryptedContent::Part& part : content.parts) {
        if (part.attachment) {
            display.secondList.append({part.fileName, secondListIcon(part.fileName), part.index});
            continue;
        }
        if (!display.hasHtml &&
            part.contentType.contains(QLatin1String("text/html"), Qt::CaseInsensitive)) {
            display.hasHtml = true;
            // The HTML lines are joined with LF as they stand; unlike the text, they are not
            // passed through viewText.
            display.html = part.lines.join(QLatin1Char('\n'));
        }
        if (!display.hasText &&
            part.contentType.contains(QLatin1String("text/plain"), Qt::CaseInsensitive)) {
            display.hasText = true;
            display.text = viewText(part.lines);
        }
    }
    return display;
}

QStringList GpgDecryptor::saveCompletionLines(const DecryptedContent& content,
                                              const QString& delimiter, bool removeLF)
{
    // Content without parts is rebuilt with the save variant, so the saved file can differ from
    // the text the view shows.
    if (!content.hasParts())
        return GpgOutput::reconstruct(content.bodyLines, delimiter, GpgOutput::Variant::Save,
                                      removeLF);
    // The first non-attachment text/plain part wins; content with only HTML or attachment parts
    // saves an empty list.
    for (const DecryptedContent::Part& part : content.parts) {
        if (!part.attachment &&
            part.contentType.contains(QLatin1String("text/plain"), Qt::CaseInsensitive))
            return part.lines;
    }
    return {};
}
