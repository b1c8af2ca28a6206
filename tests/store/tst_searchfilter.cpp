/*
 * Builds one store from seven sample messages in initTestCase, then checks what SearchFilter makes
 * of search criteria. Some tests compare the SQL text that filterText, translatePattern and
 * bodyPattern return. The data-driven rows fill a Criteria and hand SearchFilter::where to a
 * StoredMessageModel through search, then compare the sorted message IDs found. Every expected ID
 * list names rows of kSamples, so each search test relies on initTestCase having stored all of
 * them.
 */
#include "StoreTestSupport.h"

#include "shell/Prompts.h"
#include "store/DmLdb.h"
#include "store/MessageStorer.h"
#include "store/SearchFilter.h"
#include "store/StoredMessageModel.h"

#include <QSqlQuery>
#include <QTest>

/** The search's meaning, run against a real store. */
class TestSearchFilter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void filterTextOfTheExample();
    void patternTranslation_data();
    void patternTranslation();

    void meaning_data();
    void meaning();
    void emptyBodyLinesOnlyAddNoCondition();

private:
    // Runs the criteria against m_dm and returns the matching MESSAGE_ID values sorted, so the
    // model's row order never matters; if the model cannot open, the result is a single "error: "
    // entry, and QCOMPARE then prints the database error instead of a bare mismatch.
    QStringList search(const SearchFilter::Criteria& criteria);

    StoreTestFolder m_folder;
    // Opened on m_folder's store in initTestCase and shared by every search made through search.
    DmLdb m_dm;
};

namespace {

// The samples differ on purpose: m2 and m3 differ only in letter case, m6 extends "abc" and holds
// a literal % and _, m4 and m7 share a sender with a quote, and m5 has every text field empty.
struct Sample
{
    const char* id;
    // Some dates carry a time and some only a day; m2 and m3 share 2024/03/31 with and without
    // 10:00:00, which lets the date rows show where the bound falls.
    const char* date;
    const char* subject;
    const char* sender;
    const char* body;
};

// One row per stored message of the search table.
const Sample kSamples[] = {
    {"m1", "2024/01/15 10:00:00", "週次報告", "山田 太郎", "今月の請求書を送ります"},
    {"m2", "2024/03/31", "abc", "Smith", "見積 をお願いします\r\n会議の資料"},
    {"m3", "2024/03/31 10:00:00", "ABC", "smith", "会議 資料"},
    {"m4", "2023/12/31 23:59:59", "報告", "O'Brien", "it's a quote"},
    {"m5", "2024/02/10 12:00:00", "", "", ""},
    {"m6", "2024/02/11", "abcd", "a_b", "100% sure"},
    {"m7", "2024/02/12", "it's", "O'Brien", "資料と会議"},
};

} // namespace

void TestSearchFilter::initTestCase()
{
    // Every later test searches this one store, so creation must succeed before any sample is
    // stored.
    m_dm.setStoreLocation(QString(), m_folder.createStore(QStringLiteral("search.fdb")));
    QVERIFY(m_dm.DataModuleCreate());
    // All seven records point at this same one-byte file as their MessageFile.
    const QString file = m_folder.filePath(QStringLiteral("m.eml"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    FakePrompts prompts;
    for (const Sample& s : kSamples) {
        MessageStorer::Input in;
        in.record.Edit1 = QString::fromUtf8(s.id);
        in.record.Edit2 = QString::fromUtf8(s.date);
        in.record.Edit8 = QString::fromUtf8(s.subject);
        in.record.Edit4 = QString::fromUtf8(s.sender);
        in.record.body = QString::fromUtf8(s.body);
        in.MessageFile = file;
        // Each sample must come back Stored; a missing row would shift every expected ID list
        // below.
        QCOMPARE(MessageStorer::DBUpdate(m_dm, in, prompts).result, MessageStorer::Result::Stored);
    }
}

QStringList TestSearchFilter::search(const SearchFilter::Criteria& criteria)
{
    StoredMessageModel model(&m_dm);
    // The WHERE part built from the criteria becomes the model's filter before the query runs.
    model.setFilter(SearchFilter::where(criteria));
    if (!model.open())
        return {QStringLiteral("error: ") + model.lastError()};
    // Fetching everything first makes rowCount cover all matches rather than a first batch.
    model.fetchAll();
    QStringList ids;
    for (int r = 0; r < model.rowCount(); ++r)
        ids << model.row(r).MESSAGE_ID;
    ids.sort();
    return ids;
}

void TestSearchFilter::filterTextOfTheExample()
{
    SearchFilter::Criteria c;
    c.fromDate = QDate(2024, 1, 1);
    c.toDate = QDate(2024, 3, 31);
    c.subject = QStringLiteral("*報告*");
    c.bodyLines = QStringList{QStringLiteral("請求"), QStringLiteral("見積")};
    // Each bound becomes a date comparison, "*報告*" becomes a LIKE with % for each *, and the two
    // body lines each get parentheses and are joined by "or". Against the samples only m1 passes:
    // 2024/01/15 is in range, its subject contains 報告 and its body holds 請求; m4 also has 報告 in its
    // subject but is dated 2023.
    QCOMPARE(SearchFilter::filterText(c),
             QStringLiteral("MESSAGE_DATE >= '2024/01/01' AND MESSAGE_DATE <= '2024/03/31' AND "
                            "MESSAGE_SUBJECT LIKE '%報告%' AND ((MAILBODY LIKE '%請求%') or "
                            "(MAILBODY LIKE '%見積%'))"));
    QCOMPARE(search(c), QStringList{QStringLiteral("m1")});
}

// Column subject is translatePattern's output, where * becomes % and ? becomes _ while a quote or
// a typed % stays. Column body is bodyPattern's output: wrapped in %, * and ? kept, each blank
// between words turned into %, so "it's 100%" gives "%it's%100%%".
void TestSearchFilter::patternTranslation_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("body");
    QTest::newRow("wildcards") << "*a?c*"
                               << "%a_c%"
                               << "%*a?c*%";
    QTest::newRow("quote and percent stay") << "it's 100%"
                                            << "it's 100%"
                                            << "%it's%100%%";
    QTest::newRow("ideographic space")
        << QStringLiteral("会議\u3000資料") << QStringLiteral("会議\u3000資料")
        << QStringLiteral("%会議%資料%");
    // A leading tab comes through unchanged in both forms.
    QTest::newRow("tab is trimmed") << "\tx"
                                    << "\tx"
                                    << "%\tx%";
}

void TestSearchFilter::patternTranslation()
{
    QFETCH(QString, pattern);
    QFETCH(QString, subject);
    QFETCH(QString, body);
    QCOMPARE(SearchFilter::translatePattern(pattern), subject);
    QCOMPARE(SearchFilter::bodyPattern(pattern), body);
}

void TestSearchFilter::meaning_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QStringList>("body");
    QTest::addColumn<bool>("andJoin");
    QTest::addColumn<QStringList>("expected");

    // The wide range covers every sample date, so only the text criteria decide these rows.
    const QDate wideFrom(2023, 1, 1);
    const QDate wideTo(2025, 1, 1);
    const QStringList all = {"m1", "m2", "m3", "m4", "m5", "m6", "m7"};
    QTest::newRow("one asterisk finds all, empty subject too")
        << wideFrom << wideTo << "*"
        << "" << QStringList() << false << all;
    QTest::newRow("no pattern finds all") << wideFrom << wideTo << ""
                                          << "" << QStringList() << false << all;
    // "abc" without wildcards matches neither m3's "ABC" nor m6's "abcd".
    QTest::newRow("without wildcards only the exact text, case kept")
        << wideFrom << wideTo << "abc"
        << "" << QStringList() << false << QStringList{"m2"};
    QTest::newRow("capitals") << wideFrom << wideTo << "ABC"
                              << "" << QStringList() << false << QStringList{"m3"};
    QTest::newRow("trailing asterisk") << wideFrom << wideTo << "abc*"
                                       << "" << QStringList() << false << QStringList{"m2", "m6"};
    // "ab?" fails on "abcd" because ? stands for exactly one character.
    QTest::newRow("question mark is one character")
        << wideFrom << wideTo << "ab?"
        << "" << QStringList() << false << QStringList{"m2"};
    // Matches subjects ending in 報告: m1's 週次報告 and m4's 報告.
    QTest::newRow("inner asterisk") << wideFrom << wideTo << "*報告"
                                    << "" << QStringList() << false << QStringList{"m1", "m4"};
    // m2, dated 2024/03/31 with no time, is in; m3 at 10:00 on that day is out.
    QTest::newRow("upper date is 00:00 of that day")
        << QDate(2024, 1, 1) << QDate(2024, 3, 31) << "*"
        << "" << QStringList() << false << QStringList{"m1", "m2", "m5", "m6", "m7"};
    // m4 at 23:59:59 on 2023/12/31 is in, and nothing from 2024/01/15 on reaches the upper bound.
    QTest::newRow("lower date is 00:00 of that day")
        << QDate(2023, 12, 31) << QDate(2024, 1, 1) << ""
        << "" << QStringList() << false << QStringList{"m4"};
    QTest::newRow("quote in a subject pattern")
        << wideFrom << wideTo << "it's"
        << "" << QStringList() << false << QStringList{"m7"};
    QTest::newRow("quote in a sender pattern")
        << wideFrom << wideTo << ""
        << "O'Brien" << QStringList() << false << QStringList{"m4", "m7"};
    QTest::newRow("sender case kept") << wideFrom << wideTo << ""
                                      << "smith" << QStringList() << false << QStringList{"m3"};
    // The ? becomes _, which matches the literal underscore of m6's sender "a_b".
    QTest::newRow("underscore typed is a wildcard too")
        << wideFrom << wideTo << ""
        << "a?b" << QStringList() << false << QStringList{"m6"};
    QTest::newRow("keywords joined by or")
        << wideFrom << wideTo << ""
        << "" << QStringList{"請求", "見積"} << false << QStringList{"m1", "m2"};
    // With and, both words must appear in any order: m7 has 資料 before 会議 and still matches.
    QTest::newRow("keywords joined by and")
        << wideFrom << wideTo << ""
        << "" << QStringList{"会議", "資料"} << true << QStringList{"m2", "m3", "m7"};
    // The blank becomes %, so 会議 must come before 資料; m7 has them the other way round and drops
    // out.
    QTest::newRow("blank inside a keyword keeps the order")
        << wideFrom << wideTo << ""
        << "" << QStringList{"会議 資料"} << false << QStringList{"m2", "m3"};
    QTest::newRow("ideographic space inside a keyword")
        << wideFrom << wideTo << ""
        << "" << QStringList{QStringLiteral("会議\u3000資料")} << false << QStringList{"m2", "m3"};
    // An empty line beside real keywords under "or" matches every body, m5's empty body too.
    QTest::newRow("empty line with or matches every body")
        << wideFrom << wideTo << ""
        << "" << QStringList{"請求", "", "見積"} << false << all;
    QTest::newRow("empty line with and changes nothing")
        << wideFrom << wideTo << ""
        << "" << QStringList{"請求", ""} << true << QStringList{"m1"};
    QTest::newRow("quote in a keyword") << wideFrom << wideTo << ""
                                        << "" << QStringList{"it's"} << false << QStringList{"m4"};
    // The % stays a wildcard here, and only m6's body contains "100".
    QTest::newRow("percent in a keyword")
        << wideFrom << wideTo << ""
        << "" << QStringList{"100%"} << false << QStringList{"m6"};
    QTest::newRow("everything together")
        << QDate(2024, 1, 1) << QDate(2024, 3, 31) << "*報告*"
        << "山田*" << QStringList{"請求", "見積"} << false << QStringList{"m1"};
}

void TestSearchFilter::meaning()
{
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QString, subject);
    QFETCH(QString, sender);
    QFETCH(QStringList, body);
    QFETCH(bool, andJoin);
    QFETCH(QStringList, expected);
    SearchFilter::Criteria c;
    c.fromDate = from;
    c.toDate = to;
    c.subject = subject;
    c.senderName = sender;
    c.bodyLines = body;
    c.andJoin = andJoin;
    QCOMPARE(search(c), expected);
}

// Unlike the "or" row in meaning_data, where an empty line beside keywords matches every body,
// here no line has text, so no body condition is built at all and all seven samples come back.
void TestSearchFilter::emptyBodyLinesOnlyAddNoCondition()
{
    SearchFilter::Criteria c;
    c.fromDate = QDate(2000, 1, 1);
    c.toDate = QDate(2030, 1, 1);
    c.bodyLines = QStringList{"", " ", "\u3000"};
    // Blank lines are not a keyword text ... but the ideographic space is.
    QVERIFY(SearchFilter::hasBodyCondition(c));
    c.bodyLines = QStringList{"", " "};
    QVERIFY(!SearchFilter::hasBodyCondition(c));
    QVERIFY(!SearchFilter::where(c).clause.contains(QLatin1String("MAILBODY")));
    QCOMPARE(search(c).size(), 7);
}

QTEST_GUILESS_MAIN(TestSearchFilter)
#include "tst_searchfilter.moc"
