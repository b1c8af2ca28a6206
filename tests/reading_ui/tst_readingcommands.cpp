#include "app/Wiring.h"
#include "reading/ui/HtmlView.h"
#include "reading/ui/ReadingCommands.h"
#include "shell/ParameterTable.h"
#include "shell/Prompts.h"
#include "shell/ui/AssociatedProgram.h"
#include "shell/ui/FrmPomkari.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QStringEncoder>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

QByteArray encodedWord(const QString& text)
{
    return "=?UTF-8?B?" + text.toUtf8().toBase64() + "?=";
}

QByteArray base64Lines(const QByteArray& data)
{
    QByteArray out;
    const QByteArray b64 = data.toBase64();
    for (int i = 0; i < b64.size(); i += 76)
        out += b64.mid(i, 76) + "\r\n";
    return out;
}

/** A Japanese multipart/mixed message: alternative text + HTML, and the
 *  given attachments (name, content type, data). */
QByteArray japaneseMessage(const QList<std::tuple<QByteArray, QByteArray, QByteArray>>& files)
{
    QByteArray m;
    m += "Message-ID: <jp-1@example.jp>\r\n";
    m += "Date: Tue, 03 Mar 2026 10:20:30 +0900\r\n";
    m += "From: " + encodedWord("山田 太郎") + " <taro@example.jp>\r\n";
    m += "To: " + encodedWord("鈴木 花子") + " <hanako@example.jp>\r\n";
    m += "Subject: " + encodedWord("会議の議事録") + "\r\n";
    m += "MIME-Version: 1.0\r\n";
    m += "Content-Type: multipart/mixed; boundary=\"outer\"\r\n\r\n";
    m += "--outer\r\nContent-Type: multipart/alternative; boundary=\"inner\"\r\n\r\n";
    m += "--inner\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: "
         "base64\r\n\r\n";
    m += base64Lines(QString("本文です。\r\nよろしくお願いします。\r\n").toUtf8());
    m += "--inner\r\nContent-Type: text/html; charset=UTF-8\r\nContent-Transfer-Encoding: "
         "base64\r\n\r\n";
    m += base64Lines(QString("<html><body><p>本文です。</p></body></html>").toUtf8());
    m += "--inner--\r\n";
    for (const auto& [name, type, data] : files) {
        m += "--outer\r\nContent-Type: " + type + "; name=\"" + name + "\"\r\n";
        m += "Content-Disposition: attachment; filename=\"" + name + "\"\r\n";
        m += "Content-Transfer-Encoding: base64\r\n\r\n" + base64Lines(data);
    }
    m += "--outer--\r\n";
    return m;
}

} // namespace

/** Reading files into the real main window, and the attachment commands. */
class ReadingCommandsTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    FakePrompts m_prompts;
    std::unique_ptr<FrmPomkari> m_window;
    Wiring* m_wiring = nullptr;

    QString writeFile(const QString& name, const QByteArray& data)
    {
        const QString path = m_dir.path() + "/" + name;
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
            return {};
        return path;
    }

    QStringList captions(QListWidget* list)
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    }

private slots:
    void init()
    {
        FrmPomkari::Options options;
        options.programPath = m_dir.path() + "/";
        options.dataPath = m_dir.path() + "/data";
        options.iniFilePath = options.dataPath + "/pomkari.ini";
        m_window = std::make_unique<FrmPomkari>(options, m_prompts);
        m_wiring = new Wiring(*m_window);
        m_prompts.clear();
    }

    void cleanup()
    {
        AssociatedProgram::setResolver(nullptr);
        m_window.reset();
    }

    void japaneseMultipartFillsTheWindow()
    {
        const QString file = writeFile(
            "jp.eml", japaneseMessage({{"報告書.pdf", "application/pdf", "%PDF-1.4 test"}}));
        m_window->messageViewer()->ReadInternetMessage(file);

        QCOMPARE(m_window->edit(1)->text(), QString("<jp-1@example.jp>"));
        QCOMPARE(m_window->edit(4)->text(), QString("山田 太郎"));
        QCOMPARE(m_window->edit(5)->text(), QString("taro@example.jp"));
        QCOMPARE(m_window->edit(6)->text(), QString("鈴木 花子"));
        QCOMPARE(m_window->edit(7)->text(), QString("hanako@example.jp"));
        QCOMPARE(m_window->edit(8)->text(), QString("会議の議事録"));
        QVERIFY(m_window->editor()->toPlainText().contains("よろしくお願いします。"));
        QCOMPARE(m_window->st.MDatType, 2);
        QCOMPARE(captions(m_window->listView1()), QStringList{"報告書.pdf"});
        QVERIFY(m_window->isPageVisible(FrmPomkari::TabSheet2));
        QVERIFY(m_window->isPageVisible(FrmPomkari::TabSheet4));
        QVERIFY(m_window->action("Zoom_IncMgn")->isEnabled());
        QVERIFY(m_window->action("DBUpdate")->isEnabled());
        QCOMPARE(m_window->statusText(2), QString("メッセージを表示しました"));
        // The first HTML message writes the zoom defaults into the table.
        QCOMPARE(m_window->parameters().value("ZOOM"), QString("70"));
        QCOMPARE(m_window->parameters().value("ZoomFixed"), QString("1"));
        QCOMPARE(m_wiring->reading()->htmlView()->zoomFactor(), 0.7);
    }

    void zoomWritesBackOnlyWhenNotFixed()
    {
        m_window->parameters().setValue("ZoomFixed", "0");
        const QString file = writeFile("zoom.eml", japaneseMessage({}));
        m_window->messageViewer()->ReadInternetMessage(file);
        m_window->action("Zoom_IncMgn")->trigger();
        m_window->action("Zoom_IncMgn")->trigger();
        QCOMPARE(qRound(m_wiring->reading()->htmlView()->zoomFactor() * 1000), 847);
        QCOMPARE(m_window->parameters().value("ZOOM"), QString("84"));
    }

    void largeHtmlPartShows()
    {
        // A 3 MB HTML part (in ISO-2022-JP, as Japanese mail programs send
        // it) shows in the "HTML" page instead of a blank page.
        const QString row = QStringLiteral("<p>大きな本文の行 0123456789 abcdefghij</p>\r\n");
        auto jis = [](const QString& text) {
            QStringEncoder encoder("ISO-2022-JP");
            return QByteArray(encoder.encode(text));
        };
        QString html = QStringLiteral("<html><head><title>大きな本文</title></head><body>");
        html += row.repeated(3 * 1024 * 1024 / jis(row).size() + 1);
        html += QStringLiteral("<p>最後の行</p></body></html>");
        const QByteArray part = jis(html);
        QVERIFY(part.size() > 3 * 1024 * 1024);
        QByteArray m = "Message-ID: <big@example.jp>\r\nSubject: big\r\nMIME-Version: 1.0\r\n"
                       "Content-Type: text/html; charset=ISO-2022-JP\r\n"
                       "Content-Transfer-Encoding: base64\r\n\r\n";
        m += base64Lines(part);
        const QString file = writeFile("big.eml", m);

        m_window->messageViewer()->ReadInternetMessage(file);
        QCOMPARE(m_window->st.MDatType, 2);
        QVERIFY(m_window->isPageVisible(FrmPomkari::TabSheet4));
        HtmlView* view = m_wiring->reading()->htmlView();
        QVERIFY(view && view->view());
        QWebEnginePage* page = view->view()->page();
        QTRY_COMPARE_WITH_TIMEOUT(page->title(), QStringLiteral("大きな本文"), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!page->isLoading(), 60000);
        auto text = std::make_shared<QString>();
        page->toPlainText([text](const QString& t) { *text = t; });
        QTRY_VERIFY_WITH_TIMEOUT(!text->isEmpty(), 30000);
        QVERIFY(text->trimmed().endsWith(QStringLiteral("最後の行")));
    }

    void storedMessageShownKeepsDBUpdateOff()
    {
        m_window->st.pmode |= 1;
        const QString file = writeFile("again.eml", japaneseMessage({}));
        m_window->messageViewer()->ReadInternetMessage(file);
        QVERIFY(!m_window->action("DBUpdate")->isEnabled());
    }

    void tnefAttachmentFillsTheSecondList()
    {
        QFile tnef(QStringLiteral(POMKARI_CORPUS_DIR "/tnef/verdammelt__two-files.tnef"));
        QVERIFY(tnef.open(QIODevice::ReadOnly));
        const QString file = writeFile(
            "tnef.eml", japaneseMessage({{"winmail.dat", "application/ms-tnef", tnef.readAll()}}));
        m_window->messageViewer()->ReadInternetMessage(file);
        QCOMPARE(captions(m_window->listView1()), QStringList{"winmail.dat"});
        const QStringList second = captions(m_window->listView2());
        QVERIFY2(second.contains("AUTHORS") && second.contains("README"),
                 qPrintable(second.join(",")));
        QVERIFY(m_window->st.TnefFlg);
        QVERIFY(m_window->isPageVisible(FrmPomkari::TabSheet5));
        QCOMPARE(m_window->pageControl()->currentIndex(), int(FrmPomkari::TabSheet5));
        QVERIFY(QFile::exists(m_window->st.MyAppDataPath + "/mail_dat/2nd/AUTHORS"));
    }

    void selectionRules_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("openWith");
        QTest::addColumn<bool>("gpg");
        QTest::newRow("encrypted.asc") << QByteArray("encrypted.asc") << true << true;
        QTest::newRow("msg.pgp") << QByteArray("msg.pgp") << false << true;
        QTest::newRow("data.dat") << QByteArray("data.dat") << false << false;
        QTest::newRow("report.pdf") << QByteArray("report.pdf") << true << false;
    }

    void selectionRules()
    {
        QFETCH(QByteArray, name);
        QFETCH(bool, openWith);
        QFETCH(bool, gpg);
        const QString file =
            writeFile("sel.eml", japaneseMessage({{name, "application/octet-stream", "x"}}));
        m_window->messageViewer()->ReadInternetMessage(file);
        m_window->listView1()->item(0)->setSelected(true);
        QVERIFY(m_window->action("SavetoDisk")->isEnabled());
        QCOMPARE(m_window->action("OpenWith")->isEnabled(), openWith);
        QCOMPARE(m_window->action("DecryptGpg")->isEnabled(), gpg);
        QCOMPARE(m_window->action("SaveToDiskDGpg")->isEnabled(), gpg);
        QCOMPARE(m_window->statusText(2), QString::fromUtf8(name));
    }

    void openWithWritesTheAttachmentAndOpensIt()
    {
        QStringList opened;
        AssociatedProgram::setResolver([&opened](const QString& path) {
            opened << path;
            return QStringList{"true", path};
        });
        const QString file =
            writeFile("open.eml", japaneseMessage({{"report.pdf", "application/pdf", "PDFDATA"}}));
        m_window->messageViewer()->ReadInternetMessage(file);
        m_window->pageControl()->setCurrentIndex(FrmPomkari::TabSheet2);
        m_window->listView1()->item(0)->setSelected(true);
        m_window->action("OpenWith")->trigger();
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first(), m_window->st.MyAppDataPath + "/mail_dat/report.pdf");
        QFile written(opened.first());
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), QByteArray("PDFDATA"));
    }

    void openingRefusedFiles_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("version part") << QByteArray("PGP_MIME version identification.dat");
        QTest::newRow(".gpg") << QByteArray("secret.GPG");
    }

    void openingRefusedFiles()
    {
        QFETCH(QByteArray, name);
        const QString file =
            writeFile("refuse.eml", japaneseMessage({{name, "application/octet-stream", "x"}}));
        m_window->messageViewer()->ReadInternetMessage(file);
        m_window->listView1()->item(0)->setSelected(true);
        m_window->action("OpenWithA1")->setEnabled(true);
        m_window->action("OpenWithA1")->trigger();
        QCOMPARE(m_prompts.texts("information"),
                 QStringList{"このファイルは起動できる規定のプログラムがありません"});
    }

    void outlookItemFillsTheWindowLikeAMessage()
    {
        const QString item = QStringLiteral(POMKARI_CORPUS_DIR "/msg/mvz__plain_jpeg_attached.msg");
        QVERIFY(QFile::exists(item));
        // The intake works on a copy in mail_dat; so does this test.
        QDir().mkpath(m_window->st.MyAppDataPath + "/mail_dat");
        const QString copy = m_window->st.MyAppDataPath + "/mail_dat/item.msg";
        QVERIFY(QFile::copy(item, copy));
        m_window->st.awk_MessageFile = copy;
        m_window->messageViewer()->ReadOutlookItem(copy);
        QCOMPARE(m_window->edit(8)->text(), QString("test"));
        QVERIFY(m_window->edit(4)->text().contains("Matijs"));
        QVERIFY(m_window->editor()->toPlainText().startsWith("test"));
        QCOMPARE(captions(m_window->listView1()), QStringList{"test.jpg"});
        QVERIFY(m_window->st.OlkFlg);
        QCOMPARE(m_window->st.MsgReadCounter, 1);

        // Its attachment is saved through the item (the Outlook route).
        m_window->settings().mlFilterIndex = 3;
        m_window->pageControl()->setCurrentIndex(FrmPomkari::TabSheet2);
        m_window->listView1()->item(0)->setSelected(true);
        const QString target = m_dir.path() + "/test.jpg";
        m_prompts.setNextFileName(target);
        m_window->action("SavetoDisk")->trigger();
        QCOMPARE(QFileInfo(target).size(), qint64(7681));
    }

    void outlookItemReadWhereItLiesWritesNothingBesideIt()
    {
        // A read-only archive folder stays untouched: the working copies go
        // into mail_dat.
        QTemporaryDir archive;
        const QString item = archive.path() + "/item.msg";
        QVERIFY(QFile::copy(QStringLiteral(POMKARI_CORPUS_DIR "/msg/mvz__plain_jpeg_attached.msg"),
                            item));
        QFile(item).setPermissions(QFileDevice::ReadOwner);
        m_window->messageViewer()->ReadOutlookItem(item);
        QCOMPARE(m_window->edit(8)->text(), QString("test"));
        QCOMPARE(QDir(archive.path()).entryList(QDir::Files), QStringList{"item.msg"});
        QCOMPARE(m_window->st.mwk_MessageFile,
                 m_window->st.MyAppDataPath + "/mail_dat/tmp_item.msg");
    }

    void screenshotWhenAsked()
    {
        const QByteArray target = qgetenv("POMKARI_SCREENSHOT");
        if (target.isEmpty())
            QSKIP("set POMKARI_SCREENSHOT to a PNG path to capture a shown message");
        const QString file = writeFile(
            "shot.eml", japaneseMessage({{"報告書.pdf", "application/pdf", "%PDF-1.4 test"},
                                         {"写真.jpg", "image/jpeg", "JPEG"}}));
        m_window->action("DispTAB1")->trigger();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_window->messageViewer()->ReadInternetMessage(file);
        m_window->pageControl()->setCurrentIndex(FrmPomkari::TabSheet2);
        QTest::qWait(300);
        QVERIFY(m_window->grab().save(QString::fromLocal8Bit(target)));
    }

    void saveAttachmentThroughTheDialog()
    {
        const QString file =
            writeFile("save.eml", japaneseMessage({{"report.pdf", "application/pdf", "PDFDATA"}}));
        m_window->messageViewer()->ReadInternetMessage(file);
        m_window->settings().mlFilterIndex = 2;
        m_window->pageControl()->setCurrentIndex(FrmPomkari::TabSheet2);
        m_window->listView1()->item(0)->setSelected(true);
        const QString target = m_dir.path() + "/saved.pdf";
        m_prompts.setNextFileName(target);
        m_window->action("SavetoDisk")->trigger();
        QFile saved(target);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), QByteArray("PDFDATA"));
    }
};

QTEST_MAIN(ReadingCommandsTest)
#include "tst_readingcommands.moc"
