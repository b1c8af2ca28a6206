/*
 * Table-driven checks of PersonaliseBody, which fills recipient and sender placeholders into a
 * template and can remove one honorific, and of NormalizeMailText, which maps characters to the
 * forms used in mail text. From the rows, the honorific search looks at the placeholder plus the
 * eleven characters after it, or at the first twenty characters when no exact-case placeholder
 * exists. When a name with an honorific meets an honorific in that window, the first occurrence of
 * that honorific in the whole template is removed. A blank template must give no value.
 */
#include "sending/MECSUtils.h"
#include "sending/Personalisation.h"

#include <QTest>

/** Personalising the template and the mail-text character table. */
class PersonalisationTest : public QObject
{
    Q_OBJECT

private slots:
    void personalise_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("expected");

        const QString greeting = QStringLiteral("[$ToName] 様\r\nいつもお世話になっております。");
        // 田中先生 carries its own honorific, so the 様 after the placeholder goes and the blank before
        // it stays.
        QTest::newRow("name with its own honorific: the template's goes")
            << greeting << "田中先生"
            << "t@example.jp"
            << "田中先生 \r\nいつもお世話になっております。";
        QTest::newRow("plain name keeps the template's honorific")
            << greeting << "田中"
            << "t@example.jp"
            << "田中 様\r\nいつもお世話になっております。";
        // The address takes the place of an empty name, and the template's 様 is kept.
        QTest::newRow("empty name: the address is put in")
            << greeting << ""
            << "t@example.jp"
            << "t@example.jp 様\r\nいつもお世話になっております。";
        // The window around the placeholder holds 様, but the 様 that goes is the earlier one after
        // 山田.
        QTest::newRow("the first occurrence in the whole template is removed")
            << "山田様からのご紹介です。\r\n[$ToName] 様"
            << "田中さん"
            << "t@example.jp"
            << "山田からのご紹介です。\r\n田中さん 様";
        // No placeholder: the first twenty characters hold さん, and only its first occurrence is
        // removed, so さんざん stays.
        QTest::newRow("no placeholder: the first twenty characters are the window")
            << "鈴木さん、こんにちは。さんざんな一日でした。"
            << "鈴木さん"
            << "s@example.jp"
            << "鈴木、こんにちは。さんざんな一日でした。";
        // The window ends at 田 (へ, CR, LF and eight more characters make eleven), so the 様 after
        // it lies outside and stays.
        QTest::newRow("no honorific near the placeholder: nothing removed")
            << "[$ToName]へ\r\nご連絡です。山田様より。"
            << "田中様"
            << "t@example.jp"
            << "田中様へ\r\nご連絡です。山田様より。";
        // Replacing the placeholder ignores letter case, but the window needs the exact case, so
        // the first twenty characters are searched and hold no honorific.
        QTest::newRow("lower-case placeholder is replaced but opens no window")
            << "お知らせです。本日は晴天なり。よろしく。\r\n[$toname] 様"
            << "田中様"
            << "t@example.jp"
            << "お知らせです。本日は晴天なり。よろしく。\r\n田中様 様";
        // A blank plus ten letters fill the eleven characters, so 様 is the twelfth and stays.
        QTest::newRow("window is the placeholder and eleven characters") << "[$ToName] abcdefghij様"
                                                                         << "田中様"
                                                                         << "t@example.jp"
                                                                         << "田中様 abcdefghij様";
        QTest::newRow("an honorific at the window's last character is removed")
            << "[$ToName] abcdefghi様"
            << "田中様"
            << "t@example.jp"
            << "田中様 abcdefghi";
        // さん comes first in the text, but 様 is the one removed, so the order of the honorific list
        // decides, not the position in the text.
        QTest::newRow("the list's order picks the honorific") << "[$ToName] さん 様"
                                                              << "田中くん"
                                                              << "t@example.jp"
                                                              << "田中くん さん ";
        QTest::newRow("sender placeholders, any letter case") << "[$FRMNAME] <[$frmaddress]>"
                                                              << ""
                                                              << "t@example.jp"
                                                              << "差出 太郎 <from@example.jp>";
        QTest::newRow("every placeholder is replaced") << "[$ToName][$ToName]"
                                                       << "A"
                                                       << "a@example.jp"
                                                       << "AA";
    }

    void personalise()
    {
        QFETCH(QString, body);
        QFETCH(QString, name);
        QFETCH(QString, address);
        QFETCH(QString, expected);
        // Sender name and address are fixed here; the sender-placeholder row expects exactly
        // these.
        const auto result = PersonaliseBody(body, name, address, QStringLiteral("差出 太郎"),
                                            QStringLiteral("from@example.jp"));
        QVERIFY(result.has_value());
        QCOMPARE(*result, expected);
    }

    void blankTemplateIsRefused_data()
    {
        QTest::addColumn<QString>("body");
        QTest::newRow("empty") << "";
        QTest::newRow("blanks and line breaks") << " \r\n\t ";
    }

    void blankTemplateIsRefused()
    {
        QFETCH(QString, body);
        // A template that is empty or only blanks and line breaks gives an empty optional, not an
        // empty string.
        QVERIFY(!PersonaliseBody(body, "田中", "t@example.jp", "s", "s@example.jp").has_value());
    }

    void normalize_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("em dash") << QString(QChar(0x2014)) << QString(QChar(0x2015));
        QTest::newRow("overline") << QString(QChar(0x203E)) << QString(QChar(0xFFE3));
        QTest::newRow("parallel") << QString(QChar(0x2225)) << QString(QChar(0x2016));
        QTest::newRow("full-width hyphen") << QString(QChar(0xFF0D)) << QString(QChar(0x2212));
        QTest::newRow("subject with a full-width tilde")
            << QStringLiteral("10時～12時") << QStringLiteral("10時〜12時");
        QTest::newRow("cent, pound, not") << QStringLiteral("￠￡￢") << QStringLiteral("¢£¬");
        QTest::newRow("ideograph variants") << QStringLiteral("剝塡頰") << QStringLiteral("剥填頬");
        // A character stored as a surrogate pair turns into a single UTF-16 unit, which shortens
        // the string by one.
        QTest::newRow("surrogate pair to one unit")
            << QStringLiteral("𠮟る") << QStringLiteral("叱る");
        QTest::newRow("other supplementary characters stay")
            << QStringLiteral("a😀b") << QStringLiteral("a😀b");
        // A high surrogate followed by x, and a low one without a partner, are left as they are.
        QTest::newRow("unpaired surrogates stay") << (QString(QChar(0xD842)) + "x" + QChar(0xDF9F))
                                                  << (QString(QChar(0xD842)) + "x" + QChar(0xDF9F));
        // The lone high surrogate stays, while the valid pair right after it is still recognised
        // and mapped.
        QTest::newRow("lone high surrogate before a pair")
            << (QString(QChar(0xD842)) + QStringLiteral("𠮟"))
            << (QString(QChar(0xD842)) + QStringLiteral("叱"));
        QTest::newRow("plain text unchanged")
            << QStringLiteral("abc 日本語") << QStringLiteral("abc 日本語");
    }

    void normalize()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(NormalizeMailText(in), out);
    }
};

QTEST_GUILESS_MAIN(PersonalisationTest)
#include "tst_personalisation.moc"
