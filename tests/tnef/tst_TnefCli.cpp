// pomkari-cli tnef FILE DIR: the program's parser behind a command line.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Both paths come from macros the build is expected to define. initTestCase skips the suite when
// either path is absent.
const QString Cli = QStringLiteral(POMKARI_BIN_DIR "/pomkari-cli");
const QString Corpus = QStringLiteral(POMKARI_CORPUS_DIR "/tnef/");

struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

// A crash gives -1 and so never matches an expected exit code. Standard output and error are
// compared as UTF-8 text.
Run runCli(const QStringList& args)
{
    QProcess p;
    p.start(Cli, QStringList{"tnef"} + args);
    p.waitForFinished(30000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

} // namespace

class TestTnefCli : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cases_data();
    void cases();
};

// Skipping, not failing, keeps the suite green when the binary or the shared corpus is not there.
void TestTnefCli::initTestCase()
{
    if (!QFileInfo(Cli).isExecutable())
        QSKIP("pomkari-cli is not built");
    if (!QFileInfo::exists(Corpus))
        QSKIP("the shared corpus is not present");
}

void TestTnefCli::cases_data()
{
    QTest::addColumn<QString>("sample");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");

    // Standard output lists one written file name per line, in UTF-8. Exit 0 means success, 1 a
    // parse or file fault, and 2 a usage error.
    QTest::newRow("two attachments") << "verdammelt__two-files.tnef" << 0 << "AUTHORS\nREADME\n"
                                     << QString();
    QTest::newRow("umlaut names in UTF-8")
        << "tnefparse__umlaut.tnef" << 0
        << QString::fromUtf8("RtfCompressed.dat\nTBZ PARIV GmbH.jpg\nimage003.jpg\n"
                             "UmlautAnhang-äüö.txt\n")
        << QString();
    // A checksum fault after RtfCompressed.dat was written still prints that name and exits with
    // 1.
    QTest::newRow("fault after files were written")
        << "tnefparse__IPM-DistList.tnef" << 1 << "RtfCompressed.dat\n"
        << "Invalid checksum";
    QTest::newRow("not TNEF") << "../SOURCES.md" << 1 << QString() << "Invalid TNEF format";
    QTest::newRow("missing file") << "no-such-file.tnef" << 1 << QString() << "no-such-file.tnef";
    QTest::newRow("one argument only") << QString() << 2 << QString() << "usage";
}

void TestTnefCli::cases()
{
    QFETCH(QString, sample);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QTemporaryDir dir;
    // The folder does not exist before the run, so the command line must create both levels.
    const QString folder = dir.path() + "/new/folder";
    const Run run =
        runCli(sample.isEmpty() ? QStringList{folder} : QStringList{Corpus + sample, folder});
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(run.out, out);
    if (err.isEmpty())
        QCOMPARE(run.err, QString());
    else
        QVERIFY2(run.err.contains(err), qPrintable(run.err));
    if (exitCode == 0)
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), out.count('\n'));
}

QTEST_GUILESS_MAIN(TestTnefCli)
#include "tst_TnefCli.moc"
