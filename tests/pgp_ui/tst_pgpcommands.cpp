// The OpenPGP commands in the real main window, with the real gpg in a
// throwaway GnuPG home and a key the test generates: decryption while a
// message is read, "GnuPG復号" on a PGP/MIME attachment with the second
// list behind it, both "GnuPG復号して保存" commands, the path check and
// the time-out.

#include "../pgp/GpgTestHome.h"

#include "app/Wiring.h"
#include "reading/FileAssociationDetails.h"
#include "reading/msg/FakeOutlookSession.h"
#include "reading/pgp/GpgMessages.h"
#include "reading/ui/PgpCommands.h"
#include "reading/ui/ReadingCommands.h"
#include "shell/ParameterTable.h"
#include "shell/Prompts.h"
#include "shell/ui/AssociatedProgram.h"
#include "shell/ui/FrmPomkari.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QStringEncoder>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <optional>

#include <unistd.h>

namespace {

// User id of the key made in initTestCase, and the recipient of every encrypted message.
const QString Recipient = QStringLiteral("window@pomkari.invalid");
// Status text expected in the status bar's third panel once a message has been read and shown.
const QString Shown = QStringLiteral("メッセージを表示しました");
// The attachment's bytes: saving or opening report.pdf must give them back unchanged.
const QByteArray PdfData = QByteArray::fromBase64("JVBERi0xLjQKJcOkw7zDtsOfCg==");

// Returns the whole file, or an empty array when it cannot be opened, so a missing file compares
// unequal to any expected content.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// True only when the file was opened and every byte was written.
bool writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// Header block of a test message, ending with the empty line. The id only makes the Message-ID
// differ between the builders.
QByteArray headerBlock(const QByteArray& id, const QByteArray& contentType)
{
    return "Message-ID: <" + id +
           "@pomkari.invalid>\r\n"
           "Date: Tue, 03 Mar 2026 10:20:30 +0900\r\n"
           "From: Sender <sender@pomkari.invalid>\r\n"
           "To: Window <window@pomkari.invalid>\r\n"
           "Subject: OpenPGP\r\n"
           "MIME-Version: 1.0\r\n"
           "Content-Type: " +
           contentType + "\r\n\r\n";
}

/** A multipart message whose only text part carries @p armoured inline. */
QByteArray inlineMessage(const QByteArray& armoured)
{
    // The closing boundary follows armoured directly, so armoured has to end with a line break.
    return headerBlock("inline", "multipart/mixed; boundary=\"b1\"") +
           "--b1\r\n"
           "Content-Type: text/plain; charset=us-ascii\r\n"
           "Content-Transfer-Encoding: 7bit\r\n\r\n" +
           armoured + "--b1--\r\n";
}

/** A PGP/MIME message: the version part and an attachment @p name holding @p armoured. */
QByteArray pgpMimeMessage(const QByteArray& name, const QByteArray& armoured)
{
    // The first part is the version part, which the first list shows as "ver.dat" (see
    // freshSettingsWholeFlow). The attachment carries the same name in its name and its filename
    // parameter.
    return headerBlock("pgpmime", "multipart/encrypted; protocol=\"application/pgp-encrypted\"; "
                                  "boundary=\"enc\"") +
           "--enc\r\n"
           "Content-Type: application/pgp-encrypted\r\n"
           "Content-Description: PGP/MIME version identification\r\n\r\n"
           "Version: 1\r\n\r\n"
           "--enc\r\n"
           "Content-Type: application/octet-stream; name=\"" +
           name +
           "\"\r\n"
           "Content-Description: OpenPGP encrypted message\r\n"
           "Content-Disposition: inline; filename=\"" +
           name + "\"\r\n\r\n" + armoured + "--enc--\r\n";
}

/** The message inside encrypted.asc: text, HTML and three attachments. */
QByteArray innerMessage(const QByteArray& innerAsc)
{
    // Decrypting this gives several things. The first text part ("本文です", "Second line") goes to
    // the view and the HTML part to the HTML page. The second list gets report.pdf, inner.asc and
    // OpenPGP_signature, in this order, and inner.asc can itself be decrypted.
    return "Content-Type: multipart/mixed; boundary=\"outer\"\r\n\r\n"
           "--outer\r\n"
           "Content-Type: multipart/alternative; boundary=\"alt\"\r\n\r\n"
           "--alt\r\n"
           "Content-Type: text/plain; charset=utf-8\r\n"
           "Content-Transfer-Encoding: 8bit\r\n\r\n" +
           QString::fromUtf8("本文です\r\nSecond line\r\n").toUtf8() +
           "--alt\r\n"
           "Content-Type: text/html; charset=utf-8\r\n\r\n" +
           QString::fromUtf8("<html><body><p>本文です</p></body></html>\r\n").toUtf8() +
           "--alt--\r\n"
           "--outer\r\n"
           "Content-Type: application/pdf; name=\"report.pdf\"\r\n"
           "Content-Disposition: attachment; filename=\"report.pdf\"\r\n"
           "Content-Transfer-Encoding: base64\r\n\r\n" +
           PdfData.toBase64() +
           "\r\n"
           "--outer\r\n"
           "Content-Type: application/pgp-encrypted; name=\"inner.asc\"\r\n"
           "Content-Disposition: attachment; filename=\"inner.asc\"\r\n\r\n" +
           innerAsc +
           "--outer\r\n"
           "Content-Type: application/pgp-signature; name=\"OpenPGP_signature\"\r\n"
           "Content-Disposition: attachment; filename=\"OpenPGP_signature\"\r\n\r\n"
           "-----BEGIN PGP SIGNATURE-----\r\n\r\n"
           "iHUEARYKAB0WIQ==\r\n"
           "-----END PGP SIGNATURE-----\r\n"
           "--outer--\r\n";
}

// Item texts in row order, for comparing whole lists.
QStringList captions(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

/** Selects the item @p caption; false when the list has none. */
bool select(QListWidget* list, const QString& caption)
{
    // Only the first exact match is selected. The selection is cleared first, so it ends up the
    // only selected item.
    const QList<QListWidgetItem*> found = list->findItems(caption, Qt::MatchExactly);
    if (found.isEmpty())
        return false;
    list->clearSelection();
    found.first()->setSelected(true);
    return true;
}

/** Where the item @p caption lies in @p list's viewport; empty when there is none. */
QRect itemRect(QListWidget* list, const QString& caption)
{
    const QList<QListWidgetItem*> found = list->findItems(caption, Qt::MatchExactly);
    return found.isEmpty() ? QRect() : list->visualItemRect(found.first());
}

/** Double-clicks the item @p caption with the mouse. */
bool doubleClick(QListWidget* list, const QString& caption)
{
    // An empty rectangle means the item is missing.
    const QRect rect = itemRect(list, caption);
    if (rect.isEmpty())
        return false;
    // A double click comes after a click on the same item.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    return true;
}

/**
 * Right-clicks the @p row-th item captioned @p caption (counted from 0) and
 * chooses the entry @p entry (its objectName) of the list's pop-up menu
 * @p menuName with the mouse. False when the item, the menu or the entry is
 * missing or the entry is disabled.
 */
bool chooseFromMenu(QListWidget* list, const QString& caption, int row, const char* menuName,
                    const QString& entry)
{
    // row picks among the items that share the caption, so lists with equal names can be driven.
    const QList<QListWidgetItem*> found = list->findItems(caption, Qt::MatchExactly);
    if (row >= found.size())
        return false;
    const QRect rect = list->visualItemRect(found.at(row));
    // The right click selects the item. The context menu event is then sent on its own, at the
    // same point in viewport and global coordinates, so the list opens its pop-up menu.
    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, rect.center());
    QContextMenuEvent event(QContextMenuEvent::Mouse, rect.center(),
                            list->viewport()->mapToGlobal(rect.center()));
    QApplication::sendEvent(list->viewport(), &event);
    auto* menu = list->findChild<QMenu*>(QString::fromLatin1(menuName));
    // The menu is found among the list's children by object name, and it must become visible
    // within two seconds.
    if (!menu || !QTest::qWaitFor([menu] { return menu->isVisible(); }, 2000))
        return false;
    QAction* action = menu->findChild<QAction*>(entry);
    // A disabled entry counts as failure, and the menu is closed so the next call does not start
    // with one open.
    if (!action || !action->isEnabled()) {
        menu->hide();
        return false;
    }
    // The entry is clicked at the place where the menu draws it.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    return true;
}

/** What a save command writes: UTF-8 with a byte-order mark, CR LF after every line. */
QByteArray savedText(const QStringList& lines)
{
    // Starts with the UTF-8 byte-order mark, and every line, the last one included, ends with CR
    // LF.
    QByteArray out("\xEF\xBB\xBF");
    for (const QString& line : lines)
        out += line.toUtf8() + "\r\n";
    return out;
}

} // namespace

// Drives the OpenPGP commands through a real main window and the real gpg. The key and both
// encrypted files are made once. Each test gets a new window in init, and cleanup destroys it
// together with its work folder.
class PgpCommandsTest : public QObject
{
    Q_OBJECT

    GpgTestHome m_home;
    // Holds the program folder, the data folder and the message files the tests write.
    QTemporaryDir m_dir;
    // Records every prompt shown and supplies the file names that the save and open dialogs
    // return.
    FakePrompts m_prompts;
    std::unique_ptr<FrmPomkari> m_window;
    // Points into the window's object tree, so it is valid only until cleanup resets m_window.
    PgpCommands* m_pgp = nullptr;
    // Armoured "Inner secret\nLine 2\n"; it is also embedded in m_encryptedAsc as inner.asc.
    QByteArray m_innerAsc;
    // Armoured innerMessage, used as the PGP/MIME attachment.
    QByteArray m_encryptedAsc;

    QByteArray armoured(const QByteArray& plain, const QStringList& armourHeaders = {})
    {
        const QByteArray asc = m_home.encrypt(plain, Recipient, true);
        if (armourHeaders.isEmpty() || asc.isEmpty())
            return asc;
        QList<QByteArray> lines = asc.split('\n');
        for (int i = 0; i < armourHeaders.size(); ++i)
            lines.insert(1 + i, armourHeaders[i].toUtf8());
        return lines.join('\n');
    }

    // Writes into m_dir; an empty path means the write failed.
    QString write(const QString& name, const QByteArray& data)
    {
        const QString path = m_dir.filePath(name);
        return writeFile(path, data) ? path : QString();
    }

    // Work folder under the window's data path; the tests check that decryption leaves no files
    // there.
    QString mailDat() const { return m_window->st.MyAppDataPath + QStringLiteral("/mail_dat"); }
    // Lists only file names, so the folder's own entries never show up.
    QStringList leftInMailDat() const
    {
        return QDir(mailDat()).entryList(QDir::Files | QDir::NoDotAndDotDot);
    }
    void read(const QString& path) { m_window->messageViewer()->ReadInternetMessage(path); }
    /** Shows the window, so the lists lay out their items for the mouse. */
    void showWindow()
    {
        // Waiting until the window is exposed gives the list items real rectangles to click on.
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_window->pageControl()->setCurrentIndex(FrmPomkari::TabSheet2);
    }

    /** Reads the PGP/MIME message and double-clicks encrypted.asc. */
    void readAndDecryptPgpMime()
    {
        // MessageFile is set so the input name is taken from this file. The double click is
        // emitted as a signal, so it needs no shown window.
        const QString file = write("pgpmime.eml", pgpMimeMessage("encrypted.asc", m_encryptedAsc));
        m_window->st.MessageFile = file;
        read(file);
        QVERIFY(select(m_window->listView1(), "encrypted.asc"));
        // The command must be available for the selected item before it is used.
        QVERIFY(m_window->action("DecryptGpg")->isEnabled());
        m_prompts.clear();
        emit m_window->listView1()->itemDoubleClicked(m_window->listView1()->selectedItems()[0]);
    }

private slots:
    void initTestCase()
    {
        // The GnuPG home and the key are made once for all tests; without them no test can run.
        QVERIFY2(m_home.isValid(), qPrintable(m_home.errorString()));
        QVERIFY2(m_home.generateKey("Pomkari Window <" + Recipient + ">"),
                 qPrintable(m_home.errorString()));
        m_innerAsc = armoured("Inner secret\nLine 2\n");
        QVERIFY(!m_innerAsc.isEmpty());
        // m_innerAsc is made first because it goes into the message that m_encryptedAsc encrypts.
        m_encryptedAsc = armoured(innerMessage(m_innerAsc));
        QVERIFY(!m_encryptedAsc.isEmpty());
    }

    void init()
    {
        FrmPomkari::Options options;
        // Every path points into m_dir, so no real settings are read or written.
        options.programPath = m_dir.path() + "/";
        options.dataPath = m_dir.path() + "/data";
        options.iniFilePath = options.dataPath + "/pomkari.ini";
        m_window = std::make_unique<FrmPomkari>(options, m_prompts);
        // Wiring is not deleted here. PgpCommands is found under the window, and its parent is
        // this Wiring object (see pgpMimeAttachmentIsDecryptedAndShown).
        new Wiring(*m_window);
        m_pgp = m_window->findChild<PgpCommands*>();
        QVERIFY(m_pgp);
        // Twenty seconds leave the real gpg time to finish; only the time-out test lowers it.
        m_pgp->runner().setTimeoutMs(20000);
        // The test's gpg is set explicitly, so the results do not depend on PATH.
        m_window->parameters().setValue("GPGPath", m_home.gpg());
        m_prompts.clear();
    }

    void cleanup()
    {
        // Cleared first, because one test installs a resolver that captures one of its locals.
        AssociatedProgram::setResolver(nullptr);
        m_window.reset();
        // Removes any work files, so leftInMailDat in the next test sees only that test's own
        // files.
        QDir(m_dir.path() + "/data/mail_dat").removeRecursively();
    }

    // Decryption while a message is read -------------------------------------

    void inlinePartIsShownDecrypted_data()
    {
        // Columns: the charset the plain text is encoded in, the armour headers put after the
        // armour line, and whether the message file is the working copy in mail_dat.
        QTest::addColumn<QByteArray>("charset");
        QTest::addColumn<QStringList>("armourHeaders");
        QTest::addColumn<bool>("inMailDat");

        QTest::newRow("utf-8") << QByteArray("UTF-8") << QStringList{} << false;
        QTest::newRow("iso-2022-jp on the next line")
            << QByteArray("ISO-2022-JP") << QStringList{"Charset: ISO-2022-JP"} << false;
        QTest::newRow("iso-2022-jp on the line after")
            << QByteArray("ISO-2022-JP") << QStringList{"Version: GnuPG v2", "Charset: ISO-2022-JP"}
            << false;
        // A dropped or re-opened message is read from its working copy in
        // "mail_dat"; the decryption must not take that file for its input.
        QTest::newRow("working copy in mail_dat") << QByteArray("UTF-8") << QStringList{} << true;
    }

    void inlinePartIsShownDecrypted()
    {
        QFETCH(QByteArray, charset);
        QFETCH(QStringList, armourHeaders);
        QFETCH(bool, inMailDat);

        // Japanese text, so reading with the wrong charset shows as a different text.
        const QString text = QString::fromUtf8("こんにちは、世界。\n二行目 second line");
        QStringEncoder encoder(charset.constData());
        const QByteArray message =
            inlineMessage(armoured(encoder.encode(text + "\n"), armourHeaders));
        QString file;
        if (inMailDat) {
            QDir().mkpath(mailDat());
            file = mailDat() + "/inline.eml";
            QVERIFY(writeFile(file, message));
            // Marks this file as the working copy, the case that readInputName prefixes with
            // "PGP_".
            m_window->st.awk_MessageFile = file;
        } else {
            file = write("inline.eml", message);
        }

        read(file);
        // The view holds gpg's whole output, its last line end included.
        QCOMPARE(m_window->editor()->toPlainText(), text + "\n");
        // 3 is the value a read with decryption leaves; the later tests, where nothing is
        // decrypted, expect 1.
        QCOMPARE(m_window->st.MDatType, 3);
        // The flag comes from the Charset header within two lines of the armour.
        QCOMPARE(m_window->st.JISFlg, charset == "ISO-2022-JP");
        QCOMPARE(m_window->statusText(2), Shown);
        QCOMPARE(m_prompts.texts(), QStringList{GpgMessages::Completed()});
        // The read leaves the message file unchanged.
        QCOMPARE(readFile(file), message);
        // The work file names lie in mail_dat, and both gpg's input and its output are gone after
        // the read. Only the working copy, when there is one, is left.
        QVERIFY(m_window->st.MLItemFileStr.startsWith(mailDat() + "/"));
        QVERIFY(!QFileInfo::exists(m_window->st.MLItemFileStr));
        QVERIFY(!QFileInfo::exists(m_window->st.DcrMLItemFileStr));
        QCOMPARE(leftInMailDat(), inMailDat ? QStringList{"inline.eml"} : QStringList{});
    }

    void armouredFileIsShownDecrypted_data()
    {
        // Columns: the charset, the armour headers, and whether a read that sets the ISO-2022-JP
        // flag comes first.
        QTest::addColumn<QByteArray>("charset");
        QTest::addColumn<QStringList>("armourHeaders");
        QTest::addColumn<bool>("jisReadBefore");

        QTest::newRow("utf-8") << QByteArray("UTF-8") << QStringList{} << false;
        QTest::newRow("iso-2022-jp by its armour header")
            << QByteArray("ISO-2022-JP") << QStringList{"Charset: ISO-2022-JP"} << false;
        QTest::newRow("iso-2022-jp after a version header")
            << QByteArray("ISO-2022-JP") << QStringList{"Version: GnuPG v2", "Charset: ISO-2022-JP"}
            << false;
        // The charset of a file is its own, whatever the read before found.
        QTest::newRow("utf-8 after an iso-2022-jp read")
            << QByteArray("UTF-8") << QStringList{} << true;
    }

    void armouredFileIsShownDecrypted()
    {
        QFETCH(QByteArray, charset);
        QFETCH(QStringList, armourHeaders);
        QFETCH(bool, jisReadBefore);

        // An earlier inline read sets JISFlg, so the later check shows that the flag is taken
        // afresh from the file.
        if (jisReadBefore) {
            QStringEncoder jis("ISO-2022-JP");
            read(write("before.eml", inlineMessage(armoured(jis.encode(u"前の本文\n"_qs),
                                                            {"Charset: ISO-2022-JP"}))));
            QVERIFY(m_window->st.JISFlg);
        }
        const QString text = QString::fromUtf8("暗号化ファイルの本文\nline two");
        QStringEncoder encoder(charset.constData());
        const QString file =
            write("message.asc", armoured(encoder.encode(text + "\n"), armourHeaders));
        m_prompts.clear();

        read(file);
        // The view holds gpg's whole output, its last line end included.
        QCOMPARE(m_window->editor()->toPlainText(), text + "\n");
        QCOMPARE(m_window->st.MDatType, 3);
        QCOMPARE(m_window->st.JISFlg, charset == "ISO-2022-JP");
        QCOMPARE(m_window->statusText(2), Shown);
        QCOMPARE(m_prompts.texts(), QStringList{GpgMessages::Completed()});
        // An armoured file is decrypted where it lies: the file is kept and nothing is left in
        // mail_dat.
        QVERIFY(QFileInfo::exists(file));
        QCOMPARE(leftInMailDat(), QStringList{});
    }

    // Columns: the GPGPath value, where the command starts (an inline part, an armoured file or
    // the first list) and the prompt expected. Three values times three shapes give nine rows, and
    // the inline shape has its own message.
    void noGpgPathEndsTheCommand_data()
    {
        QTest::addColumn<QString>("gpgPath");
        QTest::addColumn<QString>("shape");
        QTest::addColumn<QString>("message");

        const QString inlineMsg = GpgMessages::GpgPathMissingInline();
        const QString fileMsg = GpgMessages::GpgPathMissing();
        // Nothing set and no gpg in PATH, or a path set that names no file.
        for (const QString& path :
             {QStringLiteral("Dummy Data"), QString(), QStringLiteral("/nonexistent/gpg")}) {
            QTest::addRow("inline part, %s", qPrintable(path)) << path << "inline" << inlineMsg;
            QTest::addRow("armoured file, %s", qPrintable(path)) << path << "file" << fileMsg;
            QTest::addRow("GnuPG復号, %s", qPrintable(path)) << path << "list" << fileMsg;
        }
    }

    void noGpgPathEndsTheCommand()
    {
        QFETCH(QString, gpgPath);
        QFETCH(QString, shape);
        QFETCH(QString, message);

        // The value replaces the gpg path that init set.
        m_window->parameters().setValue("GPGPath", gpgPath);
        // A bare value is looked up in PATH, so PATH is pointed at an empty folder while
        // noGpgInPath lives. A value with a slash is a path and needs no such change. The optional
        // ends with the slot, the early return included.
        std::optional<ScopedPath> noGpgInPath;
        if (!gpgPath.contains('/'))
            noGpgInPath.emplace(m_dir.filePath("no-programs-here"));
        if (shape == "list") {
            // The PGP/MIME read itself decrypts nothing: the prompt comes from the double click,
            // and the second list stays empty.
            readAndDecryptPgpMime();
            QCOMPARE(m_prompts.texts(), QStringList{message});
            QVERIFY(m_window->listView2()->count() == 0);
            return;
        }
        const QByteArray asc = armoured("secret\n");
        read(shape == "inline" ? write("nopath.eml", inlineMessage(asc))
                               : write("nopath.asc", asc));
        // The read ends at the message: nothing decrypted, nothing shown as read.
        QCOMPARE(m_prompts.texts(), QStringList{message});
        // MDatType 1 and a disabled DBUpdate show that the read stopped without showing a
        // decrypted message.
        QCOMPARE(m_window->st.MDatType, 1);
        QVERIFY(m_window->statusText(2) != Shown);
        QVERIFY(!m_window->action("DBUpdate")->isEnabled());
        QCOMPARE(leftInMailDat(), QStringList{});
    }

    void timeOutWarnsOnceAndTheReadGoesOn()
    {
        // A stand-in gpg that outlives the wait, as when no pass-phrase window appears.
        const QString script = write("slow-gpg", "#!/bin/sh\nsleep 5\n");
        // The script must be executable for the runner to start it.
        QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        m_window->parameters().setValue("GPGPath", script);
        // 200 ms is far shorter than the script's five-second sleep.
        m_pgp->runner().setTimeoutMs(200);

        read(write("slow.eml", inlineMessage(armoured("secret\n"))));
        // The time-out warning comes once, and then the read completes as usual.
        QCOMPARE(m_prompts.texts(),
                 (QStringList{GpgMessages::TimeOut(), GpgMessages::Completed()}));
        QVERIFY(m_window->st.TerminateState);
        QCOMPARE(m_window->st.MDatType, 3);
        QCOMPARE(m_window->statusText(2), Shown);
        // The runner still holds the script's process after the read.
        QCOMPARE(m_pgp->runner().runningProcesses(), 1);
        // The input stays for gpg, which may still be answered.
        QVERIFY(QFileInfo::exists(m_window->st.MLItemFileStr));
    }

    // Commands of the attachment lists ---------------------------------------

    void pgpMimeAttachmentIsDecryptedAndShown()
    {
        // The double click decrypts encrypted.asc. The view, the HTML page and the second list are
        // then filled from the decrypted message.
        readAndDecryptPgpMime();

        // The view shows the first text part with "\n" line ends and without the final line end.
        QCOMPARE(m_window->editor()->toPlainText(), QString::fromUtf8("本文です\nSecond line"));
        QVERIFY(m_window->isPageVisible(FrmPomkari::TabSheet4));
        QVERIFY(m_pgp->parent() && qobject_cast<Wiring*>(m_pgp->parent())->reading()->htmlView());
        QCOMPARE(captions(m_window->listView2()),
                 (QStringList{"report.pdf", "inner.asc", "OpenPGP_signature"}));
        QVERIFY(m_window->isPageVisible(FrmPomkari::TabSheet5));
        // The signature takes the icon of ".dat", each item the image of its own place.
        QCOMPARE(m_pgp->secondListIcons()->extensions(), (QStringList{".PDF", ".ASC", ".DAT"}));
        QCOMPARE(m_prompts.texts(), QStringList{GpgMessages::Completed()});
        // The status panel is empty after a decryption by a list command, unlike after a read.
        QVERIFY(m_window->statusText(2).isEmpty());
        QVERIFY(m_window->action("SavetoDisk")->isEnabled());
        QVERIFY(m_window->action("OpenWith")->isEnabled());
        QCOMPARE(leftInMailDat(), QStringList{});

        // The second list's attachments come from the decrypted message.
        m_window->pageControl()->setCurrentIndex(FrmPomkari::TabSheet5);
        QVERIFY(select(m_window->listView2(), "report.pdf"));
        const QString target = m_dir.filePath("saved-report.pdf");
        // The target is removed first, so a file from an earlier run cannot pass the comparison.
        QFile::remove(target);
        m_prompts.setNextFileName(target);
        m_window->action("SavetoDisk")->trigger();
        QCOMPARE(readFile(target), PdfData);

        QStringList opened;
        // The resolver records the path and returns the command "true", which ends at once, so
        // nothing is opened. The lambda captures opened, which is why cleanup clears the resolver.
        AssociatedProgram::setResolver([&opened](const QString& path) {
            opened << path;
            return QStringList{"true", path};
        });
        m_window->action("OpenWith")->trigger();
        // OpenWith writes the attachment into mail_dat under its caption.
        QCOMPARE(opened, QStringList{mailDat() + "/report.pdf"});
        QCOMPARE(readFile(opened.first()), PdfData);

        // A new read empties the second list and forgets the decrypted message.
        read(write("plain.eml", headerBlock("plain", "text/plain; charset=utf-8") + "hello\r\n"));
        QCOMPARE(m_window->listView2()->count(), 0);
        // A partCount of 0 shows that the new read dropped the decrypted message.
        QCOMPARE(m_pgp->decryptedMessage().partCount(), 0);
    }

    void secondListItemIsDecryptedAndSaved()
    {
        readAndDecryptPgpMime();
        m_window->pageControl()->setCurrentIndex(FrmPomkari::TabSheet5);

        // Only .asc, .gpg and .pgp items are decrypted.
        QVERIFY(select(m_window->listView2(), "report.pdf"));
        m_prompts.clear();
        // report.pdf is refused with NotEncryptedFile, and no file name is asked for.
        m_window->action("SaveToDiskDGpg")->trigger();
        QCOMPARE(m_prompts.texts(), QStringList{GpgMessages::NotEncryptedFile()});

        QVERIFY(select(m_window->listView2(), "inner.asc"));
        const QString target = m_dir.filePath("inner-saved.txt");
        QFile::remove(target);
        m_prompts.clear();
        m_prompts.setNextFileName(target);
        m_window->action("SaveToDiskDGpg")->trigger();
        // The dialog proposes the caption with ".txt" in place of ".asc".
        QCOMPARE(m_prompts.lastDialog().fileName, QString("inner.txt"));
        QCOMPARE(m_prompts.lastDialog().defaultExt, QString("txt"));
        QCOMPARE(readFile(target), savedText({"Inner secret", "Line 2"}));
        QCOMPARE(m_prompts.texts("information"), QStringList{GpgMessages::Completed()});
        // The list and the decrypted message behind it stay as they were.
        QCOMPARE(captions(m_window->listView2()),
                 (QStringList{"report.pdf", "inner.asc", "OpenPGP_signature"}));
        QVERIFY(m_pgp->decryptedMessage().partCount() > 0);
        QCOMPARE(leftInMailDat(), QStringList{});
    }

    // Columns: the attachment name, whether it holds the PGP/MIME message or the armoured inner
    // text, a list command run first, the lines expected in the saved file, and the second list
    // expected afterwards. Three choices of before times two attachments give six rows.
    void firstListItemIsDecryptedAndSaved_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("pgpMime");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("secondList");

        // The command needs no earlier command, and none gets in its way.
        for (const QString& before :
             {QString(), QStringLiteral("DecryptGpgItem"), QStringLiteral("SavetoDiskItem")}) {
            const char* after = before.isEmpty() ? "alone" : qPrintable(before);
            QTest::addRow("PGP/MIME: its first text part, %s", after)
                << QByteArray("encrypted.asc") << true << before
                << QStringList{"本文です", "Second line"}
                << QStringList{"report.pdf", "inner.asc", "OpenPGP_signature"};
            QTest::addRow("armoured text, %s", after)
                << QByteArray("note.asc") << false << before
                << QStringList{"Inner secret", "Line 2"} << QStringList{};
        }
    }

    void firstListItemIsDecryptedAndSaved()
    {
        QFETCH(QByteArray, name);
        QFETCH(bool, pgpMime);
        QFETCH(QString, before);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, secondList);

        // pgpMime chooses which armoured data the attachment holds; its name is given separately.
        const QString file =
            write("save.eml", pgpMimeMessage(name, pgpMime ? m_encryptedAsc : m_innerAsc));
        m_window->st.MessageFile = file;
        read(file);
        showWindow();
        QListWidget* list = m_window->listView1();

        if (!before.isEmpty()) {
            // Saving the item first needs a file name of its own, so it does not use up the one
            // meant for the decrypted text.
            if (before == "SavetoDiskItem")
                m_prompts.setNextFileName(m_dir.filePath("before.out"));
            QVERIFY(chooseFromMenu(list, name, 0, "ListPopupMenu1", before));
        }
        // A DecryptGpgItem run first switches to the second list's page, so the first list's page
        // is shown again.
        m_window->pageControl()->setCurrentIndex(FrmPomkari::TabSheet2);
        const QString target = m_dir.filePath("decrypted.txt");
        QFile::remove(target);
        m_prompts.clear();
        m_prompts.setNextFileName(target);
        QVERIFY(chooseFromMenu(list, name, 0, "ListPopupMenu1", "SaveToDiskDGpgItem"));
        // The proposed name is the name without its last extension plus ".txt", so "encrypted.asc"
        // gives "encrypted.txt".
        QCOMPARE(m_prompts.lastDialog().fileName,
                 QFileInfo(QString::fromUtf8(name)).completeBaseName() + ".txt");
        QCOMPARE(readFile(target), savedText(lines));
        QCOMPARE(m_prompts.texts("information"), QStringList{GpgMessages::Completed()});
        // Saving the PGP/MIME attachment also fills the second list from the message inside, while
        // the armoured text leaves it empty.
        QCOMPARE(captions(m_window->listView2()), secondList);
        QVERIFY(m_window->statusText(2).isEmpty());
        QCOMPARE(leftInMailDat(), QStringList{});
    }

    void nothingToDecryptSaysSo()
    {
        // No item selected: nothing to decrypt.
        const QString file = write("save.eml", pgpMimeMessage("encrypted.asc", m_innerAsc));
        read(file);
        m_window->pageControl()->setCurrentIndex(FrmPomkari::TabSheet2);
        m_window->listView1()->clearSelection();
        m_prompts.clear();
        m_window->action("SaveToDiskD1Gpg")->trigger();
        // With nothing selected, the command only sets the status text and shows no prompt.
        QCOMPARE(m_window->statusText(2), GpgMessages::NoWorkFile());
        QCOMPARE(m_prompts.shown().size(), 0);

        // An item whose part is not in the message read (a list left from another message).
        auto* stray = new QListWidgetItem("stray.asc", m_window->listView1());
        // PartRole 99 names a part the read message does not have, and the command ends the same
        // way.
        stray->setData(ReadingCommands::PartRole, 99);
        stray->setSelected(true);
        m_window->action("SaveToDiskD1Gpg")->trigger();
        QCOMPARE(m_window->statusText(2), GpgMessages::NoWorkFile());
        QCOMPARE(m_prompts.shown().size(), 0);
        QCOMPARE(leftInMailDat(), QStringList{});
    }

    void itemsOfTheSameNameStandForTheirOwnParts()
    {
        // Two attachments named alike in the first list, and in the message
        // inside two attachments named alike and two without a name.
        const QByteArray otherAsc = armoured("Other secret\n");
        const QByteArray inner =
            "Content-Type: multipart/mixed; boundary=\"in\"\r\n\r\n"
            "--in\r\nContent-Type: text/plain\r\n\r\ninner text\r\n"
            "--in\r\nContent-Type: application/octet-stream\r\n\r\nfirst "
            "nameless\r\n"
            "--in\r\nContent-Type: application/octet-stream\r\n\r\nsecond "
            "nameless\r\n"
            "--in\r\nContent-Type: application/pgp-encrypted; name=\"part.asc\"\r\n"
            "Content-Disposition: attachment; filename=\"part.asc\"\r\n\r\n" +
            m_innerAsc +
            "--in\r\nContent-Type: application/pgp-encrypted; name=\"part.asc\"\r\n"
            "Content-Disposition: attachment; filename=\"part.asc\"\r\n\r\n" +
            otherAsc + "--in--\r\n";
        const QByteArray message =
            headerBlock("twins", "multipart/mixed; boundary=\"out\"") +
            "--out\r\nContent-Type: text/plain\r\n\r\nsee the attachments\r\n"
            "--out\r\nContent-Type: application/pgp-encrypted; name=\"note.asc\"\r\n"
            "Content-Disposition: attachment; filename=\"note.asc\"\r\n\r\n" +
            armoured(inner) +
            "--out\r\nContent-Type: application/pgp-encrypted; name=\"note.asc\"\r\n"
            "Content-Disposition: attachment; filename=\"note.asc\"\r\n\r\n" +
            otherAsc + "--out--\r\n";
        const QString file = write("twins.eml", message);
        m_window->st.MessageFile = file;
        read(file);
        showWindow();
        QListWidget* list1 = m_window->listView1();
        // The text part is not listed; only the two attachments appear, both as "note.asc".
        QCOMPARE(captions(list1), (QStringList{"note.asc", "note.asc"}));

        // The second note.asc is the one decrypted and saved.
        const QString saved = m_dir.filePath("second-note.txt");
        m_prompts.setNextFileName(saved);
        // Row 1 is the second note.asc, which holds otherAsc.
        QVERIFY(chooseFromMenu(list1, "note.asc", 1, "ListPopupMenu1", "SaveToDiskDGpgItem"));
        QCOMPARE(readFile(saved), savedText({"Other secret"}));

        // The first one holds the message; decrypting it lists its parts.
        m_window->pageControl()->setCurrentIndex(FrmPomkari::TabSheet2);
        QVERIFY(chooseFromMenu(list1, "note.asc", 0, "ListPopupMenu1", "DecryptGpgItem"));
        QListWidget* list2 = m_window->listView2();
        // The two nameless parts appear as "ver.dat", and decrypting switched to the second list's
        // page.
        QCOMPARE(captions(list2), (QStringList{"ver.dat", "ver.dat", "part.asc", "part.asc"}));
        QCOMPARE(m_window->pageControl()->currentIndex(), int(FrmPomkari::TabSheet5));

        // Each nameless item saves its own part.
        for (int row : {0, 1}) {
            // Rows 0 and 1 must save the first and the second nameless part, in message order.
            const QString target = m_dir.filePath(QString("nameless-%1.dat").arg(row));
            QFile::remove(target);
            m_prompts.setNextFileName(target);
            QVERIFY(chooseFromMenu(list2, "ver.dat", row, "ListPopupMenu2", "SavetoDiskItem"));
            QCOMPARE(readFile(target),
                     row == 0 ? QByteArray("first nameless") : QByteArray("second nameless"));
        }
        // Each part.asc decrypts its own part.
        for (int row : {0, 1}) {
            const QString target = m_dir.filePath(QString("part-%1.txt").arg(row));
            QFile::remove(target);
            m_prompts.setNextFileName(target);
            QVERIFY(chooseFromMenu(list2, "part.asc", row, "ListPopupMenu2", "SaveToDiskDGpgItem"));
            QCOMPARE(readFile(target), row == 0 ? savedText({"Inner secret", "Line 2"})
                                                : savedText({"Other secret"}));
        }
        QCOMPARE(leftInMailDat(), QStringList{});
    }

    // Runs the whole flow twice: once ending with a text save from the first list, once with an
    // attachment save from the second.
    void freshSettingsWholeFlow_data()
    {
        QTest::addColumn<bool>("saveText");
        QTest::newRow("decrypted text from the first list") << true;
        QTest::newRow("attachment from the second list") << false;
    }

    void freshSettingsWholeFlow()
    {
        QFETCH(bool, saveText);
        // A new user: a fresh settings file, gpg installed, the parameter
        // table untouched. The message is Japanese PGP/MIME: the text inside
        // is ISO-2022-JP, its HTML and its attachment UTF-8.
        QTemporaryDir fresh;
        // A separate window with its own prompts and folder; the window made by init is not used
        // here.
        FakePrompts prompts;
        FrmPomkari::Options options;
        options.programPath = fresh.path() + "/";
        options.dataPath = fresh.path() + "/data";
        options.iniFilePath = options.dataPath + "/pomkari.ini";
        QVERIFY(!QFileInfo::exists(options.iniFilePath));
        FrmPomkari window(options, prompts);
        new Wiring(window);
        // A fresh settings file gives "Dummy Data", which counts as unset, so gpg has to come from
        // PATH.
        QCOMPARE(window.parameters().value("GPGPath"), QString("Dummy Data"));

        const QString text = QString::fromUtf8("お世話になっております。\n暗号化したメールです。");
        const QByteArray attachment = QString::fromUtf8("見積書\n合計 12,000円\n").toUtf8();
        QStringEncoder jis("ISO-2022-JP");
        // Line ends become CR LF before encoding, as in a mail text part.
        const QByteArray jisText = jis.encode(QString(text).replace("\n", "\r\n") + "\r\n");
        // The attachment's name is given both as an encoded word and as a percent-encoded
        // filename* parameter, and the second list must show the decoded name.
        const QByteArray inner =
            "Content-Type: multipart/mixed; boundary=\"jp\"\r\n\r\n"
            "--jp\r\nContent-Type: multipart/alternative; boundary=\"alt\"\r\n\r\n"
            "--alt\r\nContent-Type: text/plain; charset=ISO-2022-JP\r\n"
            "Content-Transfer-Encoding: 7bit\r\n\r\n" +
            jisText +
            "--alt\r\nContent-Type: text/html; charset=UTF-8\r\n"
            "Content-Transfer-Encoding: base64\r\n\r\n" +
            QString::fromUtf8("<p>お世話になっております。</p>").toUtf8().toBase64() +
            "\r\n--alt--\r\n"
            "--jp\r\nContent-Type: text/plain; charset=UTF-8; name=\"=?UTF-8?B?" +
            QString::fromUtf8("見積書.txt").toUtf8().toBase64() +
            "?=\"\r\nContent-Disposition: attachment; filename*=UTF-8''" +
            QString::fromUtf8("見積書.txt").toUtf8().toPercentEncoding() +
            "\r\nContent-Transfer-Encoding: base64\r\n\r\n" + attachment.toBase64() +
            "\r\n--jp--\r\n";
        const QByteArray asc = m_home.encrypt(inner, Recipient, true);
        QVERIFY(!asc.isEmpty());
        // The PGP/MIME wrapper around the encrypted Japanese message.
        const QString file = write("japanese-pgp.eml", pgpMimeMessage("encrypted.asc", asc));

        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Open it through the open dialog.
        prompts.setNextFileName(file);
        window.action("MessageOpen")->trigger();
        // Waits until the read has shown the message.
        QTRY_COMPARE(window.statusText(2), Shown);
        QListWidget* list1 = window.listView1();
        QCOMPARE(captions(list1), (QStringList{"ver.dat", "encrypted.asc"}));

        // Decrypt it with a double click.
        window.pageControl()->setCurrentIndex(FrmPomkari::TabSheet2);
        prompts.clear();
        // A real mouse double click, unlike readAndDecryptPgpMime, which emits the signal.
        QVERIFY(doubleClick(list1, "encrypted.asc"));
        QCOMPARE(prompts.texts(), QStringList{GpgMessages::Completed()});
        // The ISO-2022-JP text appears decoded and without a final line end.
        QCOMPARE(window.editor()->toPlainText(), text);
        QVERIFY(window.isPageVisible(FrmPomkari::TabSheet4));
        QCOMPARE(captions(window.listView2()), QStringList{QString::fromUtf8("見積書.txt")});

        if (saveText) {
            // Save the decrypted text from the first list.
            window.pageControl()->setCurrentIndex(FrmPomkari::TabSheet2);
            const QString textFile = fresh.filePath("text.txt");
            prompts.setNextFileName(textFile);
            QVERIFY(
                chooseFromMenu(list1, "encrypted.asc", 0, "ListPopupMenu1", "SaveToDiskDGpgItem"));
            QCOMPARE(prompts.lastDialog().fileName, QString("encrypted.txt"));
            // The saved file holds the text part's lines, not the HTML.
            QCOMPARE(readFile(textFile), savedText(text.split('\n')));
        } else {
            // Save the attachment from the second list.
            window.pageControl()->setCurrentIndex(FrmPomkari::TabSheet5);
            const QString attachmentFile = fresh.filePath("saved.txt");
            prompts.setNextFileName(attachmentFile);
            QVERIFY(chooseFromMenu(window.listView2(), QString::fromUtf8("見積書.txt"), 0,
                                   "ListPopupMenu2", "SavetoDiskItem"));
            QCOMPARE(prompts.lastDialog().fileName, QString::fromUtf8("見積書.txt"));
            QCOMPARE(readFile(attachmentFile), attachment);
        }

        // Nothing was typed into the parameter table, and it still says so.
        QCOMPARE(window.parameters().value("GPGPath"), QString("Dummy Data"));
        // Neither path leaves a file in the fresh work folder.
        QCOMPARE(QDir(options.dataPath + "/mail_dat").entryList(QDir::Files), QStringList{});
    }

    void outlookItemAttachmentIsDecrypted()
    {
        // A fake session that reports itself running, with one item carrying m_innerAsc as
        // msg.asc.
        auto session = std::make_unique<FakeOutlookSession>();
        session->running = true;
        FakeOutlookSession::Item item;
        item.subject = "OpenPGP";
        item.body = "see the attachment";
        item.attachments.append({"msg.asc", {}, m_innerAsc, false});
        session->items.append(item);
        ReadingCommands* reading = qobject_cast<Wiring*>(m_pgp->parent())->reading();
        reading->setOutlookSession(std::move(session));
        // The reader's delay is replaced by a function that does nothing, so the test does not
        // wait.
        reading->outlookReader().setDelay([](int) {});

        // An Internet message with an attachment of the same name was read before.
        read(write("before.eml", pgpMimeMessage("msg.asc", "not this one\r\n")));
        // The earlier message's msg.asc holds plain text, so decrypting it would not give the
        // expected text. The item itself is read from a working copy in mail_dat.
        QDir().mkpath(mailDat());
        const QString file = mailDat() + "/item.msg";
        QVERIFY(writeFile(file, "item"));
        m_window->st.awk_MessageFile = file;
        m_window->messageViewer()->ReadOutlookItem(file);
        // The first list comes from the item just read, not from the earlier message.
        QCOMPARE(captions(m_window->listView1()), QStringList{"msg.asc"});

        // The attachment is taken from the item on screen.
        m_window->pageControl()->setCurrentIndex(FrmPomkari::TabSheet2);
        QVERIFY(select(m_window->listView1(), "msg.asc"));
        m_prompts.clear();
        m_window->action("DecryptGpg")->trigger();
        QCOMPARE(m_prompts.texts(), QStringList{GpgMessages::Completed()});
        // The inner text is shown with "\n" line ends and without the last one.
        QCOMPARE(m_window->editor()->toPlainText(), QString("Inner secret\nLine 2"));
    }

    void armourInTheBodyOfASinglePartIsShownAsItIs()
    {
        // Only the header block of a part-less message makes it an armoured file.
        const QString file =
            QStringLiteral(POMKARI_CORPUS_DIR "/pgp/gmime__encrypted-message.txt.eml");
        // POMKARI_CORPUS_DIR comes from the build; the file is a single-part message whose body
        // contains armour.
        QVERIFY(QFileInfo::exists(file));
        read(file);
        QVERIFY(m_window->editor()->toPlainText().contains("-----BEGIN PGP MESSAGE-----"));
        // MDatType 1 and no prompt show that nothing was decrypted, yet the read completes.
        QCOMPARE(m_window->st.MDatType, 1);
        QCOMPARE(m_prompts.shown().size(), 0);
        QCOMPARE(m_window->statusText(2), Shown);
    }

    void notOpenPgpDataIsRefused()
    {
        // The attachment is named .asc but holds plain text.
        const QString file = write("plain-asc.eml", pgpMimeMessage("notes.asc", "just text\r\n"));
        m_window->st.MessageFile = file;
        read(file);
        QVERIFY(select(m_window->listView1(), "notes.asc"));
        m_window->pageControl()->setCurrentIndex(FrmPomkari::TabSheet2);
        m_prompts.clear();
        m_window->action("DecryptGpg")->trigger();
        // Two prompts appear: one showing the text "just text", then NotGpgData.
        QCOMPARE(m_prompts.texts(), (QStringList{"just text", GpgMessages::NotGpgData()}));
        QCOMPARE(leftInMailDat(), QStringList{});
    }
};

int main(int argc, char** argv)
{
    // The HTML view's engine refuses to start as root with its sandbox on.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // A full QApplication, because the tests drive widgets and the mouse. qExec runs the slots and
    // returns the number of failures.
    QApplication app(argc, argv);
    PgpCommandsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pgpcommands.moc"
