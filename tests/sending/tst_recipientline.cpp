/*
 * Table-driven checks of ParseRecipientLine, which splits one recipient-list line into address,
 * display name and charset. From the rows: ">J" selects ISO-2022-JP, and ">U" in either case
 * selects UTF-8 and wins over ">J". ASCII or right double quotation marks group a name, and a
 * doubled quote stands for one quote. Blanks, tabs and commas split the line outside quotes; ASCII
 * and full-width brackets and separators are stripped. A failing row shows as a wrong value in
 * address, name or charset.
 */
#include "sending/RecipientLine.h"

#include <QTest>

/** The grammar of one recipient-list entry. */
class RecipientLineTest : public QObject
{
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("charset");

        QTest::newRow("quoted name, option after the bracket")
            << "\"山田 太郎\" <taro@example.jp>>J"
            << "taro@example.jp"
            << "山田 太郎"
            << "ISO-2022-JP";
        // With a blank before it, ">J" still sets the charset, but the address comes out empty and
        // the bracketed address joins the name.
        QTest::newRow("blank before the option: the option is the address")
            << "\"山田 太郎\" <taro@example.jp> >J"
            << ""
            << "山田 太郎<taro@example.jp>"
            << "ISO-2022-JP";
        // Unquoted words of a name are joined with no blank between them.
        QTest::newRow("unquoted two-word name loses its blank") << "山田 太郎 <taro@example.jp>"
                                                                << "taro@example.jp"
                                                                << "山田太郎"
                                                                << "";
        QTest::newRow("bare address") << "taro@example.jp"
                                      << "taro@example.jp"
                                      << ""
                                      << "";
        QTest::newRow("apostrophes removed from the name") << "O'Brien 'Pat' <pat@example.com>"
                                                           << "pat@example.com"
                                                           << "OBrienPat"
                                                           << "";
        // Full-width angle brackets mark the address just as ASCII ones do.
        QTest::newRow("full-width brackets") << "山田様 ＜taro@example.jp＞"
                                             << "taro@example.jp"
                                             << "山田様"
                                             << "";
        QTest::newRow("empty line") << ""
                                    << ""
                                    << ""
                                    << "";
        // Blanks alone give three empty fields, the same as an empty line.
        QTest::newRow("blanks only") << "  \t "
                                     << ""
                                     << ""
                                     << "";
        QTest::newRow("UTF-8 option, lower case") << "<a@example.com>>u"
                                                  << "a@example.com"
                                                  << ""
                                                  << "UTF-8";
        // Only the option that counts is taken out; the other one's letter stays.
        QTest::newRow("UTF-8 wins over ISO-2022-JP") << "<a@example.com>>J>U"
                                                     << "a@example.comJ"
                                                     << ""
                                                     << "UTF-8";
        // Every ">U" option is removed, whatever its letter case.
        QTest::newRow("every >U is removed") << "a@example.com>U>u"
                                             << "a@example.com"
                                             << ""
                                             << "UTF-8";
        QTest::newRow("right double quotation marks quote") << "”山田 太郎” <taro@example.jp>"
                                                            << "taro@example.jp"
                                                            << "山田 太郎"
                                                            << "";
        // A comma inside quotes is part of the name, not a split.
        QTest::newRow("comma inside quotes is kept") << "\"Yamada, Taro\" <taro@example.jp>"
                                                     << "taro@example.jp"
                                                     << "Yamada, Taro"
                                                     << "";
        // Each doubled quote inside a quoted name becomes a single quote.
        QTest::newRow("doubled quote inside quotes") << "\"say \"\"hi\"\"\" <a@example.com>"
                                                     << "a@example.com"
                                                     << "say \"hi\""
                                                     << "";
        QTest::newRow("comma splits outside quotes") << "Taro,<taro@example.jp>"
                                                     << "taro@example.jp"
                                                     << "Taro"
                                                     << "";
        // The trailing comma leaves an empty last piece, which becomes the address, while the
        // bracketed address moves into the name.
        QTest::newRow("trailing comma leaves an empty address") << "Taro <taro@example.jp>,"
                                                                << ""
                                                                << "Taro<taro@example.jp>"
                                                                << "";
        // U+3000 does not split and is kept in the name, unlike the ASCII blank of the unquoted
        // two-word row.
        QTest::newRow("ideographic space does not split") << "山田\u3000太郎 <taro@example.jp>"
                                                          << "taro@example.jp"
                                                          << "山田\u3000太郎"
                                                          << "";
        // Every ASCII bracket, semicolon, colon, backslash and slash is stripped, leaving the
        // letters joined.
        QTest::newRow("every bracket and separator goes") << "<(a[b];c:d\\e/f)>"
                                                          << "abcdef"
                                                          << ""
                                                          << "";
        // Their full-width forms, the yen sign included, are stripped the same way.
        QTest::newRow("full-width separators go") << "（［a；b：c￥d／e］）"
                                                  << "abcde"
                                                  << ""
                                                  << "";
        // An unterminated quote takes the rest of the line as the address: the brackets are
        // stripped, the blanks are kept, and the name is empty.
        QTest::newRow("unterminated quote takes the rest") << "\"山田 太郎 <taro@example.jp>"
                                                           << "山田 太郎 taro@example.jp"
                                                           << ""
                                                           << "";
        // A tab splits the name from the address just as a blank does, and the option is still
        // read.
        QTest::newRow("tab separates") << "Taro\t<taro@example.jp>>J"
                                       << "taro@example.jp"
                                       << "Taro"
                                       << "ISO-2022-JP";
    }

    void parse()
    {
        QFETCH(QString, line);
        QFETCH(QString, address);
        QFETCH(QString, name);
        QFETCH(QString, charset);
        const RecipientLine r = ParseRecipientLine(line);
        QCOMPARE(r.address, address);
        QCOMPARE(r.displayName, name);
        QCOMPARE(r.charset, charset);
    }
};

QTEST_GUILESS_MAIN(RecipientLineTest)
#include "tst_recipientline.moc"
