#pragma once

#include "reading/BibliographicRecord.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <random>

/**
 * Generated mail of realistic shape for the store benchmarks: a Japanese or
 * English plain-text body of a few kilobytes, now and then an attachment
 * (most small, a few of several hundred kilobytes), spread over ten years.
 * The same seed gives the same messages.
 */
class MessageGenerator
{
public:
    struct Message
    {
        BibliographicRecord record;
        QByteArray file; // the whole .eml
    };

    explicit MessageGenerator(unsigned seed = 20240101) : m_random(seed) {}

    /** Message @p index; without @p attachments every file is text only. */
    Message next(int index, bool attachments = true)
    {
        static const QStringList japanese = {
            QStringLiteral("会議"),     QStringLiteral("資料"),
            QStringLiteral("見積"),     QStringLiteral("請求"),
            QStringLiteral("報告"),     QStringLiteral("確認"),
            QStringLiteral("お願い"),   QStringLiteral("予定"),
            QStringLiteral("案件"),     QStringLiteral("打ち合わせ"),
            QStringLiteral("よろしく"), QStringLiteral("お世話になっております"),
            QStringLiteral("本日"),     QStringLiteral("来週"),
            QStringLiteral("納品"),     QStringLiteral("契約書"),
            QStringLiteral("ご検討"),   QStringLiteral("担当")};
        static const QStringList english = {
            "meeting",  "invoice",  "report",   "schedule", "project",  "please",
            "review",   "attached", "deadline", "update",   "budget",   "release",
            "customer", "thanks",   "tomorrow", "contract", "delivery", "question"};
        static const QStringList names = {QStringLiteral("山田 太郎"),
                                          QStringLiteral("佐藤 花子"),
                                          QStringLiteral("鈴木 一郎"),
                                          "John Smith",
                                          "Mary Jones",
                                          QStringLiteral("高橋 健"),
                                          "Support Desk",
                                          QStringLiteral("田中 美咲")};

        Message m;
        const bool ja = uniform(0, 99) < 60;
        const QStringList& words = ja ? japanese : english;
        const QString sep = ja ? QString() : QStringLiteral(" ");

        const QDateTime date =
            QDateTime(QDate(2015, 1, 1), QTime(0, 0)).addSecs(qint64(uniform(0, 315'000'000)));
        const int sender = uniform(0, names.size() - 1);
        QString subject;
        for (int i = 0, n = uniform(2, 6); i < n; ++i)
            subject += (i ? sep : QString()) + words.at(uniform(0, words.size() - 1));
        subject += QStringLiteral(" #%1").arg(index);

        // Body: 1 to 16 KB of text in lines.
        QString body;
        const int bodyBytes = uniform(1, 100) <= 85 ? uniform(800, 6000) : uniform(6000, 16000);
        while (body.toUtf8().size() < bodyBytes) {
            QString line;
            for (int i = 0, n = uniform(4, 12); i < n; ++i)
                line += (i ? sep : QString()) + words.at(uniform(0, words.size() - 1));
            body += line + QStringLiteral("\r\n");
        }

        BibliographicRecord& r = m.record;
        r.Edit1 = QStringLiteral("<%1.%2@bench.example.jp>").arg(index).arg(uniform(0, 1 << 30));
        r.Edit2 = date.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
        r.Edit3 = QStringLiteral("account%1").arg(uniform(1, 3));
        r.Edit4 = names.at(sender);
        r.Edit5 = QStringLiteral("user%1@example.jp").arg(sender);
        r.Edit6 = QStringLiteral("Archive Owner");
        r.Edit7 = QStringLiteral("owner@example.jp");
        r.Edit8 = subject;
        r.body = body;
        r.MDatType = 1;

        QByteArray f;
        f += "Message-ID: " + r.Edit1.toUtf8() + "\r\n";
        f += "Date: " + QLocale::c().toString(date, "ddd, dd MMM yyyy HH:mm:ss +0900").toUtf8() +
             "\r\n";
        f += "From: =?UTF-8?B?" + r.Edit4.toUtf8().toBase64() + "?= <" + r.Edit5.toUtf8() + ">\r\n";
        f += "To: " + r.Edit6.toUtf8() + " <" + r.Edit7.toUtf8() + ">\r\n";
        f += "Subject: =?UTF-8?B?" + subject.toUtf8().toBase64() + "?=\r\n";
        f += "MIME-Version: 1.0\r\n";

        // Attachments: none for most, small for some, large for a few.
        const int roll = uniform(1, 100);
        const int attachment = !attachments || roll <= 75 ? 0
                               : roll <= 97               ? uniform(10'000, 120'000)
                                                          : uniform(250'000, 700'000);
        const QByteArray text = body.toUtf8().toBase64(QByteArray::Base64Encoding);
        if (attachment == 0) {
            f += "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: "
                 "base64\r\n\r\n";
            f += wrap(text);
        } else {
            f += "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n--b1\r\n";
            f += "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: "
                 "base64\r\n\r\n";
            f += wrap(text);
            f += "--b1\r\nContent-Type: application/pdf; name=\"doc.pdf\"\r\n"
                 "Content-Disposition: attachment; filename=\"doc.pdf\"\r\n"
                 "Content-Transfer-Encoding: base64\r\n\r\n";
            QByteArray blob(attachment, Qt::Uninitialized);
            for (char& c : blob)
                c = char(m_random());
            f += wrap(blob.toBase64());
            f += "--b1--\r\n";
        }
        m.file = f;
        return m;
    }

private:
    int uniform(int low, int high)
    {
        return std::uniform_int_distribution<int>(low, high)(m_random);
    }

    static QByteArray wrap(const QByteArray& base64)
    {
        QByteArray out;
        for (qsizetype i = 0; i < base64.size(); i += 76)
            out += base64.mid(i, 76) + "\r\n";
        return out;
    }

    std::mt19937 m_random;
};
