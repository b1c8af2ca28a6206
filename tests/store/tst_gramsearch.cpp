// The search's candidate index: its grams and postings, and searches that
// use it giving exactly the rows of the plain search.

#include "StoreTestSupport.h"

#include "shell/Prompts.h"
#include "store/BatchStorer.h"
#include "store/DmLdb.h"
#include "store/GramIndex.h"
#include "store/GramSearch.h"
#include "store/MessageStorer.h"
#include "store/SearchFilter.h"
#include "store/StoredMessageModel.h"

#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <algorithm>
#include <map>

using GramIndex::Field;
using GramIndex::Gram;
using GramList = QList<Gram>;

// Qt Test runs the private slots in declaration order, and the store cases share one store built
// in initTestCase and change it as they go. messagesAreNumberedAsTheyAreStored adds and removes a
// message, manyCandidatesOfNoRow writes extra segments, mergedSegmentsAnswerAlike merges
// everything into one segment, and damagedIndexRowIsNotTrusted damages that segment. Reordering
// the slots changes what each later case finds.
class TestGramSearch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    // Grams and postings, without a store.
    void requiredGrams_data();
    void requiredGrams();
    void loneSurrogatesAsStored_data();
    void loneSurrogatesAsStored();
    void postingsRoundTrip_data();
    void postingsRoundTrip();
    void damagedRowsEndTheRead();

    // A store with indexed and unindexed messages.
    void messagesAreNumberedAsTheyAreStored();
    void searchesGiveThePlainRows_data();
    void searchesGiveThePlainRows();
    void searchWithoutTextIsNotNarrowed();
    void manyCandidatesOfNoRow_data();
    void manyCandidatesOfNoRow();
    void mergedSegmentsAnswerAlike();
    void damagedIndexRowIsNotTrusted();

    // A store made before the index, brought up to date by the command.
    void olderStoreIsIndexedByTheCommand();
    void indexCommandRefusesBadInput();

    // Messages read and indexed by the import.
    void importedMessagesSearchAlike();

private:
    using Run = CliRun;
    // Runs pomkari-cli with the isolated environment of m_folder, so the settings of whoever runs
    // the tests do not affect the outcome.
    Run cli(const QStringList& args);
    QStringList search(DmLdb& store, const SearchFilter::Criteria& criteria, bool useIndex,
                       QString* statement = nullptr);
    // Returns -1 when the query fails or gives no row, which keeps it apart from a real count of
    // 0.
    static int count(DmLdb& store, const QString& sql);

    // Declared before m_dm, so FIREBIRD_LOCK is set before the store object exists. Members are
    // destroyed in reverse order, so m_dm goes before the folder calls fb_shutdown.
    StoreTestFolder m_folder;
    DmLdb m_dm;
    QString m_file; // the file the window's store reads
};

namespace {

// Takes the first two UTF-16 units of @p two. For a single emoji these are the halves of its
// surrogate pair, as the "surrogate pair is two units" row expects.
Gram bi(const QString& two, Field field = Field::Body)
{
    return GramIndex::bigram(field, two.at(0).unicode(), two.at(1).unicode());
}

// Takes only the first UTF-16 unit of @p one.
Gram uni(const QString& one, Field field = Field::Body)
{
    return GramIndex::unigram(field, one.at(0).unicode());
}

// Builds a batch message whose id, date, sender, subject and body are read back by the searches.
// Its file bytes hold only a Message-ID header and a one-byte body. Message type 1 matches what
// windowStore sets.
BatchStorer::Message batchMessage(const QString& id, const QString& date, const QString& subject,
                                  const QString& sender, const QString& body)
{
    BatchStorer::Message m;
    m.record.Edit1 = id;
    m.record.Edit2 = date;
    m.record.Edit4 = sender;
    m.record.Edit8 = subject;
    m.record.body = body;
    m.record.MDatType = 1;
    m.fileName = id + QStringLiteral(".eml");
    m.bytes = "Message-ID: <" + id.toUtf8() + ">\r\n\r\nx";
    return m;
}

// Stores through MessageStorer::DBUpdate, the path the window takes, with FakePrompts answering
// any prompt. Only the Stored result counts as success. @p file must already exist; initTestCase
// writes m_file for this purpose.
bool windowStore(DmLdb& store, const QString& file, const QString& id, const QString& date,
                 const QString& subject, const QString& sender, const QString& body)
{
    MessageStorer::Input in;
    in.record.Edit1 = id;
    in.record.Edit2 = date;
    in.record.Edit4 = sender;
    in.record.Edit8 = subject;
    in.record.body = body;
    in.record.MDatType = 1;
    in.MessageFile = file;
    FakePrompts prompts;
    return MessageStorer::DBUpdate(store, in, prompts).result == MessageStorer::Result::Stored;
}

// Chooses the path by which a sample is stored. initTestCase runs one BatchStorer for Batch and
// another for NextBatch, then stores the Window samples one at a time.
enum class Via
{
    Batch,     ///< BatchStorer, first transaction
    NextBatch, ///< BatchStorer, a later transaction of another storer
    Window,    ///< MessageStorer, as the window's "DB更新"
};

struct Sample
{
    Via via;
    const char* id;
    const char* date;
    const char* subject;
    const char* sender;
    const char* body; // nullptr: the long body
};

// The samples cover Japanese text, ASCII in different letter cases, CRLF line breaks, emoji,
// literal percent and underscore, empty fields, an ideographic space and a subject ending in a
// blank. b9 is later stored again by the window with another body, and b7 gets the long body.
const Sample kSamples[] = {
    {Via::Batch, "b1", "2024/01/10 09:00:00", "週次報告 第1週", "山田 太郎",
     "今月の請求書を送ります。\n会議は月曜です。"},
    {Via::Batch, "b2", "2024/02/01 10:00:00", "Meeting Notes", "Smith",
     "Agenda:\r\nBudget review\r\nQ&A"},
    {Via::Batch, "b3", "2024/02/02", "meeting notes", "smith", "budget REVIEW"},
    {Via::Batch, "b4", "2024/03/03 12:00:00", "🎉 お祝い", "佐藤 花子", "祝賀会🎉🎂 おめでとう"},
    {Via::Batch, "b5", "2024/03/04", "100% done_now", "a_b", "進捗は100%です。\nfile_name.txt"},
    {Via::Batch, "b6", "2024/03/05", "", "", ""},
    {Via::NextBatch, "b7", "2023/12/24 18:00:00", "長文", "山田 次郎", nullptr},
    {Via::NextBatch, "b8", "2023/11/30", "資料配布", "鈴木", "会議\u3000資料を配布します"},
    {Via::NextBatch, "b9", "2024/04/01", "改訂", "田中", "古い本文 旧版キーワード"},
    {Via::Window, "w1", "2024/02/15", "再送", "山田 太郎", "請求書の再送です"},
    {Via::Window, "w2", "2024/02/16", "Re: Meeting Notes", "Smith", "line one\nline two 会議 資料"},
    {Via::Window, "w3", "2024/02/17", "割引 ", "shop_50", "割引率 50%_off です"},
};

/** About 70000 characters of varied kanji, with a word at the very end. */
QString longBody()
{
    // The fixed seed gives the same body on every run. The 300 code points from U+4E00 give many
    // distinct bigrams over 70000 characters.
    QRandomGenerator random(42);
    QString text;
    for (int i = 0; i < 70000; ++i)
        text += QChar(char16_t(0x4E00 + random.bounded(300)));
    // The word at the very end is searched for by "end of a long body", which shows that indexing
    // reads the whole text and not just its start.
    return text + QStringLiteral("終端語");
}

// searchWithoutTextIsNotNarrowed expects exactly this many rows for the fillers' shared keyword.
constexpr int kFillers = 1100; // more than one list of numbers in the select

} // namespace

TestGramSearch::Run TestGramSearch::cli(const QStringList& args)
{
    QProcessEnvironment env = isolatedCliEnvironment(m_folder);
    return runPomkariCli(args, env);
}

// Opens the model with or without the index and reads every row. The ids are sorted, so the
// indexed and plain results compare alike whatever order the select returns. The statement is
// taken after open, so callers can check whether candidate narrowing was put into it.
QStringList TestGramSearch::search(DmLdb& store, const SearchFilter::Criteria& criteria,
                                   bool useIndex, QString* statement)
{
    StoredMessageModel model(&store);
    model.setUseIndex(useIndex);
    model.setFilter(SearchFilter::where(criteria));
    // A failure returns one entry carrying the error. An open that fails therefore never looks
    // like a correct empty result in QCOMPARE.
    if (!model.open())
        return {QStringLiteral("error: ") + model.lastError()};
    model.fetchAll();
    QStringList ids;
    for (int r = 0; r < model.rowCount(); ++r)
        ids << model.row(r).MESSAGE_ID;
    ids.sort();
    if (statement)
        *statement = model.selectStatement();
    return ids;
}

int TestGramSearch::count(DmLdb& store, const QString& sql)
{
    QSqlQuery q(store.database());
    if (!q.exec(sql) || !q.next())
        return -1;
    return q.value(0).toInt();
}

// Builds the shared store: two batch transactions, then window stores, then the window messages
// are turned back into unnumbered rows. Later cases rely on every id and count made here.
void TestGramSearch::initTestCase()
{
    // A one-byte file that the window path is given as MessageFile for each of its stores.
    m_file = m_folder.filePath(QStringLiteral("m.eml"));
    QFile f(m_file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();

    // createStore also turns forced writes off. The check on GramSearch::present confirms that a
    // newly created store already carries the index objects.
    m_dm.setStoreLocation(QString(), m_folder.createStore(QStringLiteral("search.fdb")));
    QVERIFY2(m_dm.DataModuleCreate(), qPrintable(m_dm.lastError()));
    QVERIFY(GramSearch::present(m_dm.database()));

    QString error;
    for (const Via via : {Via::Batch, Via::NextBatch}) {
        BatchStorer storer(m_dm);
        QVERIFY2(storer.start(&error), qPrintable(error));
        for (const Sample& s : kSamples) {
            if (s.via != via)
                continue;
            // A sample with no body text gets the long body; only b7 has one.
            const QString body = s.body ? QString::fromUtf8(s.body) : longBody();
            const auto outcome = storer.store(
                batchMessage(QString::fromUtf8(s.id), QString::fromUtf8(s.date),
                             QString::fromUtf8(s.subject), QString::fromUtf8(s.sender), body));
            QVERIFY2(outcome.written(), qPrintable(outcome.reason));
        }
        // The extra messages go only into the second storer's transaction, after its samples.
        if (via == Via::NextBatch) {
            // A lone surrogate (broken UTF-16 in an Outlook item): the
            // store keeps "?" in its place.
            QVERIFY(storer
                        .store(batchMessage(
                            QStringLiteral("b11"), QStringLiteral("2024/05/02"),
                            QStringLiteral("半端") + QChar(0xD800) + QStringLiteral("な題"),
                            QStringLiteral("田中"),
                            QStringLiteral("壊れ") + QChar(0xD800) + QStringLiteral("た文字")))
                        .written());
            // Stored twice in one transaction: only the second text counts.
            const QString id = QStringLiteral("b10");
            // b10 is written twice with one id in one transaction. The search rows "初版" and "二版"
            // then expect only the second text to be found.
            const QString date = QStringLiteral("2024/05/01");
            QVERIFY(storer
                        .store(batchMessage(id, date, QStringLiteral("第一版"),
                                            QStringLiteral("田中"), QStringLiteral("初版の本文")))
                        .written());
            QVERIFY(storer
                        .store(batchMessage(id, date, QStringLiteral("第二版"),
                                            QStringLiteral("田中"), QStringLiteral("二版の本文")))
                        .written());
            // Fillers f0000 to f1099 (four digits, zero-padded), dated 2022/06/01, all sharing the
            // body word "共通" plus their own number.
            for (int i = 0; i < kFillers; ++i)
                QVERIFY(storer
                            .store(batchMessage(
                                QStringLiteral("f%1").arg(i, 4, 10, QLatin1Char('0')),
                                QStringLiteral("2022/06/01"), QStringLiteral("filler"),
                                QStringLiteral("bot"), QStringLiteral("共通の本文 %1").arg(i)))
                            .written());
        }
        // Each storer commits its own transaction before the next one starts.
        QVERIFY2(storer.commit(&error), qPrintable(error));
    }
    // Window samples are stored one by one, outside any batch transaction.
    for (const Sample& s : kSamples) {
        if (s.via == Via::Window)
            QVERIFY(windowStore(m_dm, m_file, QString::fromUtf8(s.id), QString::fromUtf8(s.date),
                                QString::fromUtf8(s.subject), QString::fromUtf8(s.sender),
                                QString::fromUtf8(s.body)));
    }
    // An indexed message stored again by the window, with another body.
    QVERIFY(windowStore(m_dm, m_file, QStringLiteral("b9"), QStringLiteral("2024/04/01"),
                        QStringLiteral("改訂"), QStringLiteral("田中"),
                        QStringLiteral("新しい本文 新版キーワード")));
    // The window's own messages as a program without the index left them:
    // no number, read by every search.
    QSqlQuery unnumber(m_dm.database());
    // Affecting exactly three rows also proves that all three window messages were stored.
    QVERIFY(unnumber.exec(QStringLiteral("update Message_IdxTbl set Message_No = null "
                                         "where Message_ID in ('w1', 'w2', 'w3')")));
    QCOMPARE(unnumber.numRowsAffected(), 3);
}

// The field goes in as an int and is turned back with Field(field) in the test function.
void TestGramSearch::requiredGrams_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<GramList>("expected");
    QTest::addColumn<QString>("matching"); // a text the pattern matches

    const int body = int(Field::Body);
    // The three overlapping bigrams of the run "会議資料": 会議, 議資 and 資料.
    QTest::newRow("japanese keyword")
        << body << QStringLiteral("%会議資料%")
        << GramList{bi(QStringLiteral("会議")), bi(QStringLiteral("議資")),
                    bi(QStringLiteral("資料"))}
        << QStringLiteral("明日の会議資料です");
    QTest::newRow("one-character run is a unigram")
        << body << QStringLiteral("%祝%") << GramList{uni(QStringLiteral("祝"))}
        << QStringLiteral("祝賀会");
    // A pattern without literal characters needs no gram, so it cannot narrow the search.
    QTest::newRow("only wildcards") << body << QStringLiteral("%%") << GramList{} << QString();
    QTest::newRow("one any-character")
        << body << QStringLiteral("%_%") << GramList{} << QStringLiteral("x");
    QTest::newRow("empty pattern") << body << QString() << GramList{} << QString();
    // '_' and '%' both end a run, giving the runs "ab", "cd" and "e": two bigrams and one unigram.
    QTest::newRow("underscore splits runs")
        << body << QStringLiteral("ab_cd%e")
        << GramList{bi(QStringLiteral("ab")), bi(QStringLiteral("cd")), uni(QStringLiteral("e"))}
        << QStringLiteral("abXcdYYe");
    // "Ab" stays as typed, so subject grams keep letter case.
    QTest::newRow("letter case kept")
        << int(Field::Subject) << QStringLiteral("Ab%")
        << GramList{bi(QStringLiteral("Ab"), Field::Subject)} << QStringLiteral("Abc");
    QTest::newRow("sender grams are the sender's")
        << int(Field::Sender) << QStringLiteral("山田%")
        << GramList{bi(QStringLiteral("山田"), Field::Sender)} << QStringLiteral("山田 太郎");
    QTest::newRow("surrogate pair is two units")
        << body << QStringLiteral("%🎂%") << GramList{bi(QStringLiteral("🎂"))}
        << QStringLiteral("お祝い🎂");
    // The letter pairs with the emoji's high surrogate, and the pair itself gives a second bigram.
    QTest::newRow("emoji after a letter")
        << body << QStringLiteral("x🎂")
        << GramList{GramIndex::bigram(Field::Body, u'x', QStringLiteral("🎂").at(0).unicode()),
                    bi(QStringLiteral("🎂"))}
        << QStringLiteral("x🎂");
    // "abab" yields ab, ba, ab; the duplicate appears once.
    QTest::newRow("repeated grams once")
        << body << QStringLiteral("%abab%")
        << GramList{bi(QStringLiteral("ab")), bi(QStringLiteral("ba"))} << QStringLiteral("xababx");
    // The blank takes part in bigrams like any other character: "s " and " a".
    QTest::newRow("blank is a character")
        << body << QStringLiteral("%s a%")
        << GramList{bi(QStringLiteral("s ")), bi(QStringLiteral(" a"))}
        << QStringLiteral("it's a test");
}

void TestGramSearch::requiredGrams()
{
    QFETCH(int, field);
    QFETCH(QString, pattern);
    QFETCH(GramList, expected);
    QFETCH(QString, matching);

    // requiredGrams must already be sorted and free of duplicates. The expected list is sorted
    // here, so rows may list grams in any order.
    const std::vector<Gram> grams = GramIndex::requiredGrams(Field(field), pattern);
    QVERIFY(std::is_sorted(grams.begin(), grams.end()));
    QVERIFY(std::adjacent_find(grams.begin(), grams.end()) == grams.end());
    std::sort(expected.begin(), expected.end());
    QCOMPARE(GramList(grams.begin(), grams.end()), expected);

    // The probes ask for the same grams; the text holds each of them in the
    // same field, followed by every character the probe asks for.
    const std::vector<GramIndex::Probe> probes = GramIndex::requiredProbes(Field(field), pattern);
    QCOMPARE(probes.size(), grams.size());
    // Maps each gram the matching text yields to the OR of the masks it carries; the same gram may
    // occur more than once.
    std::map<Gram, quint8> held;
    // messageGrams takes body, subject and sender in that order; only the field under test
    // receives the text.
    for (Gram g : GramIndex::messageGrams(Field(field) == Field::Body ? matching : QString(),
                                          Field(field) == Field::Subject ? matching : QString(),
                                          Field(field) == Field::Sender ? matching : QString()))
        held[GramIndex::gramOf(g)] |= GramIndex::maskOf(g);
    for (size_t i = 0; i < probes.size(); ++i) {
        QCOMPARE(probes[i].gram, grams[i]);
        const auto found = held.find(probes[i].gram);
        QVERIFY(found != held.end());
        // Every bit of the probe's mask must be among the bits the text holds for that gram. A
        // message the pattern matches is then never ruled out by its probes.
        QCOMPARE(found->second & probes[i].mask, int(probes[i].mask));
    }
}

// Lone high and low surrogates at the start, middle and end, next to a valid pair, and a valid
// pair alone for contrast.
void TestGramSearch::loneSurrogatesAsStored_data()
{
    QTest::addColumn<QString>("text");
    auto unit = [](char16_t u) { return QString(QChar(u)); };
    QTest::newRow("between letters")
        << QStringLiteral("壊れ") + unit(0xD800) + QStringLiteral("た");
    QTest::newRow("low first") << unit(0xDC00) + QStringLiteral("x");
    QTest::newRow("high at the end") << QStringLiteral("x") + unit(0xD83D);
    QTest::newRow("high before a pair")
        << unit(0xD800) + unit(0xD800) + unit(0xDC00) + QStringLiteral("y");
    QTest::newRow("low after a pair")
        << unit(0xD800) + unit(0xDC00) + unit(0xDC00) + QStringLiteral("y");
    QTest::newRow("whole pair") << QStringLiteral("a🎂b");
}

void TestGramSearch::loneSurrogatesAsStored()
{
    // The store keeps texts in UTF-8, which has no lone surrogates: the
    // grams are those of the text the store gives back.
    QFETCH(QString, text);
    // The UTF-8 round trip gives what the store hands back for a text that held lone surrogates.
    const QString stored = QString::fromUtf8(text.toUtf8());
    auto sorted = [](std::vector<Gram> grams) {
        std::sort(grams.begin(), grams.end());
        return grams;
    };
    // The grams of the raw text must equal those of its stored form. Otherwise the index built
    // while storing and a later search over stored text would disagree.
    QCOMPARE(sorted(GramIndex::messageGrams(text, text, text)),
             sorted(GramIndex::messageGrams(stored, stored, stored)));
    // Adding "%" and "_z" lets the pattern hold the text as one run, followed by a wildcard and a
    // one-character run.
    const QString pattern = QStringLiteral("%") + text + QStringLiteral("_z");
    QCOMPARE(GramIndex::requiredGrams(Field::Sender, pattern),
             GramIndex::requiredGrams(Field::Sender, QString::fromUtf8(pattern.toUtf8())));
    QVERIFY(GramIndex::requiredProbes(Field::Sender, pattern) ==
            GramIndex::requiredProbes(Field::Sender, QString::fromUtf8(pattern.toUtf8())));
}

// 30000 bytes is the size the store writes. 200 forces splits, and 1 leaves a single entry in each
// row.
void TestGramSearch::postingsRoundTrip_data()
{
    QTest::addColumn<int>("maxBytes");
    QTest::newRow("rows as the store writes them") << 30000;
    QTest::newRow("small rows") << 200;
    QTest::newRow("one entry per row") << 1;
}

void TestGramSearch::postingsRoundTrip()
{
    QFETCH(int, maxBytes);

    // Three segments with far apart bases and gaps between numbers; in the
    // second, one gram is held by every one of 2500 messages.
    struct Plan
    {
        qint64 base;
        int messages;
    };
    // The third base lies past 32 bits, so numbers and bases must hold 64-bit values. The second
    // segment's 2500 messages all start with "共".
    const Plan plans[] = {{1, 300}, {1000, 2500}, {5'000'000'000LL, 200}};
    // Picks single UTF-16 units, so the emoji can contribute lone surrogate halves as well as
    // whole pairs.
    const QString alphabet = QStringLiteral("会議資料請求書abAB 🎂");
    // A fixed seed makes the random texts and gaps the same on every run.
    QRandomGenerator random(7);
    // Each gram's messages, with the masks of the characters following it.
    std::map<Gram, std::vector<std::pair<qint64, quint8>>> reference;
    struct Segment
    {
        qint64 base;
        std::vector<GramIndex::SegmentBuilder::Row> rows;
    };
    std::vector<Segment> segments;
    for (const Plan& plan : plans) {
        GramIndex::SegmentBuilder builder;
        QVERIFY(builder.isEmpty());
        qint64 number = plan.base;
        for (int m = 0; m < plan.messages; ++m) {
            // Every text starts with "共", so the unigram of "共" is held by all 3000 messages, well
            // over the 2500 checked below.
            QString text = QStringLiteral("共");
            for (int k = 0; k < 8; ++k)
                text += alphabet.at(random.bounded(alphabet.size()));
            // The text is the body, its first three units the subject, and there is no sender, so
            // body and subject grams mix in one segment.
            const std::vector<Gram> grams = GramIndex::messageGrams(text, text.left(3), {});
            builder.add(number, grams);
            for (Gram g : grams)
                reference[GramIndex::gramOf(g)].emplace_back(number, GramIndex::maskOf(g));
            // bounded(3) gives 0 to 2, so consecutive numbers differ by 1 to 3 and leave gaps.
            number += 1 + random.bounded(3);
        }
        QCOMPARE(builder.baseNumber(), plan.base);
        segments.push_back({builder.baseNumber(), builder.encode(maxBytes)});
    }
    QVERIFY(reference[uni(QStringLiteral("共"))].size() > 2500);

    std::map<int, int> rowsPerBucket;
    for (const Segment& s : segments) {
        for (const auto& row : s.rows) {
            QVERIFY(row.bucket >= 0 && row.bucket < GramIndex::BucketCount);
            QVERIFY(!row.postings.isEmpty());
            // Every byte must stay below 0x80. damagedRowsEndTheRead relies on this, since it sets
            // the high bit to make a byte outside the code.
            QVERIFY(std::all_of(row.postings.begin(), row.postings.end(),
                                [](char c) { return quint8(c) < 0x80; }));
            // With the smaller limits a single entry can exceed the limit, so the size is checked
            // as a cap only at 30000.
            if (maxBytes >= 30000)
                QVERIFY(row.postings.size() <= maxBytes);
            ++rowsPerBucket[row.bucket];
        }
    }
    // Without splitting, three segments would give a bucket at most three rows, so more than three
    // rows in a bucket proves that rows were split.
    if (maxBytes < 30000) // rows were split
        QVERIFY(std::any_of(rowsPerBucket.begin(), rowsPerBucket.end(),
                            [](const auto& b) { return b.second > 3; }));

    // Reads every row of the gram's bucket in every segment, adding each segment's base. These
    // rows also hold other grams that share the bucket, which appendPostings must skip.
    auto decode = [&](Gram gram, quint8 mask) {
        std::vector<qint64> numbers;
        for (const Segment& s : segments) {
            for (const auto& row : s.rows) {
                if (row.bucket == GramIndex::bucketOf(gram))
                    GramIndex::appendPostings(row.postings, s.base, gram, numbers, mask);
            }
        }
        std::sort(numbers.begin(), numbers.end());
        return numbers;
    };
    // Every message of a gram, and those with given characters after it.
    for (const auto& [gram, postings] : reference) {
        // Mask 0 asks for every message of the gram. 0x06 asks for two bits together, so a message
        // qualifies only when both follow the gram.
        for (const quint8 mask : {0x00, 0x01, 0x08, 0x20, 0x06}) {
            std::vector<qint64> expected;
            for (const auto& [number, following] : postings) {
                if ((following & mask) == mask)
                    expected.push_back(number);
            }
            if (decode(gram, mask) != expected)
                QFAIL(qPrintable(QStringLiteral("postings of gram %1 with mask %2 differ")
                                     .arg(gram, 0, 16)
                                     .arg(mask)));
        }
    }
    // "会議" exists only as a body gram, so asking for it as a sender gram must find nothing; the
    // field is part of the gram.
    for (Gram absent : {bi(QStringLiteral("xy")), uni(QStringLiteral("z")),
                        bi(QStringLiteral("会議"), Field::Sender)})
        QVERIFY(decode(absent, 0).empty());

    // A builder cleared starts a new segment with a new base.
    GramIndex::SegmentBuilder builder;
    // After clear, the next add sets a new base (77), and the cleared number 10 is forgotten.
    builder.add(10, {uni(QStringLiteral("a"))});
    builder.clear();
    QVERIFY(builder.isEmpty());
    builder.add(77, {uni(QStringLiteral("a"))});
    QCOMPARE(builder.baseNumber(), qint64(77));
}

void TestGramSearch::damagedRowsEndTheRead()
{
    // One row holding a gram of many messages, and others of its bucket.
    const Gram gram = bi(QStringLiteral("会議"));
    GramIndex::SegmentBuilder builder;
    std::vector<qint64> all;
    // The step is 1 + n % 3: 100 goes to 102, 102 to 103, 103 to 105, so numbers have irregular
    // gaps. Every multiple of 5 also carries "資料".
    for (qint64 n = 100; n < 1400; n += 1 + n % 3) {
        std::vector<Gram> grams{gram};
        if (n % 5 == 0)
            grams.push_back(bi(QStringLiteral("資料")));
        builder.add(n, grams);
        all.push_back(n);
    }
    QByteArray row;
    // With a 30000-byte limit the check below shows that the row kept holds every number of the
    // gram.
    for (const auto& r : builder.encode(30000)) {
        if (r.bucket == GramIndex::bucketOf(gram))
            row = r.postings;
    }
    std::vector<qint64> whole;
    // The true return means the whole run of numbers was read.
    QVERIFY(GramIndex::appendPostings(row, 100, gram, whole));
    QCOMPARE(whole, all);

    auto isPrefix = [&](const std::vector<qint64>& part) {
        return part.size() <= all.size() && std::equal(part.begin(), part.end(), all.begin());
    };
    // Cut anywhere, or with a byte outside the code: what comes before, and
    // never a claim that the numbers are all there when some are missing.
    for (qsizetype length = 0; length < row.size(); ++length) {
        std::vector<qint64> numbers;
        bool complete = GramIndex::appendPostings(row.left(length), 100, gram, numbers);
        QVERIFY2(isPrefix(numbers) && numbers.size() < all.size() && !complete,
                 qPrintable(QString::number(length)));
        QByteArray marked = row;
        // Setting the high bit puts a byte outside the 7-bit code at that position. A claim to be
        // complete is accepted only when every number was still read.
        marked[length] = char(quint8(marked[length]) | 0x80);
        numbers.clear();
        complete = GramIndex::appendPostings(marked, 100, gram, numbers);
        QVERIFY2(isPrefix(numbers) && (!complete || numbers.size() == all.size()),
                 qPrintable(QString::number(length)));
    }
    // Garbage ends too, and never yields more numbers than it has bytes.
    QRandomGenerator random(11);
    // Fixed runs of 64 equal bytes and a short mixed run, then 2000 random runs of 1 to 79 bytes
    // from a fixed seed.
    QList<QByteArray> garbage = {QByteArray(64, '\x7f'), QByteArray(64, '\x40'),
                                 QByteArray(64, '\0'),
                                 QByteArray("\x7f\x7f\x7f\x7f\x7f\x7f\x7f"
                                            "\x7f\x7f\x7f\x0f\x01")};
    for (int i = 0; i < 2000; ++i) {
        QByteArray bytes(random.bounded(1, 80), Qt::Uninitialized);
        for (char& c : bytes)
            c = char(random.bounded(256));
        garbage << bytes;
    }
    for (const QByteArray& bytes : std::as_const(garbage)) {
        // The real gram together with the smallest and largest Gram values.
        for (Gram g : {gram, Gram(0), ~Gram(0)}) {
            std::vector<qint64> numbers;
            GramIndex::appendPostings(bytes, 100, g, numbers);
            // At most one number per input byte, so a damaged row never makes the read run on past
            // its input.
            QVERIFY(numbers.size() <= size_t(bytes.size()));
        }
    }
}

void TestGramSearch::messagesAreNumberedAsTheyAreStored()
{
    const QString numbered = QStringLiteral(
        "select count(*) from Message_IdxTbl where Message_No is not null and Message_ID = '%1'");
    // The batch's messages, and one the window stored again (a new number).
    for (const char* id : {"b1", "b6", "b7", "b10", "f0000", "b9"})
        QVERIFY2(count(m_dm, numbered.arg(QLatin1String(id))) == 1, id);
    // The window's messages as a program without the index left them.
    for (const char* id : {"w1", "w2", "w3"})
        QVERIFY2(count(m_dm, numbered.arg(QLatin1String(id))) == 0, id);

    // The window numbers what it stores, with a segment of its own.
    const QString segments = QStringLiteral("select count(distinct Segment_No) from Message_Gram");
    // A window store must add exactly one distinct Segment_No.
    const int before = count(m_dm, segments);
    QVERIFY(windowStore(m_dm, m_file, QStringLiteral("w9"), QStringLiteral("2019/01/01"),
                        QStringLiteral("窓口"), QStringLiteral("窓"),
                        QStringLiteral("窓から保存した本文")));
    QCOMPARE(count(m_dm, numbered.arg(QLatin1String("w9"))), 1);
    QCOMPARE(count(m_dm, segments), before + 1);
    SearchFilter::Criteria c;
    // The date range holds only w9's day, so the expected list does not depend on the other
    // messages.
    c.fromDate = QDate(2019, 1, 1);
    c.toDate = QDate(2019, 1, 2);
    c.bodyLines = QStringList{QStringLiteral("窓から保存")};
    QString statement;
    QCOMPARE(search(m_dm, c, true, &statement), QStringList{QStringLiteral("w9")});
    // POMKARI_CANDIDATES( in the select shows that the index narrowed the search.
    QVERIFY(statement.contains(QLatin1String("POMKARI_CANDIDATES(")));

    // The other cases do not expect this message.
    QSqlQuery remove(m_dm.database());
    // Only the message rows are deleted; the segment written for w9 stays in Message_Gram.
    QVERIFY(remove.exec(QStringLiteral("delete from Message_DatTBL where Message_ID = 'w9'")));
    QVERIFY(remove.exec(QStringLiteral("delete from Message_IdxTbl where Message_ID = 'w9'")));
}

void TestGramSearch::searchesGiveThePlainRows_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QStringList>("body");
    QTest::addColumn<bool>("andJoin");
    // An invalid QVariant means the ids are not checked literally, and only agreement with the
    // plain search is tested.
    QTest::addColumn<QVariant>("expected"); // the ids, when checked literally
    // When empty, the select is not checked for narrowing.
    QTest::addColumn<QString>("narrowing"); // in the select, when it must narrow

    const QDate from(2000, 1, 1);
    const QDate to(2030, 1, 1);
    const QVariant any;
    auto ids = [](const QStringList& list) { return QVariant(list); };
    const QString in = QStringLiteral("POMKARI_CANDIDATES(");
    const QString none;
    // Body keywords.
    QTest::newRow("rare keyword") << from << to << none << none << QStringList{"請求書"} << false
                                  << ids({"b1", "w1"}) << in;
    QTest::newRow("common keyword") << from << to << none << none << QStringList{"会議"} << false
                                    << ids({"b1", "b8", "w2"}) << in;
    // No message holds the keyword, so the narrowed select can only match rows without a number,
    // such as w1 to w3.
    QTest::newRow("absent keyword") << from << to << none << none << QStringList{"存在しない語"}
                                    << false << ids({}) << QStringLiteral("(MESSAGE_NO IS NULL)");
    QTest::newRow("one character")
        << from << to << none << none << QStringList{"祝"} << false << ids({"b4"}) << in;
    QTest::newRow("ascii, other case")
        << from << to << none << none << QStringList{"budget"} << false << ids({"b3"}) << in;
    QTest::newRow("ascii, capitals")
        << from << to << none << none << QStringList{"Budget"} << false << ids({"b2"}) << in;
    // No stored text holds "BUDGET" in capitals, so the result is empty, and the select is not
    // checked.
    QTest::newRow("ascii, all capitals")
        << from << to << none << none << QStringList{"BUDGET"} << false << ids({}) << none;
    QTest::newRow("blank inside keyword") << from << to << none << none << QStringList{"会議 資料"}
                                          << false << ids({"b8", "w2"}) << in;
    // The keyword holds U+3000, as b8's body does.
    QTest::newRow("ideographic space inside keyword")
        << from << to << none << none << QStringList{QStringLiteral("会議\u3000配布")} << false
        << ids({"b8"}) << in;
    // b2's body has a CRLF between "Agenda:" and "Budget", yet the keyword with a blank finds it,
    // and the indexed search must agree.
    QTest::newRow("blank across a line break")
        << from << to << none << none << QStringList{"Agenda: Budget"} << false << ids({"b2"})
        << in;
    QTest::newRow("percent in keyword")
        << from << to << none << none << QStringList{"100%です"} << false << ids({"b5"}) << in;
    QTest::newRow("underscore in keyword")
        << from << to << none << none << QStringList{"file_name"} << false << ids({"b5"}) << in;
    // A literal "%" followed by "_"; the row expects w3 but does not check narrowing.
    QTest::newRow("percent and underscore")
        << from << to << none << none << QStringList{"50%_off"} << false << ids({"w3"}) << none;
    QTest::newRow("emoji") << from << to << none << none << QStringList{"🎂"} << false << ids({"b4"})
                           << in;
    // b11 was stored with a lone surrogate, and the keyword finds it through the "?" the store
    // keeps in its place.
    QTest::newRow("lone surrogate, stored as a question mark")
        << from << to << none << none << QStringList{"れ?た"} << false << ids({"b11"}) << in;
    QTest::newRow("run of emoji") << from << to << none << none << QStringList{"会🎉🎂"} << false
                                  << ids({"b4"}) << in;
    QTest::newRow("whole body") << from << to << none << none << QStringList{"budget REVIEW"}
                                << false << ids({"b3"}) << in;
    QTest::newRow("end of a long body")
        << from << to << none << none << QStringList{"終端語"} << false << ids({"b7"}) << in;
    // The filler count is checked in searchWithoutTextIsNotNarrowed; here only agreement with the
    // plain search counts.
    QTest::newRow("filler keyword, many candidates")
        << from << to << none << none << QStringList{"共通"} << false << any << in;
    QTest::newRow("lines joined by or") << from << to << none << none << QStringList{"請求書", "祝"}
                                        << false << ids({"b1", "b4", "w1"}) << in;
    QTest::newRow("lines joined by and")
        << from << to << none << none << QStringList{"会議", "月曜"} << true << ids({"b1"}) << in;
    QTest::newRow("blank line joined by or")
        << from << to << none << none << QStringList{"存在しない語", "", "祝"} << false << any
        << none;
    QTest::newRow("blank line joined by and")
        << from << to << none << none << QStringList{"請求書", "", "送ります"} << true
        << ids({"b1"}) << in;
    QTest::newRow("only blank lines")
        << from << to << none << none << QStringList{"", " "} << false << any << none;
    // After the window stored b9 again, its old body must no longer be found through the index.
    QTest::newRow("old body of a message stored again")
        << from << to << none << none << QStringList{"旧版キーワード"} << false << ids({}) << none;
    QTest::newRow("new body of a message stored again")
        << from << to << none << none << QStringList{"新版キーワード"} << false << ids({"b9"})
        << none;
    // b10's first text was replaced within its transaction, so its words must find nothing.
    QTest::newRow("first text of a message stored twice in a batch")
        << from << to << none << none << QStringList{"初版"} << false << ids({}) << none;
    QTest::newRow("second text of a message stored twice in a batch")
        << from << to << none << none << QStringList{"二版"} << false << ids({"b10"}) << in;
    // Subjects and senders.
    QTest::newRow("subject with asterisks") << from << to << QStringLiteral("*報告*") << none
                                            << QStringList() << false << ids({"b1"}) << in;
    QTest::newRow("subject with question mark") << from << to << QStringLiteral("週次?告*") << none
                                                << QStringList() << false << ids({"b1"}) << in;
    QTest::newRow("subject prefix, case kept") << from << to << QStringLiteral("Meeting*") << none
                                               << QStringList() << false << ids({"b2"}) << in;
    QTest::newRow("exact subject") << from << to << QStringLiteral("meeting notes") << none
                                   << QStringList() << false << ids({"b3"}) << in;
    // The trailing blank is part of w3's subject and must be kept when matched exactly.
    QTest::newRow("exact subject with its trailing blank")
        << from << to << QStringLiteral("割引 ") << none << QStringList() << false << ids({"w3"})
        << none;
    QTest::newRow("exact subject without the trailing blank")
        << from << to << QStringLiteral("割引") << none << QStringList() << false << any << none;
    QTest::newRow("subject with emoji") << from << to << QStringLiteral("*🎉*") << none
                                        << QStringList() << false << ids({"b4"}) << in;
    QTest::newRow("subject holding wildcards")
        << from << to << QStringLiteral("100% done_now") << none << QStringList() << false
        << ids({"b5"}) << in;
    // b10's first subject was replaced in its transaction, so it must find nothing.
    QTest::newRow("subject of the first store in a batch")
        << from << to << QStringLiteral("第一版") << none << QStringList() << false << ids({})
        << none;
    QTest::newRow("sender prefix") << from << to << none << QStringLiteral("山田*") << QStringList()
                                   << false << ids({"b1", "b7", "w1"}) << in;
    QTest::newRow("sender, case kept") << from << to << none << QStringLiteral("smith")
                                       << QStringList() << false << ids({"b3"}) << in;
    QTest::newRow("sender with question mark") << from << to << none << QStringLiteral("a?b")
                                               << QStringList() << false << ids({"b5"}) << in;
    QTest::newRow("sender suffix") << from << to << none << QStringLiteral("*花子") << QStringList()
                                   << false << ids({"b4"}) << in;
    QTest::newRow("sender with underscore") << from << to << none << QStringLiteral("*_50")
                                            << QStringList() << false << ids({"w3"}) << none;
    // Combinations.
    QTest::newRow("keyword on the one day of the range")
        << QDate(2024, 3, 4) << QDate(2024, 3, 4) << none << none << QStringList{"100%です"}
        << false << ids({"b5"}) << in;
    QTest::newRow("keyword in a date range")
        << QDate(2024, 2, 1) << QDate(2024, 2, 28) << none << none << QStringList{"請求書"} << false
        << ids({"w1"}) << in;
    QTest::newRow("subject, sender and keyword")
        << from << to << QStringLiteral("*Meeting*") << QStringLiteral("Smith")
        << QStringList{"会議"} << false << ids({"w2"}) << none;
    QTest::newRow("any subject, keyword, last year")
        << QDate(2023, 1, 1) << QDate(2023, 12, 31) << QStringLiteral("*") << none
        << QStringList{"会議"} << false << ids({"b8"}) << in;
    // b2 has the sender and "Budget" but is dated 2024/02/01 at 10:00. An empty result shows that
    // the upper date does not take in that time of the day.
    QTest::newRow("sender and keywords or, upper date excluded")
        << QDate(2024, 1, 1) << QDate(2024, 2, 1) << none << QStringLiteral("*Smith*")
        << QStringList{"budget", "Budget"} << false << ids({}) << none;
}

void TestGramSearch::searchesGiveThePlainRows()
{
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QString, subject);
    QFETCH(QString, sender);
    QFETCH(QStringList, body);
    QFETCH(bool, andJoin);
    QFETCH(QVariant, expected);
    QFETCH(QString, narrowing);

    SearchFilter::Criteria c;
    c.fromDate = from;
    c.toDate = to;
    c.subject = subject;
    c.senderName = sender;
    c.bodyLines = body;
    c.andJoin = andJoin;
    QString statement;
    const QStringList indexed = search(m_dm, c, true, &statement);
    const QStringList plain = search(m_dm, c, false);
    // The main check: the index may only make the search faster, never change its rows.
    QCOMPARE(indexed, plain);
    if (expected.isValid())
        QCOMPARE(indexed, expected.toStringList());
    if (!narrowing.isEmpty())
        QVERIFY2(statement.contains(narrowing), qPrintable(statement.left(300)));
}

void TestGramSearch::searchWithoutTextIsNotNarrowed()
{
    SearchFilter::Criteria c;
    c.fromDate = QDate(2024, 1, 1);
    c.toDate = QDate(2024, 3, 4);
    QString statement;
    // Without text the select must not mention MESSAGE_NO. From 2024/01/01 to 2024/03/04 that
    // gives b1 to b5 and w1 to w3; b6, dated 03/05, is left out.
    QCOMPARE(search(m_dm, c, true, &statement),
             (QStringList{"b1", "b2", "b3", "b4", "b5", "w1", "w2", "w3"}));
    QVERIFY(!statement.contains(QLatin1String("MESSAGE_NO")));

    // The filler keyword's candidates are looked up by number.
    c.fromDate = QDate(2000, 1, 1);
    c.toDate = QDate(2030, 1, 1);
    c.bodyLines = QStringList{QStringLiteral("共通")};
    // The fillers are dated 2022/06/01, inside the wide range.
    QCOMPARE(search(m_dm, c, true, &statement).size(), kFillers);
    QVERIFY(statement.contains(QLatin1String("POMKARI_CANDIDATES(")));
}

void TestGramSearch::manyCandidatesOfNoRow_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<int>("candidates");
    QTest::addColumn<qint64>("firstNumber");
    // Seven-digit numbers, as a store of a few million messages has; 9000
    // of them make a list longer than the engine takes in one statement.
    QTest::newRow("6000") << QStringLiteral("幽霊一号") << 6000 << qint64(3'000'000);
    QTest::newRow("9000") << QStringLiteral("幽霊二号") << 9000 << qint64(5'000'000);
}

void TestGramSearch::manyCandidatesOfNoRow()
{
    // Postings of numbers no row carries (left by messages stored again)
    // are candidates that change nothing, however many there are.
    QFETCH(QString, keyword);
    QFETCH(int, candidates);
    QFETCH(qint64, firstNumber);
    GramIndex::SegmentBuilder segment;
    const std::vector<Gram> grams = GramIndex::messageGrams(keyword, {}, {});
    for (int i = 0; i < candidates; ++i)
        segment.add(firstNumber + i, grams);
    QSqlDatabase db = m_dm.database();
    // The segment is written in an explicit transaction and committed, so the searches below see
    // it.
    QVERIFY(db.transaction());
    QString error;
    QVERIFY2(GramSearch::writeSegment(db, segment, &error), qPrintable(error));
    QVERIFY(db.commit());

    SearchFilter::Criteria c;
    c.fromDate = QDate(2000, 1, 1);
    c.toDate = QDate(2030, 1, 1);
    c.bodyLines = QStringList{keyword};
    QString statement;
    // Candidates without rows must neither add rows nor cause an error, whether listed or not.
    QCOMPARE(search(m_dm, c, true, &statement), QStringList());
    QCOMPARE(search(m_dm, c, false), QStringList());
    // The select names the candidates only up to MaxListedCandidates. Above that, the search still
    // has to give the plain answer.
    QCOMPARE(statement.contains(QLatin1String("POMKARI_CANDIDATES(")),
             candidates <= GramSearch::MaxListedCandidates);
}

void TestGramSearch::mergedSegmentsAnswerAlike()
{
    QSqlDatabase db = m_dm.database();
    const QString countSegments =
        QStringLiteral("select count(distinct Segment_No) from Message_Gram");
    const int segments = count(m_dm, countSegments);
    // The two batches, the four window stores and the two segments of manyCandidatesOfNoRow all
    // precede this case.
    QVERIFY(segments >= 4);

    QList<SearchFilter::Criteria> criteria;
    for (const char* keyword : {"請求書", "会議", "祝", "🎂", "会🎉🎂", "共通", "終端語", "二版",
                                "幽霊一号", "幽霊", "れ?た", "存在しない語"}) {
        SearchFilter::Criteria c;
        c.fromDate = QDate(2000, 1, 1);
        c.toDate = QDate(2030, 1, 1);
        c.bodyLines = QStringList{QString::fromUtf8(keyword)};
        criteria << c;
    }
    // Two copies of the first keyword's criteria, one with a subject and one with a sender added,
    // so that merging is also checked for searches over several fields.
    criteria << criteria.first() << criteria.first();
    criteria[criteria.size() - 2].subject = QStringLiteral("*報告*");
    criteria.last().senderName = QStringLiteral("山田*");
    // The candidates before any merge; every merge below must leave them unchanged.
    std::vector<std::optional<std::vector<qint64>>> before;
    for (const SearchFilter::Criteria& c : std::as_const(criteria))
        before.push_back(GramSearch::candidates(db, c));

    // No more segments than allowed: left alone. The small ones only: the
    // biggest stays. All of them: one.
    QString error;
    // The byte size of the largest segment's postings, passed as the fourth argument of the first
    // merge.
    const qint64 biggest = count(m_dm, QStringLiteral("select max(Bytes) from (select "
                                                      "sum(octet_length(Postings)) as Bytes from "
                                                      "Message_Gram group by Segment_No)"));
    // Allowed one segment with the size of the biggest passed, the merge leaves two: the small
    // segments become one and the biggest stays apart.
    QVERIFY2(GramSearch::mergeSegments(db, 1, &error, biggest), qPrintable(error));
    QCOMPARE(count(m_dm, countSegments), 2);
    for (qsizetype i = 0; i < criteria.size(); ++i)
        QVERIFY(GramSearch::candidates(db, criteria[i]) == before[size_t(i)]);
    // Two segments are already within a limit of two, so nothing changes.
    QVERIFY2(GramSearch::mergeSegments(db, 2, &error), qPrintable(error));
    QCOMPARE(count(m_dm, countSegments), 2);
    QVERIFY2(GramSearch::mergeSegments(db, 1, &error), qPrintable(error));
    QCOMPARE(count(m_dm, countSegments), 1);
    // The many postings of one gram take several rows of its bucket.
    QVERIFY(count(m_dm, QStringLiteral("select max(Part_No) from Message_Gram")) > 0);

    for (qsizetype i = 0; i < criteria.size(); ++i) {
        QVERIFY2(GramSearch::candidates(db, criteria[i]) == before[size_t(i)],
                 qPrintable(criteria[i].bodyLines.join(QLatin1Char(' '))));
        // After the full merge, both the candidates and the rows must match those from before.
        QCOMPARE(search(m_dm, criteria[i], true), search(m_dm, criteria[i], false));
    }
}

void TestGramSearch::damagedIndexRowIsNotTrusted()
{
    // The bucket of the postings of "請求" cut short (the index is merged
    // into one segment by now).
    const int bucket = GramIndex::bucketOf(bi(QStringLiteral("請求")));
    {
        QSqlQuery cut(m_dm.database());
        // Since the store now has one segment, each bucket has exactly one row with Part_No 0,
        // hence exactly one affected row. The last store case leaves the index damaged.
        QVERIFY(cut.prepare(QStringLiteral("update Message_Gram set Postings = "
                                           "substring(Postings from 1 for 3) where "
                                           "Gram_Bucket = ? and Part_No = 0")));
        cut.addBindValue(bucket);
        QVERIFY2(cut.exec(), qPrintable(cut.lastError().text()));
        QCOMPARE(cut.numRowsAffected(), 1);
    }
    SearchFilter::Criteria c;
    c.fromDate = QDate(2000, 1, 1);
    c.toDate = QDate(2030, 1, 1);
    c.bodyLines = QStringList{QStringLiteral("請求書")};
    // The search reads as it would without the index.
    QString statement;
    QCOMPARE(search(m_dm, c, true, &statement), (QStringList{"b1", "w1"}));
    // With the damaged row, the search falls back to the plain select and still finds b1 and w1.
    QVERIFY(!statement.contains(QLatin1String("MESSAGE_NO")));

    // A merge refuses the damaged row, says so and leaves the rows as they were.
    const QString rows = QStringLiteral("select count(*) from Message_Gram");
    const int before = count(m_dm, rows);
    QString error;
    QSqlDatabase db = m_dm.database();
    // A merge asked to reduce to 0 segments must fail, name the damage in its error and leave the
    // row count unchanged.
    QVERIFY(!GramSearch::mergeSegments(db, 0, &error));
    QVERIFY2(error.contains(QLatin1String("damaged")), qPrintable(error));
    QCOMPARE(count(m_dm, rows), before);
}

void TestGramSearch::olderStoreIsIndexedByTheCommand()
{
    // A store as the program made it before the index existed.
    const QString path = m_folder.createStore(QStringLiteral("older.fdb"));
    DmLdb older;
    older.setStoreLocation(QString(), path);
    QVERIFY2(older.DataModuleCreate(), qPrintable(older.lastError()));
    // The view, trigger and index that use Message_No and its sequences are dropped before the
    // column and the sequences themselves.
    for (const char* ddl : {
             "drop view MAIL_SEARCH_VIEW",
             "drop trigger TRG_Message_IdxTbl_No",
             "drop table Message_Gram",
             "drop index IDX_Message_IdxTbl_No",
             "alter table Message_IdxTbl drop Message_No",
             "drop sequence GEN_Message_No",
             "drop sequence GEN_Gram_Segment",
         }) {
        QSqlQuery q(older.database());
        QVERIFY2(q.exec(QString::fromLatin1(ddl)), qPrintable(q.lastError().text()));
    }
    QVERIFY(!GramSearch::present(older.database()));

    {
        BatchStorer storer(older);
        QString error;
        QVERIFY2(storer.start(&error), qPrintable(error));
        for (const Sample& s : kSamples) {
            // Stores the samples that are not window samples and have their own body: b1 to b6, b8
            // and b9, eight rows. With w1 from the window, that makes the nine checked below.
            if (s.via != Via::Window && s.body)
                QVERIFY(
                    storer
                        .store(batchMessage(QString::fromUtf8(s.id), QString::fromUtf8(s.date),
                                            QString::fromUtf8(s.subject),
                                            QString::fromUtf8(s.sender), QString::fromUtf8(s.body)))
                        .written());
        }
        QVERIFY2(storer.commit(&error), qPrintable(error));
    }
    QVERIFY(windowStore(older, m_file, QStringLiteral("w1"), QStringLiteral("2024/02/15"),
                        QStringLiteral("再送"), QStringLiteral("山田 太郎"),
                        QStringLiteral("請求書の再送です")));

    struct Case
    {
        QStringList body;
        QString subject;
        QStringList expected;
    };
    const Case cases[] = {
        {{QStringLiteral("請求書")}, QString(), {"b1", "w1"}},
        {{QStringLiteral("祝")}, QString(), {"b4"}},
        {{QStringLiteral("会議 資料")}, QString(), {"b8"}},
        {{}, QStringLiteral("*Meeting*"), {"b2"}},
    };
    // Each case compares the indexed and plain results and the expected ids, and checks whether
    // the select was narrowed. "会議 資料" finds only b8 here, since w2 is not in this store.
    auto checkSearches = [&](bool mustNarrow) {
        for (const Case& k : cases) {
            SearchFilter::Criteria c;
            c.fromDate = QDate(2000, 1, 1);
            c.toDate = QDate(2030, 1, 1);
            c.bodyLines = k.body;
            c.subject = k.subject;
            QString statement;
            const QStringList indexed = search(older, c, true, &statement);
            QCOMPARE(indexed, search(older, c, false));
            QCOMPARE(indexed, k.expected);
            QCOMPARE(statement.contains(QLatin1String("POMKARI_CANDIDATES(")), mustNarrow);
        }
    };
    // Before the command runs, the older store must answer without narrowing. The later steps
    // build on that, so a failure stops here.
    checkSearches(false);
    if (QTest::currentTestFailed())
        return;

    // The command needs the store for itself.
    auto runIndex = [&](const QString& expectedOut) {
        // The connection is closed before the command runs, since the command needs the store to
        // itself.
        older.close();
        const Run r = cli({QStringLiteral("index"), QStringLiteral("--store"), path});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(r.out, expectedOut);
    };
    const int rows = count(older, QStringLiteral("select count(*) from Message_IdxTbl"));
    QCOMPARE(rows, 9);
    // The first run must report all nine rows.
    runIndex(QStringLiteral("indexed %1 messages\n").arg(rows));
    if (QTest::currentTestFailed())
        return;
    QVERIFY(GramSearch::present(older.database()));
    QCOMPARE(count(older, QStringLiteral("select count(*) from Message_IdxTbl where "
                                         "Message_No is null")),
             0);
    checkSearches(true);

    // Again: nothing to do. A message the window stores again is indexed
    // by the window itself, with its new text.
    // Many segments (of postings no row carries) are merged by the run.
    for (int i = 0; i <= GramSearch::MostSegments; ++i) {
        GramIndex::SegmentBuilder segment;
        segment.add(9'000'000 + i, GramIndex::messageGrams(QStringLiteral("請求書の控え"), {}, {}));
        QSqlDatabase db = older.database();
        QVERIFY(db.transaction());
        QVERIFY(GramSearch::writeSegment(db, segment, nullptr));
        QVERIFY(db.commit());
    }
    runIndex(QStringLiteral("indexed 0 messages\n"));
    QCOMPARE(count(older, QStringLiteral("select count(distinct Segment_No) from Message_Gram")),
             1);
    checkSearches(true);
    // Storing b9 again through the window indexes it there and then, so the next command run finds
    // nothing to do.
    QVERIFY(windowStore(older, m_file, QStringLiteral("b9"), QStringLiteral("2024/04/01"),
                        QStringLiteral("改訂"), QStringLiteral("田中"),
                        QStringLiteral("新しい本文 新版キーワード")));
    runIndex(QStringLiteral("indexed 0 messages\n")); // the window indexed it
    checkSearches(true);
    SearchFilter::Criteria c;
    c.fromDate = QDate(2000, 1, 1);
    c.toDate = QDate(2030, 1, 1);
    c.bodyLines = QStringList{QStringLiteral("新版キーワード")};
    QCOMPARE(search(older, c, true), QStringList{QStringLiteral("b9")});

    // The batch indexes as it stores from now on.
    {
        BatchStorer storer(older);
        // Once indexed, the store numbers messages stored by a batch too, which the null count
        // below confirms.
        QVERIFY(storer.start(nullptr));
        QVERIFY(storer
                    .store(batchMessage(QStringLiteral("n1"), QStringLiteral("2024/06/01"),
                                        QStringLiteral("新着"), QStringLiteral("誰か"),
                                        QStringLiteral("索引後の本文")))
                    .written());
        QVERIFY(storer.commit(nullptr));
    }
    QCOMPARE(count(older, QStringLiteral("select count(*) from Message_IdxTbl where "
                                         "Message_No is null")),
             0);
    c.bodyLines = QStringList{QStringLiteral("索引後")};
    QString statement;
    QCOMPARE(search(older, c, true, &statement), QStringList{QStringLiteral("n1")});
    QVERIFY(statement.contains(QLatin1String("POMKARI_CANDIDATES(")));
    older.close();
}

void TestGramSearch::indexCommandRefusesBadInput()
{
    const QString missing = m_folder.filePath(QStringLiteral("missing.fdb"));
    // A missing store gives exit code 1, an error message, and no new file.
    Run r = cli({QStringLiteral("index"), QStringLiteral("--store"), missing});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(QLatin1String("cannot open the store")), qPrintable(r.err));
    QVERIFY(!QFileInfo::exists(missing));

    // An unexpected argument gives exit code 2 together with the usage text.
    r = cli({QStringLiteral("index"), QStringLiteral("extra")});
    QCOMPARE(r.exitCode, 2);
    QVERIFY(r.err.contains(QLatin1String("unexpected argument: extra")));
    QVERIFY(r.err.contains(QLatin1String("usage: pomkari-cli index")));
}

void TestGramSearch::importedMessagesSearchAlike()
{
    // An mbox of varied messages besides the store's own samples, stored
    // two to a transaction over two connections.
    const QString mbox = m_folder.filePath(QStringLiteral("mixed.mbox"));
    {
        QFile f(mbox);
        QVERIFY(f.open(QIODevice::WriteOnly));
        const char* const messages[] = {
            "From: =?UTF-8?B?5bGx55SwIOWkqumDjg==?= <t@x>\nSubject: =?UTF-8?B?5L2c5qWt5aCx5ZGK?=\n"
            "Content-Type: text/plain; charset=UTF-8\nContent-Transfer-Encoding: "
            "quoted-printable\n\n=E4=BB=8A=E9=80=B1=E3=81=AE=E4=BD=9C=E6=A5=AD=E5=A0=B1=E5=91"
            "=8A=E3=81=A7=E3=81=99=E3=80=82\nSecond line 100%\n",
            "From: Smith <s@x>\nSubject: Budget_Review (draft)\nContent-Type: text/plain; "
            "charset=UTF-8\nContent-Transfer-Encoding: 8bit\n\nお祝い🎉🎂 and the Budget\n\n"
            "-- \nSmith\n",
            "From: a_b <ab@x>\nSubject: empty\n\n",
            "From: \"O'Brien\" <o@x>\nSubject: it's 50% off_now\nContent-Type: text/plain; "
            "charset=UTF-8\nContent-Transfer-Encoding: base64\n\n"
            "6KaL56mN44KC44KK44Gu5Lu244CB5LqG6Kej44GX44G+44GX44Gf44CCCuOBiuaUr+aJleOBhOOBr+adpeac"
            "iOacq+OBp+OBmeOAgg==\n",
            "From: =?ISO-2022-JP?B?GyRCOzNFRBsoQg==?= <y@x>\nSubject: Re: Re: FW: "
            "meeting notes\nContent-Type: text/plain; charset=UTF-8\n\n会議\u3000資料を"
            "配布します。\n> quoted line\n>> older line\n",
        };
        int n = 0;
        for (const char* m : messages) {
            ++n;
            // Each message is given an mbox From line, the Message-ID <qN@x> and a July 2024 date
            // on day N.
            f.write(QStringLiteral("From MAILER-DAEMON Thu Jan  1 00:00:00 2024\nMessage-ID: "
                                   "<q%1@x>\nDate: Mon, %1 Jul 2024 10:00:00 +0900\n")
                        .arg(n)
                        .toLatin1() +
                    m + "\n");
        }
    }
    const QString path = m_folder.createStore(QStringLiteral("imported.fdb"));
    // Batches of two messages per transaction, over the mbox and the test data folder.
    const Run r =
        cli({QStringLiteral("import"), QStringLiteral("--store"), path, QStringLiteral("--batch"),
             QStringLiteral("2"), QStringLiteral("--no-progress"), mbox,
             QStringLiteral(POMKARI_TEST_DATA "/store")});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));

    DmLdb imported;
    imported.setStoreLocation(QString(), path);
    QVERIFY2(imported.DataModuleCreate(), qPrintable(imported.lastError()));
    QCOMPARE(count(imported, QStringLiteral("select count(*) from Message_IdxTbl where "
                                            "Message_No is null")),
             0);
    struct Stored
    {
        QString id, body, subject, sender;
    };
    QList<Stored> rows;
    {
        QSqlQuery q(imported.database());
        QVERIFY(q.exec(QStringLiteral("select Message_ID, MailBody, Message_Subject, Sender_Name "
                                      "from Message_IdxTbl")));
        while (q.next())
            rows << Stored{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                           q.value(3).toString()};
    }
    // Five messages come from the mbox; the rest come from the test data folder.
    QCOMPARE(rows.size(), 8);

    // Pieces of each stored text as keywords and patterns: the message
    // itself is found, and the index changes nothing.
    int narrowed = 0;
    for (const Stored& row : std::as_const(rows)) {
        QList<SearchFilter::Criteria> searches;
        // Clamps the start so the piece fits in the text. With a 10-character body, start 1<<20
        // and length 3 become start 7, the last three characters; a text shorter than the length
        // is returned whole.
        auto piece = [](const QString& text, int at, int length) {
            return text.mid(qBound(0, at, qMax(0, int(text.size()) - length)), length);
        };
        SearchFilter::Criteria base;
        base.fromDate = QDate(1970, 1, 1);
        base.toDate = QDate(2100, 1, 1);
        const int middle = int(row.body.size()) / 2;
        // The first three characters, the middle one, four from the middle and the last three of
        // each body.
        for (const QString& keyword : {piece(row.body, 0, 3), piece(row.body, middle, 1),
                                       piece(row.body, middle, 4), piece(row.body, 1 << 20, 3)}) {
            // Pieces with a line break, or made of blanks only, are skipped.
            if (keyword.trimmed().isEmpty() || keyword.contains(QLatin1Char('\n')))
                continue;
            SearchFilter::Criteria c = base;
            c.bodyLines = QStringList{keyword};
            searches << c;
        }
        if (!row.subject.isEmpty()) {
            SearchFilter::Criteria c = base;
            // A piece of the subject between asterisks, then the whole subject, and the sender's
            // first two characters followed by an asterisk.
            c.subject = QLatin1Char('*') + piece(row.subject, 1, 3) + QLatin1Char('*');
            searches << c;
            c.subject = row.subject;
            searches << c;
        }
        if (!row.sender.isEmpty()) {
            SearchFilter::Criteria c = base;
            c.senderName = piece(row.sender, 0, 2) + QLatin1Char('*');
            searches << c;
        }
        for (const SearchFilter::Criteria& c : std::as_const(searches)) {
            QString statement;
            const QStringList indexed = search(imported, c, true, &statement);
            const QString what =
                row.id + QLatin1Char(' ') + c.bodyLines.join(QString()) + c.subject + c.senderName;
            QVERIFY2(indexed.contains(row.id), qPrintable(what));
            QVERIFY2(indexed == search(imported, c, false), qPrintable(what));
            // Counts the searches whose select used the index.
            narrowed += statement.contains(QLatin1String("POMKARI_CANDIDATES("));
        }
    }
    // More than 20 narrowed searches show that the comparisons above mostly went through the index
    // and not through the fallback.
    QVERIFY(narrowed > 20);
    imported.close();
}

QTEST_GUILESS_MAIN(TestGramSearch)
#include "tst_gramsearch.moc"
