// The HTML view shows a message without reaching out to the network.
#include "reading/ui/HtmlView.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <unistd.h>

namespace {
QString remoteImageHtml(quint16 port)
{
    QFile f(QStringLiteral(POMKARI_TEST_DATA "/reading/remote_image.eml"));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    QString text = QString::fromUtf8(f.readAll());
    text = text.mid(text.indexOf(QLatin1String("<html>")));
    return text.replace(QLatin1String("@PORT@"), QString::number(port));
}

} // namespace

class TestHtmlView : public QObject
{
    Q_OBJECT
private slots:
    void remoteContentIsNeverFetched();
    void scriptsDoNotRun();
    void storageFolderAndClose();
    void largePageShows();
};

void TestHtmlView::remoteContentIsNeverFetched()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    const QString html = remoteImageHtml(server.serverPort());
    QVERIFY(html.contains(QLatin1String("<img")));

    QTemporaryDir data;
    HtmlView view(data.path());
    view.resize(400, 300);
    view.show();
    QSignalSpy loaded(&view, &HtmlView::loadFinished);
    view.showHtml(html, 0.7);
    QVERIFY(loaded.wait(30000));
    QTest::qWait(1500); // give late subresource requests their chance
    QVERIFY2(!server.hasPendingConnections() && !server.waitForNewConnection(200),
             "the view connected to the listener");
    QCOMPARE(view.zoomFactor(), 0.7);

    view.closeAndRemoveStorage();

    // Control: an unguarded view does connect, so the listener would notice.
    // (Its load never finishes: the listener does not answer.)
    QWebEngineView plain;
    plain.setHtml(html, QUrl(QStringLiteral("http://127.0.0.1/")));
    QTRY_VERIFY_WITH_TIMEOUT(server.hasPendingConnections(), 20000);
}

void TestHtmlView::scriptsDoNotRun()
{
    QTemporaryDir data;
    HtmlView view(data.path());
    QSignalSpy loaded(&view, &HtmlView::loadFinished);
    view.showHtml(QStringLiteral("<html><head><title>before</title></head><body>"
                                 "<script>document.title='after';</script>x</body></html>"),
                  1.0);
    QVERIFY(loaded.wait(30000));
    QTest::qWait(300);
    QCOMPARE(view.view()->page()->title(), QStringLiteral("before"));
    view.closeAndRemoveStorage();
}

void TestHtmlView::storageFolderAndClose()
{
    QTemporaryDir data;
    const QString root = HtmlView::userDataRoot(data.path());
    QVERIFY(root.endsWith(QLatin1String("tst_htmlview.WebView2")));
    HtmlView view(data.path());
    QVERIFY(!view.isCreated());
    QSignalSpy loaded(&view, &HtmlView::loadFinished);
    view.showHtml(QStringLiteral("<p>x</p>"), 1.25);
    QVERIFY(view.isCreated());
    QVERIFY(loaded.wait(30000));
    QVERIFY(QFileInfo(QDir(root).filePath(QStringLiteral("EBWebView"))).isDir());
    view.closeView();
    QVERIFY(!view.isCreated());
    view.showHtml(QStringLiteral("<p>y</p>"), 0.5);
    QVERIFY(view.isCreated());
    QCOMPARE(view.zoomFactor(), 0.5);
    view.closeAndRemoveStorage();
    QVERIFY(!QFileInfo::exists(root));
}

void TestHtmlView::largePageShows()
{
    // A 3 MB part, as a newsletter with inline pictures makes: a page given
    // as a string used to stay blank beyond 2 MB. The meta tag names a
    // charset the text is no longer in; the page must still read right.
    QString html = QStringLiteral("<html><head><meta charset=\"iso-2022-jp\">"
                                  "<title>大きな本文</title></head><body>");
    const QString line = QStringLiteral("<p>行の本文 0123456789 abcdefghijklmnopqrstuvwxyz</p>\n");
    const qsizetype lines = 3 * 1024 * 1024 / line.toUtf8().size() + 1;
    html += line.repeated(lines);
    html += QStringLiteral("<p>最後の行</p></body></html>");
    QVERIFY(html.toUtf8().size() > 3 * 1024 * 1024);

    QTemporaryDir data;
    HtmlView view(data.path());
    view.resize(400, 300);
    view.show();
    QSignalSpy loaded(&view, &HtmlView::loadFinished);
    view.showHtml(html, 1.0);
    QVERIFY(loaded.wait(60000));
    QCOMPARE(loaded.first().first().toBool(), true);
    QCOMPARE(view.view()->page()->title(), QStringLiteral("大きな本文"));
    // The text arrives later; the callback must not outlive what it fills.
    auto text = std::make_shared<QString>();
    view.view()->page()->toPlainText([text](const QString& t) { *text = t; });
    QTRY_VERIFY_WITH_TIMEOUT(!text->isEmpty(), 30000);
    QVERIFY(text->trimmed().endsWith(QStringLiteral("最後の行")));

    // The next message replaces the page; the large one is no longer served.
    loaded.clear();
    view.showHtml(QStringLiteral("<title>small</title><p>x</p>"), 1.0);
    QVERIFY(loaded.wait(30000));
    QCOMPARE(view.view()->page()->title(), QStringLiteral("small"));
    view.closeAndRemoveStorage();
}

int main(int argc, char** argv)
{
    // The web engine's sandbox refuses to run as root; tests run as root in CI.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestHtmlView test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_htmlview.moc"
