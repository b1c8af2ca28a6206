// pomkari-cli export --maildir / --mbox: stored bytes out again, read back by
// our import and by Python's mailbox module; criteria; bad targets.

#include "../store/StoreTestSupport.h"

#include "store/MailboxExport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

/** An Internet message with @p eol line ends; the body has lines an mbox must quote. */
QByteArray message(const QByteArray& id, const QByteArray& date, const QByteArray& body,
                   const QByteArray& eol)
{
    // The header lines are written with \n and converted afterwards, so one template serves both
    // line-end styles; id goes into the subject and the Message-ID.
    QByteArray m = "From: Taro Yamada <taro@example.jp>\n"
                   "To: hanako@example.jp\n"
                   "Subject: report " +
                   id +
                   "\n"
                   "Date: " +
                   date +
                   "\n"
                   "Message-ID: <" +
                   id +
                   "@example.jp>\n"
                   "MIME-Version: 1.0\n"
                   "Content-Type: text/plain; charset=UTF-8\n"
                   "\n" +
                   body;
    // Every \n is replaced, those of body included, so with "\r\n" the whole message is CRLF.
    m.replace("\n", eol);
    return m;
}

// Each line tests one quoting rule: a bare From line, lines quoted once and twice already, a word
// that only begins with From, a From after a space, and "From " with nothing after it.
const QByteArray kFromBody = "From the start of a line.\n"
                             ">From once quoted already.\n"
                             ">>From twice quoted.\n"
                             "Fromage is not a From line.\n"
                             " From after a blank.\n"
                             "From \n"
                             "last line\n";

/** The messages of the round trips, oldest first. */
QList<QByteArray> messages(bool withUnterminated)
{
    // The dates rise from March to May, so date order equals list order, which the mbox
    // comparisons rely on.
    QList<QByteArray> list{
        message("crlf", "Tue, 5 Mar 2024 10:20:30 +0900", kFromBody, "\r\n"),
        message("lf", "Wed, 20 Mar 2024 08:00:00 +0900", kFromBody, "\n"),
        message("plain", "Tue, 2 Apr 2024 12:00:00 +0900", "Nothing to quote here.\n\n\n", "\n"),
    };
    // The fourth message has no final line break; only the Maildir and criteria tests use it, and
    // there its bytes must come back with no line end added.
    if (withUnterminated)
        list << message("open", "Fri, 10 May 2024 09:00:00 +0900", "no line break at the end",
                        "\n");
    return list;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    // Parent folders are made first, so a path such as dir/cur/name works on an empty tree.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    // A short write counts as a failure as well.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    // An unreadable file gives a marker that no message equals, so a comparison fails instead of
    // matching an empty result.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

/** The files of a Maildir's cur and new, sorted by content. */
QList<QByteArray> maildirMessages(const QString& dir)
{
    QList<QByteArray> list;
    for (const char* sub : {"cur", "new"}) {
        // Without a subdirectory flag only the folder's own files are listed; a missing cur or new
        // adds nothing.
        QDirIterator it(dir + QLatin1Char('/') + QLatin1String(sub), QDir::Files);
        while (it.hasNext())
            list << readFile(it.next());
    }
    // Sorting by content makes the comparison independent of the file names the export picks.
    std::sort(list.begin(), list.end());
    return list;
}

/** The messages of an mboxrd file: split at From lines, one '>' taken off quoted lines. */
QList<QByteArray> mboxrdMessages(const QByteArray& mbox, QList<QByteArray>* fromLines = nullptr)
{
    QList<QByteArray> list;
    // Splitting at \n keeps each \r at the line end, so CRLF messages come back as CRLF.
    const QList<QByteArray> lines = mbox.split('\n');
    QByteArray current;
    bool open = false;
    // One or more '>' then "From " at the line start: ">>From x" becomes ">From x", while ">From"
    // with no space is left alone.
    static const QRegularExpression quotedFrom(QStringLiteral("^>+From "));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray& line = lines.at(i);
        // The piece after the final \n gets no \n back, since it is the text after the last
        // separator.
        const bool last = i == lines.size() - 1;
        // Inside a message such lines are quoted, so an unquoted "From " always starts a new
        // message.
        if (line.startsWith("From ")) {
            if (open) {
                current.chop(1); // the empty line between messages
                list << current;
            }
            if (fromLines)
                *fromLines << line;
            current.clear();
            open = true;
            continue;
        }
        QByteArray text = line;
        // fromLatin1 maps each byte to one character, so UTF-8 bytes in a line cannot break the
        // match.
        if (quotedFrom.match(QString::fromLatin1(line)).hasMatch())
            text.remove(0, 1);
        if (!last)
            text += '\n';
        current += text;
    }
    // E.g. "From a\nX\n\n" splits into "From a", "X", "", "", builds "X\n\n", and chop(1) leaves
    // "X\n".
    if (open) {
        current.chop(1);
        list << current;
    }
    return list;
}

/** The mboxrd form of @p list, as another program would write it. */
QByteArray mboxrd(const QList<QByteArray>& list)
{
    QByteArray out;
    for (const QByteArray& m : list)
        out += "From someone@example.org Thu Jan  1 00:00:00 2024\n" + MboxWriter::quoted(m) + "\n";
    return out;
}

// Takes the list by value, so the caller's list keeps its order.
QList<QByteArray> sorted(QList<QByteArray> list)
{
    std::sort(list.begin(), list.end());
    return list;
}

} // namespace

class TestExportMailbox : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void quoting_data();
    void quoting();
    void maildirToStoreToMaildirIsByteIdentical();
    void maildirToStoreToMboxKeepsStoredBytes();
    void mboxToStoreToMbox_data();
    void mboxToStoreToMbox();
    void pythonReadsWhatWeWrote();
    void criteriaSelectTheMessages();
    void rowsWithoutAMessageAreSkipped();
    void progressOnlyWhenAsked_data();
    void progressOnlyWhenAsked();
    void badTargets_data();
    void badTargets();
    void usageErrors_data();
    void usageErrors();

private:
    // Every run gets the environment built from m_folder and a 120-second timeout.
    CliRun cli(const QStringList& args)
    {
        return runPomkariCli(args, isolatedCliEnvironment(m_folder), 120000);
    }
    // Prepends export and the current store, so callers pass only criteria and target.
    CliRun exportTo(const QStringList& args)
    {
        return cli(QStringList{QStringLiteral("export"), QStringLiteral("--store"), m_store} +
                   args);
    }
    /** Imports @p path (a Maildir or an mbox file) into the test's store. */
    void import(const QString& path);
    // Writes each message into cur under its own name, e.g. 170000000.M1P1.host:2,S for index 0,
    // and makes empty new and tmp; the folder is named after m_number.
    QString makeMaildir(const QList<QByteArray>& list);

    // Lives as long as the test object; each init() adds one store to it.
    StoreTestFolder m_folder;
    QString m_store;
    // Counts init() calls and numbers the store and every output path with them, so a second
    // init() within one test gets fresh names.
    int m_number = 0;
};

void TestExportMailbox::initTestCase()
{
    // Without the built binary the whole class is skipped rather than failed.
    if (!QFileInfo::exists(QStringLiteral(POMKARI_BIN_DIR "/pomkari-cli")))
        QSKIP("pomkari-cli is not built");
}

void TestExportMailbox::init()
{
    // Pre-increment: the first store is export1.fdb.
    m_store = m_folder.createStore(QStringLiteral("export%1.fdb").arg(++m_number));
    QVERIFY(QFileInfo::exists(m_store));
}

void TestExportMailbox::import(const QString& path)
{
    const CliRun r = cli({QStringLiteral("import"), QStringLiteral("--store"), m_store, path});
    // On a non-zero status QVERIFY2 marks the test failed and returns from this helper.
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
}

QString TestExportMailbox::makeMaildir(const QList<QByteArray>& list)
{
    const QString dir = m_folder.filePath(QStringLiteral("in%1").arg(m_number));
    for (int i = 0; i < list.size(); ++i)
        writeFile(dir + QStringLiteral("/cur/17000000%1.M1P1.host:2,S").arg(i), list.at(i));
    QDir(dir).mkpath(QStringLiteral("new"));
    QDir(dir).mkpath(QStringLiteral("tmp"));
    return dir;
}

void TestExportMailbox::quoting_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("quoted");
    // A line that starts with zero or more '>' and then "From " gains one more '>'.
    QTest::newRow("From line") << QByteArray("a\nFrom b\n") << QByteArray("a\n>From b\n");
    QTest::newRow("quoted From lines")
        << QByteArray(">From a\n>>From b\n") << QByteArray(">>From a\n>>>From b\n");
    // The first line is quoted too, even without a line end.
    QTest::newRow("first line") << QByteArray("From x") << QByteArray(">From x");
    QTest::newRow("CRLF") << QByteArray("a\r\nFrom b\r\n") << QByteArray("a\r\n>From b\r\n");
    // A space before From, a cut-off word, and ">From" with no space stay as they are.
    QTest::newRow("not From lines") << QByteArray("Fromage\n From x\n>Fro\n>From\n")
                                    << QByteArray("Fromage\n From x\n>Fro\n>From\n");
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void TestExportMailbox::quoting()
{
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, quoted);
    // MboxWriter::quoted is called directly here, not through the CLI.
    QCOMPARE(MboxWriter::quoted(message), quoted);
}

void TestExportMailbox::maildirToStoreToMaildirIsByteIdentical()
{
    const QList<QByteArray> originals = messages(true);
    import(makeMaildir(originals));
    const QString out = m_folder.filePath(QStringLiteral("out%1").arg(m_number));
    // "written\t4" is the count line for all four messages.
    const CliRun r = exportTo({QStringLiteral("--all"), QStringLiteral("--maildir"), out});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QVERIFY2(r.out.contains(QStringLiteral("written\t4")), qPrintable(r.out));
    // The sorted contents must equal the originals byte for byte, the CRLF message and the one
    // with no final line end included.
    QCOMPARE(maildirMessages(out), sorted(originals));
    // Every message went through tmp into cur, under a name of its own.
    QCOMPARE(QDir(out + QStringLiteral("/tmp")).entryList(QDir::Files).size(), 0);
    QCOMPARE(QDir(out + QStringLiteral("/new")).entryList(QDir::Files).size(), 0);
    const QStringList names = QDir(out + QStringLiteral("/cur")).entryList(QDir::Files);
    QCOMPARE(names.size(), 4);
    // ":2," with no flag letters after it.
    for (const QString& name : names)
        QVERIFY2(name.endsWith(QStringLiteral(":2,")), qPrintable(name));

    // A second export into the same Maildir adds beside what is there.
    const CliRun again = exportTo({QStringLiteral("--all"), QStringLiteral("--maildir"), out});
    QVERIFY2(again.exitCode == 0, qPrintable(again.err));
    // 8 is the 4 earlier files plus 4 new ones, so nothing was overwritten.
    QCOMPARE(QDir(out + QStringLiteral("/cur")).entryList(QDir::Files).size(), 8);

    // The exported Maildir imported into a new store and exported again: the same bytes.
    init();
    import(out);
    // init() raised m_number, so this store and out2 have names the first round did not use.
    const QString out2 = m_folder.filePath(QStringLiteral("out%1").arg(m_number));
    const CliRun r2 = exportTo({QStringLiteral("--all"), QStringLiteral("--maildir"), out2});
    QVERIFY2(r2.exitCode == 0, qPrintable(r2.err));
    // out now holds every message twice, yet this export gives back just the four originals, so
    // the import keeps one copy of each.
    QCOMPARE(maildirMessages(out2), sorted(originals));
}

void TestExportMailbox::maildirToStoreToMboxKeepsStoredBytes()
{
    // Messages stored from a Maildir hold their From lines unquoted; the
    // mbox quotes them, and an mboxrd reader gets the stored bytes back.
    const QList<QByteArray> originals = messages(false);
    import(makeMaildir(originals));
    const QString out = m_folder.filePath(QStringLiteral("out%1.mbox").arg(m_number));
    const CliRun r = exportTo({QStringLiteral("--all"), QStringLiteral("--mbox"), out});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    const QByteArray mbox = readFile(out);
    QList<QByteArray> fromLines;
    QCOMPARE(mboxrdMessages(mbox, &fromLines), originals); // oldest first
    QCOMPARE(fromLines.size(), 3);
    // The envelope line takes the sender address from the From header.
    QVERIFY2(fromLines.first().startsWith("From taro@example.jp "), fromLines.first().constData());
    // In the file each From line carries one '>' more than its stored form.
    QVERIFY(mbox.contains("\n>From the start"));
    QVERIFY(mbox.contains("\n>>From once quoted"));
    QVERIFY(mbox.contains("\n>>>From twice"));
    QVERIFY(mbox.contains("\nFromage"));
    // The last message is followed by its blank separator line as well.
    QVERIFY(mbox.endsWith("\n\n"));
}

void TestExportMailbox::mboxToStoreToMbox_data()
{
    QTest::addColumn<bool>("withFromLines");
    QTest::newRow("plain bodies") << false;
    QTest::newRow("bodies with From lines") << true;
}

void TestExportMailbox::mboxToStoreToMbox()
{
    QFETCH(bool, withFromLines);
    QList<QByteArray> originals = messages(false);
    // Without From lines: two short messages, one CRLF and one with a blank line inside its body.
    if (!withFromLines)
        originals = {message("a", "Tue, 5 Mar 2024 10:20:30 +0900", "one\r\n", "\r\n"),
                     message("b", "Wed, 6 Mar 2024 10:20:30 +0900", "two\n\nthree\n", "\n")};
    const QString in = m_folder.filePath(QStringLiteral("in%1.mbox").arg(m_number));
    // The input is quoted the way another writer would quote it, so the import must unquote and
    // the export quote again for the bytes to match.
    QVERIFY(writeFile(in, mboxrd(originals)));
    import(in);
    const QString out = m_folder.filePath(QStringLiteral("out%1.mbox").arg(m_number));
    const CliRun r = exportTo({QStringLiteral("--all"), QStringLiteral("--mbox"), out});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QCOMPARE(mboxrdMessages(readFile(out)), originals);
}

void TestExportMailbox::pythonReadsWhatWeWrote()
{
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        QSKIP("python3 is not installed");
    const QList<QByteArray> originals = messages(false);
    import(makeMaildir(originals));
    const QString dir = m_folder.filePath(QStringLiteral("py%1").arg(m_number));
    const QString mbox = m_folder.filePath(QStringLiteral("py%1.mbox").arg(m_number));
    QCOMPARE(exportTo({QStringLiteral("--all"), QStringLiteral("--maildir"), dir}).exitCode, 0);
    QCOMPARE(exportTo({QStringLiteral("--all"), QStringLiteral("--mbox"), mbox}).exitCode, 0);

    // Python's mailbox module keeps the mbox quoting; one '>' is taken off
    // as an mboxrd reader does.
    const char* const script =
        "import hashlib, mailbox, re, sys\n"
        "for key in sorted(mailbox.Maildir(sys.argv[1], create=False).keys()):\n"
        "    b = mailbox.Maildir(sys.argv[1], create=False).get_bytes(key)\n"
        "    print('maildir', hashlib.sha256(b).hexdigest())\n"
        "box = mailbox.mbox(sys.argv[2], create=False)\n"
        "for key in box.keys():\n"
        "    b = re.sub(rb'(?m)^>(>*From )', rb'\\1', box.get_bytes(key))\n"
        "    m = box.get_message(key)\n"
        "    print('mbox', hashlib.sha256(b).hexdigest(), m['Message-ID'], "
        "m.get_from().split()[0])\n";
    QProcess python;
    // The script prints one line per Maildir message with the SHA-256 of its bytes, then one per
    // mbox message with the hash of its bytes after unquoting, its Message-ID and the first word
    // of its envelope line.
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"), QString::fromLatin1(script), dir, mbox});
    QVERIFY(python.waitForFinished(60000));
    QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
    const QStringList lines = QString::fromUtf8(python.readAllStandardOutput())
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);

    QStringList expectedMaildir;
    QStringList expectedMbox;
    for (const QByteArray& m : originals) {
        // The expected lines are built from the originals in the script's format.
        const QString sha =
            QString::fromLatin1(QCryptographicHash::hash(m, QCryptographicHash::Sha256).toHex());
        expectedMaildir << QStringLiteral("maildir ") + sha;
        const QString id = QRegularExpression(QStringLiteral("Message-ID: (\\S+)"))
                               .match(QString::fromLatin1(m))
                               .captured(1);
        expectedMbox << QStringLiteral("mbox %1 %2 taro@example.jp").arg(sha, id);
    }
    // Maildir keys come in no fixed order, so both lists are sorted; the mbox lines must match in
    // file order, oldest first.
    QStringList gotMaildir = lines.filter(QRegularExpression(QStringLiteral("^maildir ")));
    gotMaildir.sort();
    expectedMaildir.sort();
    QCOMPARE(gotMaildir, expectedMaildir);
    QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^mbox "))), expectedMbox);
}

void TestExportMailbox::criteriaSelectTheMessages()
{
    const QList<QByteArray> originals = messages(true);
    import(makeMaildir(originals));
    const QString march = m_folder.filePath(QStringLiteral("march%1").arg(m_number));
    // 1 to 31 March covers the crlf and lf messages (5 and 20 March) but not those of 2 April and
    // 10 May, hence mid(0, 2).
    CliRun r =
        exportTo({QStringLiteral("--from"), QStringLiteral("2024/03/01"), QStringLiteral("--to"),
                  QStringLiteral("2024/03/31"), QStringLiteral("--maildir"), march});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QCOMPARE(maildirMessages(march), sorted(originals.mid(0, 2)));

    const QString subject = m_folder.filePath(QStringLiteral("subject%1.mbox").arg(m_number));
    // The whole year is selected; the pattern *plain* matches only the subject "report plain", the
    // third message.
    r = exportTo({QStringLiteral("--from"), QStringLiteral("2024/01/01"), QStringLiteral("--to"),
                  QStringLiteral("2024/12/31"), QStringLiteral("--subject"),
                  QStringLiteral("*plain*"), QStringLiteral("--mbox"), subject});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QCOMPARE(mboxrdMessages(readFile(subject)), QList<QByteArray>{originals.at(2)});

    // Nothing selected: an empty mbox, not an error.
    const QString none = m_folder.filePath(QStringLiteral("none%1.mbox").arg(m_number));
    r = exportTo({QStringLiteral("--from"), QStringLiteral("2020/01/01"), QStringLiteral("--to"),
                  QStringLiteral("2020/01/31"), QStringLiteral("--mbox"), none});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QVERIFY2(r.out.contains(QStringLiteral("written\t0")), qPrintable(r.out));
    // The target file is written, and it is empty.
    QCOMPARE(readFile(none), QByteArray());
}

void TestExportMailbox::rowsWithoutAMessageAreSkipped()
{
    const QList<QByteArray> originals = messages(false);
    import(makeMaildir(originals));
    // An Outlook item (a compound file) and an index row whose data row is gone.
    const QString columns = QStringLiteral(
        "insert into Message_IdxTbl (Message_ID, Message_Date, Account_Key, Sender_Name, "
        "Sender_Address, Recieve_Name, Recieve_Address, Message_Subject, Message_dtype, "
        "Message_ftype, MailBody) values ('%1', timestamp '%2', 'a', 'S', 's@x', 'R', 'r@x', "
        "'%1', '1', '1', 'b');\n");
    // Adds two index rows through isql: "<item@x>" gets a data row whose bytes are not an Internet
    // message, and "<gone@x>" gets none.
    runIsql(m_store,
            columns.arg(QStringLiteral("<item@x>"), QStringLiteral("2024-03-10 10:00:00")) +
                columns.arg(QStringLiteral("<gone@x>"), QStringLiteral("2024-03-11 10:00:00")) +
                QStringLiteral("insert into Message_DatTBL (Message_ID, Message_Date, "
                               "Message_FileName, Message_FileExt, MailDat) values ('<item@x>', "
                               "timestamp '2024-03-10 10:00:00', 'item.msg', '.msg', "
                               "x'D0CF11E0A1B11AE10000');\ncommit;\n"));
    const QString out = m_folder.filePath(QStringLiteral("skip%1.mbox").arg(m_number));
    const CliRun r = exportTo({QStringLiteral("--all"), QStringLiteral("--mbox"), out});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    // written counts the three imported messages; the two added rows are each counted under their
    // own reason, 1 and 1, for skipped 2.
    QVERIFY2(r.out.contains(QStringLiteral("written\t3")), qPrintable(r.out));
    QVERIFY2(r.out.contains(QStringLiteral("skipped\t2")), qPrintable(r.out));
    QVERIFY2(r.out.contains(QStringLiteral("Outlook item, not an Internet message\t1")),
             qPrintable(r.out));
    QVERIFY2(r.out.contains(QStringLiteral("no stored data\t1")), qPrintable(r.out));
    // The mbox holds exactly the originals, so skipped rows leave nothing in it.
    QCOMPARE(mboxrdMessages(readFile(out)), originals);
}

void TestExportMailbox::progressOnlyWhenAsked_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<bool>("shown");
    // With no option the CLI's stderr is not a terminal here, so by default no progress may
    // appear.
    QTest::newRow("not a terminal") << QString() << false;
    QTest::newRow("--no-progress") << QStringLiteral("--no-progress") << false;
    QTest::newRow("--progress") << QStringLiteral("--progress") << true;
}

void TestExportMailbox::progressOnlyWhenAsked()
{
    QFETCH(QString, option);
    QFETCH(bool, shown);
    import(makeMaildir(messages(false)));
    QStringList args{QStringLiteral("--all"), QStringLiteral("--maildir"),
                     m_folder.filePath(QStringLiteral("p%1").arg(m_number))};
    if (!option.isEmpty())
        args << option;
    const CliRun r = exportTo(args);
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QCOMPARE(r.err.contains(QStringLiteral("exporting")), shown);
    if (shown)
        QVERIFY2(r.err.contains(QStringLiteral("3/3 msgs")), qPrintable(r.err));
}

void TestExportMailbox::badTargets_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("error");
    // A target that already exists is refused rather than overwritten.
    QTest::newRow("existing mbox file") << "--mbox"
                                        << "existing.mbox"
                                        << "already exists";
    QTest::newRow("mbox is a folder") << "--mbox"
                                      << "folder"
                                      << "not a file";
    QTest::newRow("mbox in a missing folder") << "--mbox"
                                              << "missing/out.mbox"
                                              << "cannot make";
    QTest::newRow("Maildir is a file") << "--maildir"
                                       << "existing.mbox"
                                       << "not a folder";
    QTest::newRow("Maildir under a file") << "--maildir"
                                          << "existing.mbox/box"
                                          << "cannot make";
    // On Linux /proc takes no new files, so creating the target fails.
    QTest::newRow("mbox in a read-only file system") << "--mbox"
                                                     << "/proc/out.mbox"
                                                     << "cannot make";
    QTest::newRow("Maildir in a read-only file system") << "--maildir"
                                                        << "/proc/self/Maildir"
                                                        << "cannot make";
}

void TestExportMailbox::badTargets()
{
    QFETCH(QString, kind);
    QFETCH(QString, name);
    QFETCH(QString, error);
    import(makeMaildir(messages(false)));
    QTemporaryDir dir;
    const QByteArray kept = "From x Thu Jan  1 00:00:00 2024\nkept\n\n";
    QVERIFY(writeFile(dir.filePath(QStringLiteral("existing.mbox")), kept));
    QDir(dir.path()).mkdir(QStringLiteral("folder"));
    // Absolute names are used as given; the others go under the temporary folder.
    const QString target = name.startsWith(QLatin1Char('/')) ? name : dir.filePath(name);
    const CliRun r = exportTo({QStringLiteral("--all"), kind, target});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(error), qPrintable(r.err));
    QVERIFY2(r.err.contains(target), qPrintable(r.err));
    // Whatever the failure, the existing mbox keeps its bytes.
    QCOMPARE(readFile(dir.filePath(QStringLiteral("existing.mbox"))), kept);
}

void TestExportMailbox::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("error");
    QTest::newRow("both targets") << QStringList{"--all", "--maildir", "a", "--mbox", "b"}
                                  << "either --maildir or --mbox";
    QTest::newRow("--all with criteria")
        << QStringList{"--all", "--subject", "x", "--mbox", "b"} << "--all takes no";
    QTest::newRow("--id with a mailbox")
        << QStringList{"--id", "x", "--mbox", "b"} << "--id is not used";
    // Mailbox criteria without a mailbox target are refused, even beside --id.
    QTest::newRow("criteria without a mailbox")
        << QStringList{"--subject", "x", "--id", "x"} << "--subject needs --maildir";
    QTest::newRow("bad date") << QStringList{"--from", "2024/13/01", "--mbox", "b"} << "not a date";
    QTest::newRow("unknown option") << QStringList{"--mboxrd", "b"} << "unknown option";
}

void TestExportMailbox::usageErrors()
{
    QFETCH(QStringList, args);
    QFETCH(QString, error);
    QTemporaryDir dir;
    // The working directory is an empty temporary folder, so the check below proves that a usage
    // error writes nothing, even for the relative targets a and b.
    const CliRun r = runPomkariCli(
        QStringList{QStringLiteral("export"), QStringLiteral("--store"), m_store} + args,
        isolatedCliEnvironment(m_folder), 60000, dir.path());
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(error), qPrintable(r.err));
    QVERIFY(QDir(dir.path()).isEmpty());
}

// Runs the class without a GUI application object; the moc include supplies the Q_OBJECT code for
// a class defined in a .cpp file.
QTEST_GUILESS_MAIN(TestExportMailbox)
#include "tst_exportmailbox.moc"
