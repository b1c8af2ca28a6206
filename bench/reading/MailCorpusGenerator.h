#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringEncoder>
#include <QStringList>

#include <random>

/**
 * @short Generated Internet messages of realistic mix, for the reading benchmarks.
 *
 * About 55 % Japanese (ISO-2022-JP, UTF-8 or Shift_JIS, with encoded-word
 * headers) and 45 % English; 45 % plain single-part, 15 % HTML single-part,
 * 20 % multipart/alternative, 20 % multipart/mixed with one to three
 * attachments (mostly tens of kilobytes, now and then a few hundred; some
 * with Japanese file names). The same seed gives the same messages.
 *
 * With signatures on, every body ends in a signature naming a person (one
 * of 900 names in each language) and an order number: the rare words of a
 * real archive, which the sentences of the bodies, drawn from a few dozen
 * words, lack. They are drawn from a random sequence of their own, so the
 * messages are otherwise the very same as without them.
 */
class MailCorpusGenerator
{
public:
    explicit MailCorpusGenerator(unsigned seed = 20261212) : m_random(seed), m_signing(seed + 1) {}

    /** Ends every body in a signature with a name and an order number. */
    void setSignatures(bool on) { m_signatures = on; }

    /** The whole message file of message number @p index. */
    QByteArray next(int index)
    {
        m_japanese = uniform(0, 99) < 55;
        if (m_japanese) {
            const int pick = uniform(0, 9);
            m_charset = pick < 5 ? "ISO-2022-JP" : pick < 8 ? "UTF-8" : "Shift_JIS";
        } else {
            m_charset = "us-ascii";
        }
        const QDateTime date =
            QDateTime(QDate(2016, 1, 1), QTime(0, 0), Qt::UTC).addSecs(uniform(0, 300'000'000));
        const int from = uniform(0, people().size() - 1);
        int to = uniform(0, people().size() - 1);

        QByteArray m;
        m += "Return-Path: <" + address(from) + ">\r\n";
        m += "Received: from mx" + QByteArray::number(uniform(1, 9)) +
             ".example.net (mx.example.net [192.0.2." + QByteArray::number(uniform(1, 254)) +
             "])\r\n\tby mail.example.jp with ESMTPS id " + randomToken(12) + ";\r\n\t" +
             date.toString(Qt::RFC2822Date).toLatin1() + "\r\n";
        m += "Message-ID: <" + randomToken(16) + "." + QByteArray::number(index) +
             "@mail.example.jp>\r\n";
        m += "Date: " + date.toString(Qt::RFC2822Date).toLatin1() + "\r\n";
        m += "From: " + mailbox(from) + "\r\n";
        m += "To: " + mailbox(to) + "\r\n";
        m += "Subject: " + headerText(sentence(2, 7) + QStringLiteral(" #%1").arg(index)) + "\r\n";
        m += "X-Account-Key: account" + QByteArray::number(uniform(1, 4)) + "\r\n";
        m += "MIME-Version: 1.0\r\n";

        const int shape = uniform(0, 99);
        if (shape < 45) {
            m += textPart("plain", bodyText());
        } else if (shape < 60) {
            m += textPart("html", html(bodyText()));
        } else if (shape < 80) {
            const QByteArray boundary = "alt_" + randomToken(20);
            const QString text = bodyText();
            m += "Content-Type: multipart/alternative; boundary=\"" + boundary + "\"\r\n\r\n";
            m += "--" + boundary + "\r\n" + textPart("plain", text);
            m += "--" + boundary + "\r\n" + textPart("html", html(text));
            m += "--" + boundary + "--\r\n";
        } else {
            const QByteArray boundary = "mix_" + randomToken(20);
            m += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
            m += "--" + boundary + "\r\n" + textPart("plain", bodyText());
            for (int i = 0, n = uniform(1, 3); i < n; ++i)
                m += "--" + boundary + "\r\n" + attachment(i);
            m += "--" + boundary + "--\r\n";
        }
        return m;
    }

private:
    int uniform(int low, int high)
    {
        return std::uniform_int_distribution<int>(low, high)(m_random);
    }

    static const QStringList& people()
    {
        static const QStringList list = {
            QStringLiteral("山田 太郎"),  QStringLiteral("佐藤 花子"),
            QStringLiteral("鈴木 一郎"),  QStringLiteral("高橋 健"),
            QStringLiteral("田中 美咲"),  QStringLiteral("John Smith"),
            QStringLiteral("Mary Jones"), QStringLiteral("Support Desk"),
            QStringLiteral("渡辺 直子"),  QStringLiteral("Chris O'Neil")};
        return list;
    }
    QByteArray address(int person)
    {
        return "user" + QByteArray::number(person) + "@example" + QByteArray::number(person % 3) +
               ".jp";
    }
    QByteArray mailbox(int person)
    {
        return headerText(people().at(person)) + " <" + address(person) + ">";
    }

    QByteArray randomToken(int length)
    {
        static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        QByteArray t;
        for (int i = 0; i < length; ++i)
            t += alphabet[uniform(0, 35)];
        return t;
    }

    QString sentence(int minWords, int maxWords)
    {
        static const QStringList ja = {QStringLiteral("会議"),
                                       QStringLiteral("資料"),
                                       QStringLiteral("見積書"),
                                       QStringLiteral("請求"),
                                       QStringLiteral("報告"),
                                       QStringLiteral("確認"),
                                       QStringLiteral("お願い"),
                                       QStringLiteral("予定"),
                                       QStringLiteral("案件"),
                                       QStringLiteral("打ち合わせ"),
                                       QStringLiteral("よろしくお願いいたします"),
                                       QStringLiteral("お世話になっております"),
                                       QStringLiteral("本日"),
                                       QStringLiteral("来週"),
                                       QStringLiteral("納品"),
                                       QStringLiteral("契約書"),
                                       QStringLiteral("ご検討"),
                                       QStringLiteral("担当者"),
                                       QStringLiteral("①"),
                                       QStringLiteral("～"),
                                       QStringLiteral("株式会社"),
                                       QStringLiteral("につきまして")};
        static const QStringList en = {"meeting",  "invoice",  "report",   "schedule", "project",
                                       "please",   "review",   "attached", "deadline", "update",
                                       "budget",   "release",  "customer", "thanks",   "tomorrow",
                                       "contract", "delivery", "question", "the",      "and",
                                       "for",      "with"};
        const QStringList& words = m_japanese ? ja : en;
        QString s;
        for (int i = 0, n = uniform(minWords, maxWords); i < n; ++i) {
            if (i && !m_japanese)
                s += QLatin1Char(' ');
            s += words.at(uniform(0, words.size() - 1));
        }
        return s;
    }

    QString signature()
    {
        static const QStringList familyJa = {
            "佐々木", "長谷川", "小野寺", "五十嵐", "久保田", "大須賀", "宇佐美", "柳沢",
            "菅原",   "藤堂",   "城島",   "早乙女", "東海林", "西園寺", "千葉",   "市川",
            "桑原",   "三浦",   "野々村", "河合",   "加賀美", "秋葉",   "若林",   "唐沢",
            "熊谷",   "鶴田",   "葛西",   "楠本",   "樋口",   "蓮見"};
        static const QStringList givenJa = {
            "綾香", "拓海", "美月", "颯太", "結衣",   "悠真", "凛",   "大和", "陽菜", "湊",
            "彩花", "蒼",   "芽衣", "樹",   "琴音",   "陸",   "紗希", "航",   "千尋", "蓮",
            "沙織", "智也", "瑞穂", "圭吾", "菜々子", "周平", "朋美", "亮介", "詩織", "昴"};
        static const QStringList familyEn = {
            "Abbott",       "Barrow",   "Calloway",  "Dunmore",   "Ellery",   "Fairbanks",
            "Garrick",      "Holloway", "Ingram",    "Jarvis",    "Kendrick", "Lockhart",
            "Merriweather", "Norcross", "Oakes",     "Pemberton", "Quimby",   "Radcliffe",
            "Sallow",       "Thorne",   "Upton",     "Vance",     "Whitlock", "Yardley",
            "Zeller",       "Ashby",    "Blakemore", "Crenshaw",  "Delancey", "Everly"};
        static const QStringList givenEn = {
            "Adele",  "Bram",     "Cosima", "Dorian", "Elspeth", "Fitz",    "Greer",  "Hollis",
            "Imogen", "Jude",     "Kit",    "Linus",  "Maren",   "Nico",    "Odette", "Piers",
            "Quinn",  "Rosalind", "Silas",  "Tamsin", "Ulric",   "Vesna",   "Wren",   "Xavi",
            "Yusuf",  "Zinnia",   "Anouk",  "Basil",  "Clio",    "Dashiell"};
        auto pick = [this](const QStringList& list) {
            return list.at(std::uniform_int_distribution<int>(0, int(list.size()) - 1)(m_signing));
        };
        const int order = std::uniform_int_distribution<int>(100000, 999999)(m_signing);
        if (m_japanese)
            return QStringLiteral("\n担当: %1%2\n注文番号: %3\n")
                .arg(pick(familyJa), pick(givenJa))
                .arg(order);
        return QStringLiteral("\nContact: %1 %2\nOrder no. %3\n")
            .arg(pick(givenEn), pick(familyEn))
            .arg(order);
    }

    QString bodyText()
    {
        QString text;
        const int target = uniform(300, 12000);
        while (text.size() < (m_japanese ? target / 2 : target))
            text += sentence(4, 14) + (m_japanese ? QStringLiteral("。\n") : QStringLiteral(".\n"));
        if (m_signatures)
            text += signature();
        return text;
    }

    static QString html(const QString& text)
    {
        QString body = text.toHtmlEscaped();
        body.replace(QLatin1Char('\n'), QLatin1String("<br>\n"));
        return QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body><div>") + body +
               QStringLiteral(
                   "</div><img src=\"https://tracker.example.com/p.gif\"></body></html>");
    }

    QByteArray encode(const QString& text, const char* charset)
    {
        if (qstrcmp(charset, "us-ascii") == 0 || qstrcmp(charset, "UTF-8") == 0)
            return text.toUtf8();
        QStringEncoder encoder(charset);
        return encoder.encode(text);
    }

    /** Text in the message's charset as one or more encoded words, or as is. */
    QByteArray headerText(const QString& text)
    {
        bool ascii = true;
        for (QChar c : text)
            ascii = ascii && c.unicode() < 0x80;
        if (ascii)
            return text.toLatin1();
        const char* charset = m_japanese ? m_charset : "UTF-8";
        if (qstrcmp(charset, "us-ascii") == 0)
            charset = "UTF-8";
        return "=?" + QByteArray(charset) + "?B?" + encode(text, charset).toBase64() + "?=";
    }

    QByteArray textPart(const char* subtype, const QString& text)
    {
        QByteArray p = "Content-Type: text/" + QByteArray(subtype) + "; charset=\"" +
                       QByteArray(m_charset) + "\"\r\n";
        const QByteArray bytes = encode(text, m_charset);
        if (qstrcmp(m_charset, "UTF-8") == 0 || qstrcmp(m_charset, "Shift_JIS") == 0) {
            p += "Content-Transfer-Encoding: base64\r\n\r\n" + wrapBase64(bytes);
        } else {
            QByteArray crlf = bytes;
            crlf.replace("\n", "\r\n");
            p += "Content-Transfer-Encoding: 7bit\r\n\r\n" + crlf + "\r\n";
        }
        return p;
    }

    static QByteArray wrapBase64(const QByteArray& bytes)
    {
        const QByteArray b64 = bytes.toBase64();
        QByteArray out;
        out.reserve(b64.size() + b64.size() / 38 + 4);
        for (qsizetype i = 0; i < b64.size(); i += 76)
            out += b64.mid(i, 76) + "\r\n";
        return out;
    }

    QByteArray attachment(int number)
    {
        static const struct
        {
            const char* extension;
            const char* type;
        } kinds[] = {
            {".pdf", "application/pdf"},
            {".xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
            {".docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
            {".png", "image/png"},
            {".jpg", "image/jpeg"},
            {".zip", "application/zip"},
            {".txt", "text/plain"}};
        const auto& kind = kinds[uniform(0, 6)];
        const QString stem =
            m_japanese ? sentence(1, 2) : QStringLiteral("document_%1").arg(number);
        const QString name = stem + QLatin1String(kind.extension);
        const int size = uniform(0, 24) == 0 ? uniform(100'000, 300'000) : uniform(2'000, 40'000);
        QByteArray data(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i)
            data[i] = char(m_random() & 0xFF);
        const QByteArray encodedName = headerText(name);
        return "Content-Type: " + QByteArray(kind.type) + "; name=\"" + encodedName + "\"\r\n" +
               "Content-Disposition: attachment; filename=\"" + encodedName + "\"\r\n" +
               "Content-Transfer-Encoding: base64\r\n\r\n" + wrapBase64(data);
    }

    std::mt19937 m_random;
    std::mt19937 m_signing;
    bool m_signatures = false;
    bool m_japanese = false;
    const char* m_charset = "us-ascii";
};
