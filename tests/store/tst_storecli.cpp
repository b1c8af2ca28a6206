/*
 * Runs the command-line program as its own process on real store files and checks exit codes,
 * printed output, and what the tables hold afterwards. cli gives each run an environment from
 * isolatedCliEnvironment with TZ fixed to Asia/Tokyo. initTestCase creates m_store and
 * storesFixtures puts two fixture messages into it; the search, export and settings-file slots
 * that follow expect exactly those two rows, so they depend on slots running in declaration order.
 * The remaining slots build their own store files in m_folder, and two keep a large or long-bodied
 * store in a function-static path so it is built once for all their data rows.
 */
#include "StoreTestSupport.h"

#include "store/ForcedWrites.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

/** pomkari-cli create-store, store, search and export on a real store. */
class TestStoreCli : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void createStoreRefusesAnExistingFile();
    void storesFixtures();
    void searchPrintsNewestFirst();
    void searchAsJson_data();
    void searchAsJson();
    void searchRejectsAReversedRange();
    void exportUsesTheTemplateAndAPlainName();
    void exportOfAnUnknownMessage();
    void storeIntoAMissingStore();
    void settingsFileNamesTheStore();
    void everyCommandPrintsItsUsage_data();
    void everyCommandPrintsItsUsage();
    void emptyFieldsAreStoredAsEmptyText_data();
    void emptyFieldsAreStoredAsEmptyText();
    void indexRewritesNullFieldsOfOlderStores();
    void damagedStoreIsAnError_data();
    void forcedWritesPutBackAfterAKilledImport_data();
    void storeHeldByAnotherProgram_data();
    void patternsOfAnyLength_data();
    void patternsOfAnyLength();
    void storeHeldByAnotherProgram();
    void forcedWritesPutBackAfterAKilledImport();
    void damagedStoreIsAnError();

private:
    using Run = CliRun;
    // The times in the expected search and export output assume this fixed zone, so the result
    // does not depend on the zone of the machine running the tests.
    Run cli(const QStringList& args);

    StoreTestFolder m_folder;
    // Created by initTestCase and filled by storesFixtures; the later searches expect exactly
    // those two messages.
    QString m_store;
    QString m_fixtures = QStringLiteral(POMKARI_TEST_DATA "/store");
};

TestStoreCli::Run TestStoreCli::cli(const QStringList& args)
{
    QProcessEnvironment env = isolatedCliEnvironment(m_folder);
    env.insert(QStringLiteral("TZ"), QStringLiteral("Asia/Tokyo"));
    return runPomkariCli(args, env);
}

void TestStoreCli::initTestCase()
{
    // The blank in the file name means every command on this store has to take a path containing a
    // space.
    m_store = m_folder.filePath(QStringLiteral("cli store.fdb"));
    const Run r = cli({QStringLiteral("create-store"), m_store});
    QCOMPARE(r.exitCode, 0);
    // create-store prints the path of the store it has made.
    QCOMPARE(r.out.trimmed(), m_store);
    QVERIFY(QFileInfo::exists(m_store));
}

void TestStoreCli::createStoreRefusesAnExistingFile()
{
    const Run r = cli({QStringLiteral("create-store"), m_store});
    QCOMPARE(r.exitCode, 1);
    QVERIFY(r.err.contains(QLatin1String("exists")));
    QCOMPARE(cli({QStringLiteral("create-store")}).exitCode, 2); // no store configured
}

void TestStoreCli::storesFixtures()
{
    const Run r = cli({QStringLiteral("store"), QStringLiteral("--store"), m_store,
                       m_fixtures + QStringLiteral("/estimate-japanese.eml"),
                       m_fixtures + QStringLiteral("/quote-and-slash.eml"),
                       m_fixtures + QStringLiteral("/no-such-file.eml")});
    QCOMPARE(r.exitCode, 1); // one file could not be read
    // The completion text is printed once per stored file, so 2 counts the two readable fixtures.
    QCOMPARE(r.err.count(QStringLiteral("DB更新が完了しました")), 2);
    QVERIFY(r.err.contains(QLatin1String("no-such-file.eml: ")));

    // Both rows are in the store, as isql sees it.
    const QString isql = runIsql(m_store, "select count(*) from Message_IdxTbl i join "
                                          "Message_DatTBL d on d.Message_ID = i.Message_ID;\n");
    // The word boundaries keep a 2 inside a longer number in isql's output from passing the check.
    QVERIFY2(isql.contains(QRegularExpression(QStringLiteral("\\b2\\b"))), qPrintable(isql));
}

void TestStoreCli::searchPrintsNewestFirst()
{
    const Run r =
        cli({QStringLiteral("search"), QStringLiteral("--store"), m_store, QStringLiteral("--from"),
             QStringLiteral("2024/01/01"), QStringLiteral("--to"), QStringLiteral("2024/12/31")});
    QCOMPARE(r.exitCode, 0);
    // Lines are date, sender, subject and message ID joined by tabs, the 2024/03/12 message before
    // the 2024/01/15 one.
    QCOMPARE(r.out, QStringLiteral("2024/03/12 18:30:00\tO'Brien\tit's a/b report\t<it's-quote@"
                                   "example.com>\n2024/01/15 09:05:07\t山田 太郎\t見積の件\t"
                                   "<estimate-0115@example.jp>\n"));
}

void TestStoreCli::searchAsJson_data()
{
    QTest::addColumn<QStringList>("criteria");
    QTest::addColumn<QStringList>("ids");
    QTest::newRow("subject with a quote")
        << QStringList{"--subject", "it's*"} << QStringList{"<it's-quote@example.com>"};
    QTest::newRow("sender pattern")
        << QStringList{"--sender", "山田*"} << QStringList{"<estimate-0115@example.jp>"};
    QTest::newRow("body keywords or")
        << QStringList{"--body", "見積", "--body", "quarterly"}
        << QStringList{"<it's-quote@example.com>", "<estimate-0115@example.jp>"};
    // No fixture body holds both words, so joining them with and finds nothing.
    QTest::newRow("body keywords and")
        << QStringList{"--body", "見積", "--body", "quarterly", "--and"} << QStringList{};
    // The 18:30 message on 2024/03/12 lies past 00:00 of that day and drops out.
    QTest::newRow("upper date is 00:00")
        << QStringList{"--to", "2024/03/12"} << QStringList{"<estimate-0115@example.jp>"};
}

void TestStoreCli::searchAsJson()
{
    QFETCH(QStringList, criteria);
    QFETCH(QStringList, ids);
    QStringList args = {"search", "--store", m_store, "--json", "--from", "2024/01/01"};
    // The default upper bound is added only when a row brings no --to of its own, so the option is
    // never given twice.
    if (!criteria.contains("--to"))
        args << "--to"
             << "2024/12/31";
    const Run r = cli(args + criteria);
    QCOMPARE(r.exitCode, 0);
    const QJsonArray rows = QJsonDocument::fromJson(r.out.toUtf8()).array();
    QStringList got;
    for (const QJsonValue& v : rows)
        got << v.toObject().value("MESSAGE_ID").toString();
    QCOMPARE(got, ids);
    if (!rows.isEmpty()) {
        const QJsonObject first = rows.first().toObject();
        // QJsonObject::keys returns the keys sorted, so this checks that each row carries exactly
        // these four fields.
        QCOMPARE(first.keys(),
                 (QStringList{"MESSAGE_DATE", "MESSAGE_ID", "MESSAGE_SUBJECT", "SENDER_NAME"}));
        QVERIFY(QDateTime::fromString(first.value("MESSAGE_DATE").toString(), "yyyy/MM/dd HH:mm:ss")
                    .isValid());
    }
}

void TestStoreCli::searchRejectsAReversedRange()
{
    const Run r = cli({"search", "--store", m_store, "--from", "2024/02/01", "--to", "2024/01/01"});
    // A range whose start is after its end is a usage error with exit 2, not a search that finds
    // nothing.
    QCOMPARE(r.exitCode, 2);
    QVERIFY(r.err.contains(QStringLiteral("日付範囲がとれません")));
}

void TestStoreCli::exportUsesTheTemplateAndAPlainName()
{
    const QString out = m_folder.filePath(QStringLiteral("exported"));
    QDir().mkpath(out);
    Run r = cli({"export", "--store", m_store, "--id", "<estimate-0115@example.jp>", "--date",
                 "2024/01/15 09:05:07", "--out", out});
    QCOMPARE(r.exitCode, 0);
    // The exported name is the subject, an underscore and the date as yyyyMMddhhmm, and the file
    // must match the fixture byte for byte.
    QCOMPARE(r.out.trimmed(), out + QStringLiteral("/見積の件_202401150905.eml"));
    QFile exported(r.out.trimmed());
    QVERIFY(exported.open(QIODevice::ReadOnly));
    QFile original(m_fixtures + QStringLiteral("/estimate-japanese.eml"));
    QVERIFY(original.open(QIODevice::ReadOnly));
    QCOMPARE(exported.readAll(), original.readAll());

    // A subject with a slash cannot lead into another folder.
    r = cli({"export", "--store", m_store, "--id", "<it's-quote@example.com>", "--date",
             "2024/03/12 18:30:00", "--out", out});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(QFileInfo(r.out.trimmed()).absolutePath(), out);
    QVERIFY(QFileInfo::exists(r.out.trimmed()));
}

void TestStoreCli::exportOfAnUnknownMessage()
{
    const Run r = cli({"export", "--store", m_store, "--id", "<none@x>", "--date", "2024/01/15"});
    QCOMPARE(r.exitCode, 1);
    // An unknown ID with a well-formed date ends with exit 1; a date not written as yyyy/MM/dd is
    // a usage error with exit 2.
    QCOMPARE(cli({"export", "--store", m_store, "--id", "x", "--date", "15.01.2024"}).exitCode, 2);
}

void TestStoreCli::storeIntoAMissingStore()
{
    const Run r = cli({"store", "--store", m_folder.filePath("missing.fdb"),
                       m_fixtures + QStringLiteral("/estimate-japanese.eml")});
    QCOMPARE(r.exitCode, 1);
    // Storing into a path with no store fails and leaves no file behind.
    QVERIFY(!QFileInfo::exists(m_folder.filePath("missing.fdb")));
}

void TestStoreCli::settingsFileNamesTheStore()
{
    // The per-user settings file's [MailDB] names the store when --store is absent.
    const QString data = m_folder.filePath(QStringLiteral("config/Orvintel/Pomkari"));
    QDir().mkpath(data);
    QFile ini(data + QStringLiteral("/pomkari.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // Lines end in CRLF; Server is left empty and DBPath names m_store.
    ini.write(QStringLiteral("[MailDB]\r\nServer=\r\nDBPath=%1\r\n").arg(m_store).toUtf8());
    ini.close();
    const Run r = cli({"search", "--from", "2024/01/01", "--to", "2024/12/31"});
    QCOMPARE(r.exitCode, 0);
    // Two lines, one for each fixture stored earlier in m_store.
    QCOMPARE(r.out.count(QLatin1Char('\n')), 2);
    // Removing the file keeps later runs without --store from finding a store through it.
    QVERIFY(ini.remove());
}

void TestStoreCli::everyCommandPrintsItsUsage_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    // Each command must give usage for --help and -h (exit 0, on stdout) and for an unknown option
    // (exit 2, on stderr); "--store --help" must show help too.
    const QStringList commands = {"show",   "store",  "create-store", "search",
                                  "export", "import", "index",        "tnef"};
    for (const QString& c : commands) {
        QTest::addRow("%s --help", qPrintable(c)) << QStringList{c, "--help"} << 0;
        QTest::addRow("%s -h", qPrintable(c)) << QStringList{c, "-h"} << 0;
        QTest::addRow("%s unknown option", qPrintable(c)) << QStringList{c, "-z"} << 2;
        QTest::addRow("%s --store --help", qPrintable(c))
            << QStringList{c, "--store", "--help"} << 0;
    }
    QTest::newRow("create-store --store -z") << QStringList{"create-store", "--store", "-z"} << 2;
    QTest::newRow("create-store --bogus") << QStringList{"create-store", "--bogus"} << 2;
    // Even when attached with =, a value starting with -- is not taken as the store's path.
    QTest::newRow("create-store --store=--bogus")
        << QStringList{"create-store", "--store=--bogus"} << 2;
    QTest::newRow("store unknown option before a file")
        << QStringList{"store", "--store", "x.fdb", "--bogus", "file.eml"} << 2;
    QTest::newRow("tnef unknown option") << QStringList{"tnef", "--bogus", "out"} << 2;
}

void TestStoreCli::everyCommandPrintsItsUsage()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    // Run in an empty folder: nothing may be made of an option there.
    QTemporaryDir work(m_folder.filePath(QStringLiteral("cwd-XXXXXX")));
    QProcessEnvironment env = isolatedCliEnvironment(m_folder);
    const CliRun r = runPomkariCli(args, env, 60000, work.path());
    QCOMPARE(r.exitCode, exitCode);
    if (exitCode == 0) {
        QVERIFY2(r.out.contains(QLatin1String("usage: pomkari-cli ") + args.first()),
                 qPrintable(r.out));
    } else {
        QVERIFY2(r.err.contains(QLatin1String("usage: pomkari-cli ") + args.first()),
                 qPrintable(r.err));
    }
    // Hidden entries count too: the program must not leave any file, dot-file or folder behind.
    QCOMPARE(QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
}

void TestStoreCli::emptyFieldsAreStoredAsEmptyText_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("store") << "store";
    QTest::newRow("import") << "import";
}

void TestStoreCli::emptyFieldsAreStoredAsEmptyText()
{
    QFETCH(QString, command);
    // Each data row gets its own store, named after the command.
    const QString store = m_folder.filePath(command + QStringLiteral("-empty.fdb"));
    QCOMPARE(cli({"create-store", store}).exitCode, 0);
    // Bare addresses (no names), no subject, an empty body.
    const Run stored = cli({command, "--store", store, m_fixtures + "/empty-fields.eml",
                            m_fixtures + "/quote-and-slash.eml"});
    QVERIFY2(stored.exitCode == 0, qPrintable(stored.err));

    // Two selects, one per table; each prints NULLS=0 only if none of its listed columns holds
    // NULL in any row.
    const QString nulls = runIsql(
        store, "select 'NULLS=' || count(*) from Message_IdxTbl where Account_Key is null or "
               "Sender_Name is null or Sender_Address is null or Recieve_Name is null or "
               "Recieve_Address is null or Message_Subject is null or MailBody is null;\n"
               "select 'NULLS=' || count(*) from Message_DatTBL where Message_FileName is null "
               "or Message_FileExt is null;\n");
    QCOMPARE(nulls.count(QStringLiteral("NULLS=0")), 2);

    // "*" matches every sender name and every subject, the empty one too.
    for (const QString& option : {QStringLiteral("--sender"), QStringLiteral("--subject")}) {
        // Two lines mean both the empty-fields message and the quote-and-slash one matched.
        const Run all = cli({"search", "--store", store, "--from", "2024/01/01", "--to",
                             "2024/12/31", option, "*"});
        QCOMPARE(all.exitCode, 0);
        QCOMPARE(all.out.count(QLatin1Char('\n')), 2);
    }
    // An empty keyword line joined by "or" matches every body, the empty one too.
    const Run body = cli({"search", "--store", store, "--from", "2024/01/01", "--to", "2024/12/31",
                          "--body", "quarterly", "--body", ""});
    QCOMPARE(body.out.count(QLatin1Char('\n')), 2);
}

void TestStoreCli::indexRewritesNullFieldsOfOlderStores()
{
    const QString store = m_folder.filePath(QStringLiteral("older.fdb"));
    QCOMPARE(cli({"create-store", store}).exitCode, 0);
    QCOMPARE(cli({"store", "--store", store, m_fixtures + "/empty-fields.eml",
                  m_fixtures + "/estimate-japanese.eml"})
                 .exitCode,
             0);
    // What an older pomkari-cli left: NULL where the window stores ''.
    runIsql(store, "update Message_IdxTbl set Sender_Name = null, Message_Subject = null, "
                   "MailBody = null where Message_ID = '<empty-fields@example.org>';\n"
                   "update Message_DatTBL set Message_FileExt = null;\ncommit;\n");
    auto senders = [&] {
        return cli({"search", "--store", store, "--from", "2024/01/01", "--to", "2024/12/31",
                    "--sender", "*"})
            .out.count(QLatin1Char('\n'));
    };
    // While its Sender_Name is NULL, "--sender *" no longer finds the empty-fields message.
    QCOMPARE(senders(), 1);

    const Run index = cli({"index", "--store", store});
    QVERIFY2(index.exitCode == 0, qPrintable(index.err));
    QVERIFY2(index.out.contains(QLatin1String("rewrote NULL fields as '' in 3 rows")),
             qPrintable(index.out));
    QCOMPARE(senders(), 2);
    // Message_No is checked here as well as the text fields.
    const QString nulls = runIsql(
        store, "select 'NULLS=' || count(*) from Message_IdxTbl where Sender_Name is null or "
               "Message_Subject is null or MailBody is null or Message_No is null;\n"
               "select 'NULLS=' || count(*) from Message_DatTBL where Message_FileExt is null;\n");
    QCOMPARE(nulls.count(QStringLiteral("NULLS=0")), 2);
    // The body search through the index finds the repaired message by its empty line.
    const Run body = cli({"search", "--store", store, "--from", "2024/01/01", "--to", "2024/12/31",
                          "--body", "見積", "--body", ""});
    // The empty line under "or" brings in the repaired empty body beside the 見積 match.
    QCOMPARE(body.out.count(QLatin1Char('\n')), 2);
    // A second run has nothing to rewrite.
    QVERIFY(!cli({"index", "--store", store}).out.contains(QLatin1String("rewrote")));
}

void TestStoreCli::damagedStoreIsAnError_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QStringList>("options");
    QTest::newRow("cut to half") << "half" << QStringList{};
    QTest::newRow("cut to half, json") << "half" << QStringList{"--json"};
    QTest::newRow("scattered bytes") << "bytes" << QStringList{};
    QTest::newRow("scattered bytes, no index") << "bytes" << QStringList{"--no-index"};
}

void TestStoreCli::damagedStoreIsAnError()
{
    QFETCH(QString, damage);
    QFETCH(QStringList, options);
    // With this many rows, damage partway through the file reaches table data instead of only the
    // first pages.
    constexpr int kMessages = 3000;
    // Static, so the 3000-message store is filled once and copied for each of the four data rows.
    static QString whole;
    if (whole.isEmpty()) {
        whole = m_folder.filePath(QStringLiteral("whole.fdb"));
        QCOMPARE(cli({"create-store", whole}).exitCode, 0);
        fillStore(whole, kMessages);
    }
    const QStringList search = {"search", "--from", "2023/01/01", "--to", "2025/01/01"};
    const Run intact = cli(search + QStringList{"--store", whole});
    QCOMPARE(intact.exitCode, 0);
    // The intact copy must list every message, so any shortfall later comes from the damage.
    QCOMPARE(intact.out.count(QLatin1Char('\n')), kMessages);

    const QString damaged = m_folder.filePath(damage + QStringLiteral("-damaged.fdb"));
    // Drops a copy left by an earlier run, since QFile::copy will not overwrite.
    QFile::remove(damaged);
    QVERIFY(QFile::copy(whole, damaged));
    if (damage == QLatin1String("half")) {
        QVERIFY(cutToHalf(damaged));
    } else {
        // 1,000 bytes at fixed places past the header pages.
        QFile file(damaged);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // A fixed seed gives the same sequence each run: every step advances the seed, writes its
        // bits 16 to 23 as one byte, and puts it at 65,536 bytes (4 times 16384) plus the seed
        // modulo the rest of the file's length.
        quint32 seed = 7;
        for (int i = 0; i < 1000; ++i) {
            seed = seed * 1103515245u + 12345u;
            file.seek(4 * 16384 + qint64(seed % quint32(file.size() - 4 * 16384)));
            file.write(QByteArray(1, char(seed >> 16)));
        }
    }
    const Run r = cli(search + QStringList{"--store", damaged} + options);
    // Either every message, or an error that says the list is incomplete;
    // never fewer rows with exit status 0.
    const int rows = options.contains("--json")
                         ? int(QJsonDocument::fromJson(r.out.toUtf8()).array().size())
                         : int(r.out.count(QLatin1Char('\n')));
    if (r.exitCode == 0) {
        QCOMPARE(rows, kMessages);
    } else {
        QVERIFY2(r.exitCode > 0, "pomkari-cli did not end normally");
        QVERIFY2(r.err.contains(QLatin1String("cannot")), qPrintable(r.err));
        // A failed JSON search must print nothing, so no partial array reaches stdout.
        if (options.contains("--json"))
            QVERIFY(r.out.isEmpty());
    }
    // A store cut to half must always fail with exit 1 and name the list incomplete.
    if (damage == QLatin1String("half")) {
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(QLatin1String("incomplete")), qPrintable(r.err));
    }
}

void TestStoreCli::forcedWritesPutBackAfterAKilledImport_data()
{
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<bool>("importRunning");
    const QString eml = m_fixtures + QStringLiteral("/estimate-japanese.eml");
    QTest::newRow("store") << QStringList{"store", eml} << false;
    QTest::newRow("index") << QStringList{"index"} << false;
    QTest::newRow("import --sync-writes") << QStringList{"import", "--sync-writes", eml} << false;
    QTest::newRow("search") << QStringList{"search", "--from", "2024/01/01"} << false;
    // While an import runs, its switch is left alone.
    QTest::newRow("store beside a running import") << QStringList{"store", eml} << true;
}

void TestStoreCli::forcedWritesPutBackAfterAKilledImport()
{
    QFETCH(QStringList, command);
    QFETCH(bool, importRunning);
    // Each data row uses its own store, named after the data tag, so a marker or setting never
    // carries over.
    const QString store =
        m_folder.filePath(QStringLiteral("fw-%1.fdb").arg(QTest::currentDataTag()));
    QCOMPARE(cli({"create-store", store}).exitCode, 0);
    // Returns 1 or 0 from MON$FORCED_WRITES, or -1 when isql printed neither text.
    auto forcedWrites = [&] {
        const QString out =
            runIsql(store, "select 'FW=' || MON$FORCED_WRITES from MON$DATABASE;\n");
        return out.contains(QLatin1String("FW=1"))   ? 1
               : out.contains(QLatin1String("FW=0")) ? 0
                                                     : -1;
    };
    // A freshly created store starts with forced writes on.
    QCOMPARE(forcedWrites(), 1);
    // What an import killed while it ran leaves: forced writes off, the marker.
    QVERIFY(ForcedWrites::set(store, false));
    const QString marker = ForcedWrites::importMarker(store);
    std::optional<ForcedWrites::ImportMarker> held;
    // A marker held through ImportMarker counts as an import still running; the plain empty file
    // created otherwise is what a killed import leaves.
    if (importRunning) {
        held.emplace(store);
        QVERIFY(held->hold());
    } else {
        QFile f(marker);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }

    QStringList args = command;
    // Inserting the path first and then the option just after the command word gives, for example,
    // {"store", "--store", path, eml}.
    args.insert(1, store);
    args.insert(1, QStringLiteral("--store"));
    const Run r = cli(args);
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    // Any command puts forced writes back on and removes a stale marker, but leaves both alone
    // while an import holds the marker.
    QCOMPARE(forcedWrites(), importRunning ? 0 : 1);
    QCOMPARE(QFileInfo::exists(marker), importRunning);
}

void TestStoreCli::storeHeldByAnotherProgram_data()
{
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<int>("exitCode");
    const QString eml = m_fixtures + QStringLiteral("/estimate-japanese.eml");
    QTest::newRow("store") << QStringList{"store", eml} << 1;
    // import ends with exit 3 on a held store, the others with 1.
    QTest::newRow("import") << QStringList{"import", eml} << 3;
    QTest::newRow("index") << QStringList{"index"} << 1;
    QTest::newRow("search") << QStringList{"search", "--from", "2024/01/01"} << 1;
}

void TestStoreCli::storeHeldByAnotherProgram()
{
    QFETCH(QStringList, command);
    QFETCH(int, exitCode);
    const QString store = m_folder.filePath(QStringLiteral("held.fdb"));
    // The first data row creates held.fdb and the later rows reuse it.
    if (!QFileInfo::exists(store))
        QCOMPARE(cli({"create-store", store}).exitCode, 0);
    // The holder keeps the store open for the whole run of the command.
    StoreHolder holder(store);
    QVERIFY(holder.isHolding());
    QStringList args = command;
    args.insert(1, store);
    args.insert(1, QStringLiteral("--store"));
    const Run r = cli(args);
    QCOMPARE(r.exitCode, exitCode);
    // The message names the store by its file name only.
    QVERIFY2(r.err.contains(QStringLiteral("DB ファイル held.fdb は別のプログラムが開いています")),
             qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral("もう一度実行してください")), qPrintable(r.err));
}

void TestStoreCli::patternsOfAnyLength_data()
{
    QTest::addColumn<QStringList>("criteria");
    QTest::addColumn<int>("rows");
    // Ten letters repeated 900 times give 9,000 characters, a run contained within the long body's
    // 10,000.
    const QString run = QStringLiteral("abcdefghij").repeated(900); // 9,000 characters
    // Any number of asterisks still matches every subject and sender of the three messages.
    QTest::newRow("subject of 8,192 asterisks")
        << QStringList{"--subject", QString(8192, '*')} << 3;
    QTest::newRow("sender of 8,192 asterisks") << QStringList{"--sender", QString(8192, '*')} << 3;
    // No subject is 9,000 characters long, so 9,000 single-character wildcards match nothing.
    QTest::newRow("subject of 9,000 question marks")
        << QStringList{"--subject", QString(9000, '?')} << 0;
    QTest::newRow("subject of 8,192 characters")
        << QStringList{"--subject", QString(8192, 'x')} << 0;
    QTest::newRow("body keyword of 9,000 characters") << QStringList{"--body", run} << 1;
    // The extra X stops the run from being found, since the body goes on with more letters and
    // then " end".
    QTest::newRow("body keyword of 9,000 characters and one more")
        << QStringList{"--body", run + "X"} << 0;
    // The blanks become wildcards, so this matches like the keyword "a" and finds two of the three
    // bodies.
    QTest::newRow("body keyword of 9,000 blanks")
        << QStringList{"--body", "a" + QString(9000, ' ')} << 2;
    // Each emoji is two UTF-16 units, so this keyword is 16,384 units long.
    QTest::newRow("body keyword of 8,192 non-BMP characters")
        << QStringList{"--body", QString::fromUcs4(U"\U0001F600").repeated(8192)} << 0;
}

void TestStoreCli::patternsOfAnyLength()
{
    QFETCH(QStringList, criteria);
    QFETCH(int, rows);
    static QString store;
    // Static, so the store with the 10,000-letter body is built once for all data rows.
    if (store.isEmpty()) {
        store = m_folder.filePath(QStringLiteral("long.fdb"));
        QCOMPARE(cli({"create-store", store}).exitCode, 0);
        const QString file = m_folder.filePath(QStringLiteral("long-body.eml"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("Message-ID: <long-body@example.org>\r\nDate: Mon, 1 Apr 2024 10:00:00 +0900\r\n"
                "From: Long <long@example.org>\r\nTo: owner@example.jp\r\nSubject: long\r\n"
                "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\nstart " +
                QByteArray("abcdefghij").repeated(1000) + " end\r\n");
        f.close();
        QCOMPARE(cli({"store", "--store", store, file, m_fixtures + "/estimate-japanese.eml",
                      m_fixtures + "/quote-and-slash.eml"})
                     .exitCode,
                 0);
    }
    // Every pattern runs twice, once as is and once with --no-index, and both must give the same
    // count.
    for (const QStringList& index : {QStringList{}, QStringList{"--no-index"}}) {
        const Run r = cli(
            QStringList{"search", "--store", store, "--from", "2024/01/01", "--to", "2024/12/31"} +
            criteria + index);
        // Only the start of stderr is shown, since the long pattern can make the message very
        // large.
        QVERIFY2(r.exitCode == 0, qPrintable(r.err.left(500)));
        QCOMPARE(r.out.count(QLatin1Char('\n')), rows);
    }
}

QTEST_GUILESS_MAIN(TestStoreCli)
#include "tst_storecli.moc"
