// Every TNEF sample of the shared corpus: the files extracted, their bytes
// against the expected files shipped with the samples, and a clean failure
// with the reader's message for the broken ones.

#include "TnefTestSupport.h"

#include "tnef/TnefAttachmentParser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Expectation
{
    QString error;
    QStringList files;
};

// Final names as this program writes them (sorted) and the message a
// broken sample ends with.
const QMap<QString, Expectation>& expectations()
{
    static const QMap<QString, Expectation> table = {
        // A CR LF after the last attribute is no attribute level; the last
        // attachment (Duke_Wave.png) was whole before it and keeps its name.
        {"poi__bug52400-winmail-with-attachments.dat",
         {"Invalid attribute level",
          {"Body.html", "Duke_Wave.png", "scion_tc_2007_maintenanceguide.pdf"}}},
        {"poi__oom.tnef", {"Invalid Stream", {}}},
        {"poi__quick-winmail.dat",
         {QString(),
          {"RtfCompressed.dat", "quick.doc", "quick.html", "quick.pdf", "quick.txt", "quick.xml"}}},
        {"tnefparse__IPM-DistList.tnef", {"Invalid checksum", {"RtfCompressed.dat"}}},
        // One stray byte after the first attribute.
        {"tnefparse__minimal_attachment.tnef", {"Invalid attribute level", {}}},
        {"tnefparse__umlaut.tnef",
         {QString(),
          {"RtfCompressed.dat", "TBZ PARIV GmbH.jpg", QString::fromUtf8("UmlautAnhang-äüö.txt"),
           "image003.jpg"}}},
        {"verdammelt__MAPI_ATTACH_DATA_OBJ.tnef",
         {QString(),
          {"RtfCompressed.dat", "VIA_Nytt_1402.doc", "VIA_Nytt_1402.pdf", "VIA_Nytt_14021.htm"}}},
        {"verdammelt__body.tnef", {QString(), {"Body.html"}}},
        {"verdammelt__data-before-name.tnef",
         {QString(), {"AUTOEXEC.BAT", "CONFIG.SYS", "RtfCompressed.dat", "boot.ini"}}},
        {"verdammelt__garbage-at-end.tnef", {"Invalid attribute level", {}}},
        {"verdammelt__missing-filenames.tnef",
         {QString(),
          {"RtfCompressed.dat", "TechlibDEC99-JAN00.doc", "TechlibDEC99.doc", "TechlibNOV99.doc",
           "generpts.src"}}},
        {"verdammelt__multi-value-attribute.tnef",
         {QString(), {"208225__5_seconds__Voice_Mail.mp3", "RtfCompressed.dat"}}},
        {"verdammelt__one-file.tnef", {QString(), {"AUTHORS"}}},
        {"verdammelt__rtf.tnef", {QString(), {"RtfCompressed.dat"}}},
        {"verdammelt__triples.tnef", {QString(), {"RtfCompressed.dat"}}},
        {"verdammelt__two-files.tnef", {QString(), {"AUTHORS", "README"}}},
        {"verdammelt__unicode-mapi-attr.tnef", {QString(), {"Body.html", "example.dat"}}},
        {"ytnef__winmail.dat", {QString(), {"RtfCompressed.dat", "bookmark.htm", "zappa_av1.jpg"}}},
        {"ytnef__ytnef-oob-TNEFVersion-SwapWord.tnef", {"Invalid attribute level", {}}},
    };
    return table;
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

const QString CorpusDir = QStringLiteral(POMKARI_CORPUS_DIR "/tnef");

} // namespace

class TestTnefCorpus : public QObject
{
    Q_OBJECT

private slots:
    void samples_data();
    void samples();
    void fixtures_data();
    void fixtures();
};

void TestTnefCorpus::samples_data()
{
    QTest::addColumn<QString>("name");
    const QStringList names = QDir(CorpusDir).entryList(QDir::Files, QDir::Name);
    int rows = 0;
    for (const QString& name : names) {
        if (name.contains(".expected"))
            continue;
        QTest::newRow(qPrintable(name)) << name;
        ++rows;
    }
    if (rows == 0)
        QSKIP("the shared corpus is not present");
}

void TestTnefCorpus::samples()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    QFile source(CorpusDir + "/" + name);
    QVERIFY(source.open(QIODevice::ReadOnly));
    TnefAttachmentParser parser;
    const QString error = tnefErrorOf([&] { parser.parse(&source, folder); });
    QVERIFY(source.isOpen()); // the stream stays with its owner

    QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    if (!expectations().contains(name))
        QSKIP("a new sample without expectations: it only had to finish");
    const Expectation& expected = expectations().value(name);
    QCOMPARE(error, expected.error);
    QCOMPARE(files, expected.files);

    // The attachments shipped with the sample, byte for byte. Names ending
    // in -body.* and message.rtf are another tool's rendering of the body.
    const QString shipped = CorpusDir + "/" + name + ".expected.files/";
    for (const QString& file : QDir(shipped).entryList(QDir::Files)) {
        if (file.contains("-body.") || file == "message.rtf")
            continue;
        QVERIFY2(files.contains(file), qPrintable(file));
        QCOMPARE(readFile(folder + file), readFile(shipped + file));
    }
    // An HTML body is written as it stands: the text, then zero padding.
    for (const QString& file : QDir(shipped).entryList({"*-body.html"}, QDir::Files)) {
        const QByteArray body = readFile(folder + "Body.html");
        const QByteArray text = readFile(shipped + file);
        QVERIFY(body.startsWith(text));
        QCOMPARE(body.mid(text.size()), QByteArray(body.size() - text.size(), '\0'));
        QVERIFY(body.size() % 4 == 0);
    }
    // Compressed RTF is copied as it stands: its header names the format.
    if (files.contains("RtfCompressed.dat")) {
        const QByteArray rtf = readFile(folder + "RtfCompressed.dat");
        QVERIFY(rtf.mid(8, 4) == "LZFu" || rtf.mid(8, 4) == "MELA");
    }
}

void TestTnefCorpus::fixtures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("error");
    // Forged sizes, counts and names; each ends quickly in its message
    // without allocating what it claims or writing outside the folder.
    // Inputs that ever make the fuzz target fail belong here too.
    const QString dir = QStringLiteral(POMKARI_TEST_DATA "/tnef/");
    const QMap<QString, QString> rows = {
        {"empty-value-count-billions.tnef", QString()},
        {"attach-data-huge-length.tnef", "Invalid Stream"},
        {"property-count-negative.tnef", "Invalid Property Count"},
        {"name-length-huge.tnef", "Invalid Stream"},
        {"value-length-negative.tnef", "The property was read incorrectly"},
        {"long-name-with-parent-folders.tnef", QString()},
    };
    for (auto it = rows.cbegin(); it != rows.cend(); ++it)
        QTest::newRow(qPrintable(it.key())) << dir + it.key() << it.value();
}

void TestTnefCorpus::fixtures()
{
    QFETCH(QString, name);
    QFETCH(QString, error);
    QTemporaryDir root;
    const QString folder = root.path() + "/a/b/";
    QVERIFY(QDir().mkpath(folder));
    QFile source(name);
    QVERIFY2(source.open(QIODevice::ReadOnly), qPrintable(name));
    TnefAttachmentParser parser;
    QCOMPARE(tnefErrorOf([&] { parser.parse(&source, folder); }), error);
    // Whatever was written lies in the destination folder.
    for (const QString& path : parser.writtenFiles())
        QCOMPARE(QFileInfo(path).absolutePath() + "/", folder);
    QCOMPARE(QDir(root.path() + "/a").entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{"b"});
}

QTEST_GUILESS_MAIN(TestTnefCorpus)
#include "tst_TnefCorpus.moc"
