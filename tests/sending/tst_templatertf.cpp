/*
 * Checks the template rich-text converter from both sides. A document built here is written with
 * TemplateRtf::write and read back with TemplateRtf::read, and a file saved by another word
 * processor is loaded as text with its formatting. A table-driven pair feeds short hand-written
 * RTF strings through read and compares only the plain text. The last case checks that input which
 * is not RTF returns false and leaves the target document as it was.
 */
#include "sending/TemplateRtf.h"

#include <QFile>
#include <QGuiApplication>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// QTextCursor reports the format of the character before its position, so the cursor is placed one
// past @p position to read the character at it; for example, position 0 reads the first character.
// The const_cast only satisfies QTextCursor's constructor, because this cursor just moves and
// reads.
QTextCharFormat formatAt(const QTextDocument& doc, int position)
{
    QTextCursor c(const_cast<QTextDocument*>(&doc));
    c.setPosition(position + 1);
    return c.charFormat();
}

// Gives an empty string when the format names no family, so a comparison fails plainly instead of
// indexing an empty list.
QString family(const QTextCharFormat& f)
{
    const QStringList families = f.fontFamilies().toStringList();
    return families.isEmpty() ? QString() : families.first();
}

} // namespace

/** The template file's rich text: our own files round trip, others' load as text. */
class TemplateRtfTest : public QObject
{
    Q_OBJECT

private slots:
    void roundTripKeepsTextAndFonts()
    {
        QTextDocument doc;
        doc.setDefaultFont(QFont(QStringLiteral("Meiryo UI"), 9));
        QTextCursor c(&doc);
        QTextCharFormat plain;
        // Tab, braces, backslash, a surrogate-pair kanji and an emoji outside the BMP exercise
        // both escaping and Unicode encoding.
        c.insertText(QStringLiteral("[$ToName] 様\tようこそ {括弧} \\ 𠮟 😀"), plain);
        c.insertBlock();
        QTextCharFormat big;
        big.setFontFamilies({QStringLiteral("Noto Sans CJK JP")});
        big.setFontPointSize(14);
        big.setFontWeight(QFont::Bold);
        big.setFontItalic(true);
        big.setFontUnderline(true);
        big.setForeground(QColor(200, 10, 20));
        c.insertText(QStringLiteral("大きな文字"), big);
        c.insertText(QStringLiteral(" and plain"), plain);
        c.insertBlock();
        // Two breaks in a row leave an empty paragraph, which must survive as its own block.
        c.insertBlock();
        // U+2028 is a line break inside a block, not a new paragraph.
        c.insertText(QStringLiteral("last line") + QChar(0x2028) + QStringLiteral("soft break"));

        const QByteArray rtf = TemplateRtf::write(doc);
        // Every byte must be below 0x80, so all non-ASCII text has to be written as escapes.
        for (char ch : rtf)
            QVERIFY2(static_cast<unsigned char>(ch) < 0x80, "the file is plain ASCII");

        QTextDocument back;
        back.setDefaultFont(doc.defaultFont());
        QVERIFY(TemplateRtf::read(rtf, &back));
        QCOMPARE(back.toPlainText(), doc.toPlainText());
        // Plain text and block count together catch lost characters as well as merged or split
        // paragraphs.
        QCOMPARE(back.blockCount(), doc.blockCount());

        // Positions in the source and the read document line up only because the plain texts were
        // just shown equal.
        const int at = doc.toPlainText().indexOf(QStringLiteral("大きな"));
        const QTextCharFormat f = formatAt(back, at);
        QCOMPARE(family(f), QStringLiteral("Noto Sans CJK JP"));
        QCOMPARE(f.fontPointSize(), 14.0);
        // Compared with >= so that mapping bold to any heavier weight still passes.
        QVERIFY(f.fontWeight() >= QFont::Bold);
        QVERIFY(f.fontItalic());
        QVERIFY(f.fontUnderline());
        QCOMPARE(f.foreground().color(), QColor(200, 10, 20));

        const QTextCharFormat p = formatAt(back, 0);
        QCOMPARE(family(p), QStringLiteral("Meiryo UI"));
        QCOMPARE(p.fontPointSize(), 9.0);
        QVERIFY(p.fontWeight() < QFont::Bold);
    }

    void wordProcessorFileLoadsAsText()
    {
        // POMKARI_TEST_DATA is the fixture folder given at build time.
        QFile file(QStringLiteral(POMKARI_TEST_DATA "/sending/wordpad-japanese.rtf"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QTextDocument doc;
        QVERIFY(TemplateRtf::read(file.readAll(), &doc));
        QCOMPARE(doc.toPlainText(),
                 QStringLiteral("[$ToName] 様\nお世話になっております。\nhttps://example.jp/\n"
                                "Tab\tend € euro\n"));
        const int at = doc.toPlainText().indexOf(QStringLiteral("お世話"));
        const QTextCharFormat f = formatAt(doc, at);
        // The full-width family name must be decoded from the file's code page, not kept as raw
        // bytes.
        QCOMPARE(family(f), QStringLiteral("ＭＳ ゴシック"));
        QCOMPARE(f.fontPointSize(), 11.0);
        QVERIFY(f.fontWeight() >= QFont::Bold);
        QCOMPARE(f.foreground().color(), QColor(255, 0, 0));
    }

    void readsText_data()
    {
        QTest::addColumn<QByteArray>("rtf");
        QTest::addColumn<QString>("text");
        QTest::newRow("unknown starred destination skipped")
            << QByteArray("{\\rtf1 a{\\*\\unknown skipped {nested}}b}") << "ab";
        QTest::newRow("Unicode with two fallback bytes")
            << QByteArray("{\\rtf1\\ansicpg932\\uc2 \\u26085\\'93\\'fa x}") << "日 x";
        QTest::newRow("negative Unicode number")
            << QByteArray("{\\rtf1 \\u-3\\'3f}") << QString(QChar(0xFFFD));
        QTest::newRow("escaped braces and backslash")
            << QByteArray("{\\rtf1 \\{a\\}\\\\}") << "{a}\\";
        QTest::newRow("raw line ends are not text")
            << QByteArray("{\\rtf1 one\r\ntwo\\par three}") << "onetwo\nthree";
        QTest::newRow("control symbols")
            << QByteArray("{\\rtf1 a\\~b\\-c\\_d}")
            << QStringLiteral("a bc\u2011d"); // the plain text shows a no-break space as a blank
        QTest::newRow("Windows-1252 by default")
            << QByteArray("{\\rtf1\\ansi caf\\'e9}") << QStringLiteral("café");
        QTest::newRow("deep nesting is bounded")
            << (QByteArray("{\\rtf1 ") + QByteArray(3000, '{') + "x" + QByteArray(3000, '}') + "}")
            << "";
    }

    void readsText()
    {
        QFETCH(QByteArray, rtf);
        QFETCH(QString, text);
        QTextDocument doc;
        QVERIFY(TemplateRtf::read(rtf, &doc));
        QCOMPARE(doc.toPlainText(), text);
    }

    void notRtfLeavesTheDocument()
    {
        QTextDocument doc;
        doc.setPlainText(QStringLiteral("keep me"));
        // Returns false and keeps the old text; a byte order mark and a space before the header
        // still count as RTF.
        QVERIFY(!TemplateRtf::read("plain text, not rtf", &doc));
        QCOMPARE(doc.toPlainText(), QStringLiteral("keep me"));
        QVERIFY(TemplateRtf::isRtf("\xEF\xBB\xBF {\\rtf1 x}"));
    }
};

// QTEST_MAIN creates a GUI application because QtGui is included, so fonts are available to the
// documents.
QTEST_MAIN(TemplateRtfTest)
#include "tst_templatertf.moc"
