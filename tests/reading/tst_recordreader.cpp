// The eight fields taken from a message's header.
#include "reading/MimeMessage.h"
#include "reading/RecordReader.h"
#include "shell/ParameterTable.h"

#include <QTest>

// Each *_data slot fills a QTest table, and its partner slot runs once per row. The remaining
// slots are single checks on RecordReader's static helpers.
class TestRecordReader : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void fields_data();
    void fields();
    void encodedWords_data();
    void encodedWords();
    void monthNumber_data();
    void monthNumber();
    void apparentlyTo_data();
    void apparentlyTo();
    void dateFormat();
    void accountsFromParameters();
};

// QTest calls this once, before the first test function, so the zone is set before any row
// compares a converted time.
void TestRecordReader::initTestCase()
{
    // Dates are compared in local time; pin the zone so the expected texts hold.
    qputenv("TZ", "Asia/Tokyo");
}

namespace {
// These ten slots are in the order mailAccounts() returns them; an entry is a display name
// followed by an address in angle brackets. The first and the tenth are filled and the eight
// between are empty. This lets the "account reached past empty ones" row check that the lookup
// walks over empty slots to the last one.
const QStringList kAccounts = {
    QStringLiteral("Work Account <taro@example.jp>"),
    QString(),
    QString(), // an empty account is skipped
    QString(),
    QString(),
    QString(),
    QString(),
    QString(),
    QString(),
    QStringLiteral("家のアカウント <hanako@example.jp>"),
};
} // namespace

// Each row holds a header block, the 1-based number of the Edit field to check and the text that
// field must get. fields() maps 1..8 onto Edit1..Edit8. Going by the groups below: 1 is the
// message id, 2 the date, 3 the account key, 4 and 5 the sender name and address, 6 and 7 the To
// name and address, and 8 the subject.
void TestRecordReader::fields_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("expected");

    // Rows for fields 6 and 7 append their To value to this prefix. Each such row supplies its own
    // CRLF to end the To line.
    const QByteArray to = "From: a@example.com\r\nTo: ";
    // Edit4: sender names.
    QTest::newRow("name in apostrophes")
        << QByteArray("From: 'Taro' <t@example.com>\r\n") << 4 << "Taro";
    // The decoded name loses its bracket pair, just as the row above loses its apostrophes.
    QTest::newRow("name in full-width brackets")
        << QByteArray("From: =?UTF-8?B?77ycVGFyb++8ng==?= <t@example.com>\r\n") << 4 << "Taro";
    // Stripping needs the mark at both ends. With one apostrophe only at the start, the name is
    // kept as written.
    QTest::newRow("apostrophe at one end only")
        << QByteArray("From: 'Taro <t@example.com>\r\n") << 4 << "'Taro";
    // A name made of a single apostrophe yields an empty field, not the apostrophe.
    QTest::newRow("one apostrophe alone") << QByteArray("From: ' <t@example.com>\r\n") << 4 << "";
    // The comma sits inside quotes, so it must not split the name into two recipients.
    QTest::newRow("quoted sender name")
        << QByteArray("From: \"Yamada, Taro\" <t@example.com>\r\n") << 4 << "Yamada, Taro";
    QTest::newRow("ISO-2022-JP sender name")
        << QByteArray("From: =?ISO-2022-JP?B?GyRCOzNFRBsoQg==?= <t@example.com>\r\n") << 4
        << "山田";
    // Characters beyond the basic JIS set must still decode under this label. The expected text
    // holds them.
    QTest::newRow("ISO-2022-JP sender name with Windows extensions")
        << QByteArray("From: \"=?ISO-2022-JP?B?GyRCLSElRiU5JUghQRsoQg==?=\" <t@example.com>\r\n")
        << 4 << "①テスト～";
    // The same decoding holds in the subject, after the plain "Re: " prefix.
    QTest::newRow("ISO-2022-JP subject with Windows extensions")
        << QByteArray("Subject: Re: =?ISO-2022-JP?B?GyRCLSElRiU5JUghQRsoQg==?=\r\n") << 8
        << "Re: ①テスト～";
    // The charset label is not taken at its word. Bytes that are Shift_JIS decode as such under an
    // ISO-2022-JP label.
    QTest::newRow("Shift_JIS bytes under an ISO-2022-JP label")
        << QByteArray("Subject: =?ISO-2022-JP?B?g2WDWINn?=\r\n") << 8 << "テスト";
    // With no display name before the address, the parenthesised comment after it supplies the
    // name. The blank between its two encoded words is dropped.
    QTest::newRow("sender name in a comment, padded words")
        << QByteArray("From: t@example.com (=?UTF-8?B?YWI=?= =?UTF-8?B?Y2Q=?=)\r\n") << 4 << "abcd";
    // Unencoded 8-bit bytes in a header are read as Shift_JIS.
    QTest::newRow("raw Shift_JIS sender name")
        << QByteArray("From: \x8E\x52\x93\x63 <t@example.com>\r\n") << 4 << "山田";
    // Field 5 keeps the address in the letter case it was written in.
    QTest::newRow("sender address")
        << QByteArray("From: Taro <Taro@Example.com>\r\n") << 5 << "Taro@Example.com";
    // Edit6 / Edit7: the To header.
    QTest::newRow("UTF-8 encoded To name") << to + "=?UTF-8?B?44GC44GE?= <aa@example.com>\r\n"
                                           << 6 << "あい";
    // Field 7 is the text inside the angle brackets, apart from the encoded name before it.
    QTest::newRow("UTF-8 encoded To address") << to + "=?UTF-8?B?44GC44GE?= <aa@example.com>\r\n"
                                              << 7 << "aa@example.com";
    QTest::newRow("ISO-2022-JP encoded To name")
        << to + "=?iso-2022-jp?B?GyRCJCIkJBsoQg==?= <aa@example.com>\r\n"
        << 6 << "あい";
    // Two encoded words with one blank between them join with no blank.
    QTest::newRow("To name split over two encoded words")
        << to + "=?UTF-8?B?44GC?= =?UTF-8?B?44GE?= <aa@example.com>\r\n"
        << 6 << "あい";
    QTest::newRow("Q-encoded To name") << to + "=?utf-8?Q?=E3=81=82=E3=81=84?= <aa@example.com>\r\n"
                                       << 6 << "あい";
    QTest::newRow("quoted To name") << to + "\"Hanako\" <aa@example.com>\r\n" << 6 << "Hanako";
    // Both the leading apostrophe and the trailing backslash are removed from this name.
    QTest::newRow("apostrophe-backslash To name") << to + "'Hanako\\ <aa@example.com>\r\n"
                                                  << 6 << "Hanako";
    QTest::newRow("plain To name") << to + "Hanako Sato <aa@example.com>\r\n" << 6 << "Hanako Sato";
    // A To value without angle brackets has no name part. Field 6 stays empty unless the address
    // belongs to an account, and field 7 takes the whole value (next row).
    QTest::newRow("bare To address: no name") << to + "nobody@example.com\r\n" << 6 << "";
    QTest::newRow("bare To address: whole value") << to + "nobody@example.com\r\n"
                                                  << 7 << "nobody@example.com";
    // Matching against kAccounts ignores letter case. This address differs in case from the first
    // account, yet field 6 becomes that account's name, the text before its "<".
    QTest::newRow("bare To address of an account") << to + "Taro@Example.JP\r\n"
                                                   << 6 << "Work Account";
    // The tenth account is found even though the eight slots before it are empty.
    QTest::newRow("account reached past empty ones") << to + "hanako@example.jp\r\n"
                                                     << 6 << "家のアカウント";
    // A name equal to its address is treated like a bare address and mapped to an account. With no
    // matching account (next row), the address stays as the name.
    QTest::newRow("address as name maps to account") << to + "taro@example.jp <taro@example.jp>\r\n"
                                                     << 6 << "Work Account";
    QTest::newRow("address as name, no account") << to + "x@example.org <x@example.org>\r\n"
                                                 << 6 << "x@example.org";
    // Only the first recipient of a list fills fields 6 and 7.
    QTest::newRow("two recipients: first name") << to + "a <a1@example.com>, b <b2@example.com>\r\n"
                                                << 6 << "a";
    QTest::newRow("two recipients: first address")
        << to + "a <a1@example.com>, b <b2@example.com>\r\n"
        << 7 << "a1@example.com";
    // When ">" comes before "<", no address is cut out and field 7 gets the whole value.
    QTest::newRow("> before <: whole value") << to + "x> y <z\r\n" << 7 << "x> y <z";
    // The header is folded between the name and the address. The fold is undone before the
    // brackets are looked for.
    QTest::newRow("folded To header") << to + "=?UTF-8?B?44GC44GE?=\r\n <aa@example.com>\r\n"
                                      << 7 << "aa@example.com";
    // Without a To header, field 7 is empty rather than missing.
    QTest::newRow("no To header") << QByteArray("From: a@example.com\r\n") << 7 << "";
    // Edit1, Edit3, Edit8.
    QTest::newRow("message id raw") << QByteArray("Message-ID:  <id@host>\r\n") << 1 << "<id@host>";
    QTest::newRow("account key raw")
        << QByteArray("X-Account-Key: account3\r\n") << 3 << "account3";
    // An encoded word followed by plain text keeps the blank that separates them.
    QTest::newRow("subject decoded")
        << QByteArray("Subject: =?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?= ok\r\n") << 8 << "テスト ok";
    // Raw 8-bit subjects are detected as UTF-8 here and as EUC-JP in the next row. Both rows must
    // give the same text.
    QTest::newRow("subject raw UTF-8")
        << QByteArray("Subject: \xE4\xBB\xB6\xE5\x90\x8D\r\n") << 8 << "件名";
    QTest::newRow("subject raw EUC-JP")
        << QByteArray("Subject: \xB7\xEF\xCC\xBE\r\n") << 8 << "件名";
    // Edit2.
    QTest::newRow("date in local time")
        << QByteArray("Date: Mon, 15 Jan 2024 03:34:56 +0000\r\n") << 2 << "2024/01/15 12:34:56";
    // At exactly midnight only the date is written. A +0900 offset is already the pinned local
    // zone, so the clock does not move. In the row above, 03:34:56 at +0000 moves nine hours
    // forward to 12:34:56.
    QTest::newRow("date at midnight")
        << QByteArray("Date: Mon, 15 Jan 2024 00:00:00 +0900\r\n") << 2 << "2024/01/15";
    // With no Date header, the date comes from the last ";"-separated piece of X-Apparently-To,
    // read by dateFromApparentlyTo.
    QTest::newRow("X-Apparently-To fallback")
        << QByteArray("X-Apparently-To: a@b.c via 1.2.3.4; Tue, 5 Mar 2024 07:08:09 +0900\r\n") << 2
        << "2024/03/05 07:08:09";
    // A Date value that cannot be parsed, with no X-Apparently-To to fall back on, leaves field 2
    // empty.
    QTest::newRow("unusable date, no fallback") << QByteArray("Date: someday\r\n") << 2 << "";
}

// The header gets the blank line that ends it and a one-line body. Loading must succeed before any
// field is read.
void TestRecordReader::fields()
{
    QFETCH(QByteArray, header);
    QFETCH(int, field);
    QFETCH(QString, expected);
    MimeMessage message;
    QVERIFY(message.loadFromData(header + "\r\nbody\r\n"));
    BibliographicRecord record;
    RecordReader::readHeaderFields(message, kAccounts, record);
    // The array puts Edit1..Edit8 in order, so index field - 1 picks the row's field. For example,
    // field 6 reads values[5], which is Edit6.
    const QString values[] = {record.Edit1, record.Edit2, record.Edit3, record.Edit4,
                              record.Edit5, record.Edit6, record.Edit7, record.Edit8};
    QCOMPARE(values[field - 1], expected);
}

// These rows test the decoding of encoded words on their own. encodedWords() places each text in
// several headers and part parameters at once.
void TestRecordReader::encodedWords_data()
{
    QTest::addColumn<QByteArray>("encoded");
    QTest::addColumn<QString>("expected");
    // Each word's base64 padding is decoded within that word. The blank between the two adjacent
    // words is dropped.
    QTest::newRow("padded words") << QByteArray("=?UTF-8?B?YWI=?= =?UTF-8?B?Y2Q=?=") << "abcd";
    // Adjacent words with no blank between them are still recognised as two words.
    QTest::newRow("padded words without a blank")
        << QByteArray("=?UTF-8?B?YWI=?==?UTF-8?B?Y2Q=?=") << "abcd";
    // A blank before plain text is kept, unlike a blank between two encoded words.
    QTest::newRow("double padding, text after")
        << QByteArray("=?UTF-8?B?YQ==?= =?UTF-8?B?YmM=?= x") << "abc x";
    // Text before the first word and after the last word stays with its blanks.
    QTest::newRow("text before a padded word")
        << QByteArray("Sato =?UTF-8?B?YWI=?= ok") << "Sato ab ok";
    // A folded line break (CRLF plus a blank) between two words counts as the blank that is
    // dropped.
    QTest::newRow("adjacent words over a folded line")
        << QByteArray("=?UTF-8?B?YWI=?=\r\n =?UTF-8?B?Y2Q=?=") << "abcd";
    // One multibyte character is split across two words. It decodes only if the bytes of adjacent
    // same-charset words are joined before the charset decoding.
    QTest::newRow("character split between B words")
        << QByteArray("=?UTF-8?B?44E=?= =?UTF-8?B?guOBhA==?=") << QStringLiteral("あい");
    // The same joining is done for Q words.
    QTest::newRow("character split between Q words")
        << QByteArray("=?UTF-8?Q?=E3=81?= =?UTF-8?Q?=82x?=") << QStringLiteral("あx");
    // A raw "?" inside the text, and an "=" just before the closing "?=", are kept as literal
    // characters.
    QTest::newRow("Q words with = and ?")
        << QByteArray("=?UTF-8?Q?a=3Db=3F?= =?UTF-8?Q?c?d=?=") << "a=b?c?d=";
    // In Q words, each underscore becomes a blank.
    QTest::newRow("Q word with underscores") << QByteArray("=?utf-8?q?a_b_c?=") << "a b c";
    // Each word is decoded with its own charset, and the results are then joined without blanks.
    QTest::newRow("mixed charsets")
        << QByteArray("=?UTF-8?Q?a=3Db?= =?ISO-8859-1?Q?=F6?= =?ISO-2022-JP?B?GyRCJCIbKEI=?=")
        << QStringLiteral("a=böあ");
    QTest::newRow("ISO-8859-15 Q word")
        << QByteArray("=?iso-8859-15?Q?shironeko_=A4?=") << QStringLiteral("shironeko €");
    QTest::newRow("Shift_JIS B word")
        << QByteArray("=?Shift_JIS?B?g2WDWINn?=") << QStringLiteral("テスト");
    QTest::newRow("EUC-JP B word") << QByteArray("=?EUC-JP?B?pKKkpA==?=") << QStringLiteral("あい");
    QTest::newRow("Korean B word")
        << QByteArray("=?ks_c_5601-1987?B?x9GxuQ==?=") << QStringLiteral("한국");
    QTest::newRow("GB2312 B word") << QByteArray("=?gb2312?B?1tDOxA==?=") << QStringLiteral("中文");
    QTest::newRow("KOI8-R B word")
        << QByteArray("=?koi8-r?B?8NLJ18XU?=") << QStringLiteral("Привет");
    // A language suffix after "*" in the charset name is ignored.
    QTest::newRow("language suffix") << QByteArray("=?UTF-8*ja?B?44GC?=") << QStringLiteral("あ");
    // Blanks inside a Q word's text are kept. The blank inside the B word's base64 text is
    // skipped.
    QTest::newRow("blanks inside words")
        << QByteArray("=?ISO-8859-1?Q?caf=E9 au lait?= =?UTF-8?B?44GC 44GE?=")
        << QStringLiteral("café au laitあい");
    // A word whose encoding letter is neither B nor Q is left exactly as written, together with
    // the text after it.
    QTest::newRow("unknown encoding stays")
        << QByteArray("=?UTF-8?X?abc?= d") << "=?UTF-8?X?abc?= d";
}

void TestRecordReader::encodedWords()
{
    // The same text as subject, sender name, recipient name, attachment
    // file name (disposition and type parameter) and part description.
    QFETCH(QByteArray, encoded);
    QFETCH(QString, expected);
    // Both file-name places quote the encoded text, and decoding must still happen inside the
    // quotes. Each part's body is a single "x".
    const QByteArray message = "From: " + encoded +
                               " <t@example.com>\r\n"
                               "To: " +
                               encoded +
                               " <r@example.com>\r\n"
                               "Subject: " +
                               encoded +
                               "\r\n"
                               "Content-Type: multipart/mixed; boundary=b\r\n\r\n"
                               "--b\r\nContent-Type: application/octet-stream\r\n"
                               "Content-Disposition: attachment; filename=\"" +
                               encoded +
                               "\"\r\n\r\nx\r\n"
                               "--b\r\nContent-Type: application/octet-stream; name=\"" +
                               encoded +
                               "\"\r\n"
                               "Content-Description: " +
                               encoded + "\r\n\r\nx\r\n--b--\r\n";
    MimeMessage mime;
    QVERIFY(mime.loadFromData(message));
    BibliographicRecord record;
    RecordReader::readHeaderFields(mime, kAccounts, record);
    QCOMPARE(record.Edit8, expected);
    QCOMPARE(record.Edit4, expected);
    QCOMPARE(record.Edit6, expected);
    // The multipart body has exactly two parts. Part 0 carries the name in its Content-Disposition
    // filename, and part 1 in its Content-Type name and its description.
    QCOMPARE(mime.partCount(), 2);
    QCOMPARE(mime.partFileName(0), expected);
    QCOMPARE(mime.partFileName(1), expected);
    QCOMPARE(mime.partDescription(1), expected);
}

// Full month names, abbreviations (including "Sept") and any letter case map to a two-digit
// number. An unknown or empty name gives the single character "0", not "00".
void TestRecordReader::monthNumber_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("number");
    QTest::newRow("Jan") << "Jan"
                         << "01";
    QTest::newRow("february lower") << "february"
                                    << "02";
    QTest::newRow("Mar") << "Mar"
                         << "03";
    QTest::newRow("Apr") << "APR"
                         << "04";
    QTest::newRow("May") << "May"
                         << "05";
    QTest::newRow("Jun") << "Jun"
                         << "06";
    QTest::newRow("Jul") << "Jul"
                         << "07";
    QTest::newRow("Aug") << "Aug"
                         << "08";
    QTest::newRow("Sept") << "Sept"
                          << "09";
    QTest::newRow("Oct") << "Oct"
                         << "10";
    QTest::newRow("Nov") << "Nov"
                         << "11";
    QTest::newRow("Dec") << "December"
                         << "12";
    QTest::newRow("unknown") << "Foo"
                             << "0";
    QTest::newRow("empty") << ""
                           << "0";
}

void TestRecordReader::monthNumber()
{
    QFETCH(QString, name);
    QFETCH(QString, number);
    QCOMPARE(RecordReader::MonthNumber(name), number);
}

// Only the text after the last ";" is read. It is split on single blanks into weekday, day, month,
// year and time. The day is padded to two digits, and the zone is not applied.
void TestRecordReader::apparentlyTo_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no zone shift") << "x@y.z; Mon, 15 Jan 2024 12:34:56 +0000"
                                   << "2024/01/15 12:34:56";
    QTest::newRow("last piece of several") << "a; b; Tue, 5 Mar 2024 07:08:09 +0900"
                                           << "2024/03/05 07:08:09";
    QTest::newRow("midnight gives date only") << "x; Tue, 5 Mar 2024 00:00:00 +0900"
                                              << "2024/03/05";
    // An unknown month makes the whole result empty, not a date with month "0".
    QTest::newRow("unknown month") << "x; Tue, 5 Foo 2024 07:08:09 +0900"
                                   << "";
    // Fewer than five items after the last ";" gives an empty result.
    QTest::newRow("fewer than five items") << "x; 5 Mar 2024"
                                           << "";
    QTest::newRow("one item") << "garbage"
                              << "";
    // A doubled blank produces an empty item, which pushes day, month, year and time out of place.
    // Nothing is returned.
    QTest::newRow("double blank shifts items") << "x; Tue,  5 Mar 2024 07:08:09"
                                               << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestRecordReader::apparentlyTo()
{
    QFETCH(QString, value);
    QFETCH(QString, expected);
    QCOMPARE(RecordReader::dateFromApparentlyTo(value), expected);
}

// formatDate writes a zero-padded date and time with "/" and ":" separators. It drops the time at
// exactly 00:00:00, and it returns an empty string for a default, invalid QDateTime.
void TestRecordReader::dateFormat()
{
    QCOMPARE(RecordReader::formatDate(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5))),
             QStringLiteral("2024/01/02 03:04:05"));
    QCOMPARE(RecordReader::formatDate(QDateTime(QDate(2024, 1, 2), QTime(0, 0))),
             QStringLiteral("2024/01/02"));
    QCOMPARE(RecordReader::formatDate(QDateTime()), QString());
}

// Setting only MailAccount2 fills index 1 of the ten slots returned, so key MailAccountN maps to
// index N - 1.
void TestRecordReader::accountsFromParameters()
{
    ParameterTable table;
    table.setValue(QStringLiteral("MailAccount2"), QStringLiteral("B <b@example.com>"));
    const QStringList accounts = RecordReader::mailAccounts(table);
    QCOMPARE(accounts.size(), 10);
    QCOMPARE(accounts[0], QString()); // "Dummy Data" never matches
    QCOMPARE(accounts[1], QStringLiteral("B <b@example.com>"));
    // With an empty name, the address is matched without regard to letter case. The result is the
    // account's text before "<".
    QCOMPARE(RecordReader::mapAccountName(QString(), QStringLiteral("B@EXAMPLE.com"), accounts),
             QStringLiteral("B"));
}

QTEST_GUILESS_MAIN(TestRecordReader)
#include "tst_recordreader.moc"
