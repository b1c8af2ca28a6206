/*
 * Tests the help manual loader, the help window and the Help menu's commands. The shipped manual
 * is checked by collecting every reference from its section tree and keyword list and opening each
 * page and anchor in the ":/help" resources, then by scanning every HTML page for picture and link
 * targets. Small fixture manuals are written into a temporary directory to test error reporting
 * and keyword filtering. The command tests build a main window on temporary paths, attach
 * HelpCommands to it, trigger actions by name and inspect the one help window those commands hand
 * back.
 */
#include "shell/HelpManual.h"
#include "shell/Prompts.h"
#include "shell/ui/AboutBox.h"
#include "shell/ui/FrmPomkari.h"
#include "shell/ui/HelpCommands.h"
#include "shell/ui/HelpWindow.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>

namespace {

// Creates the parent folders first so a fixture can go into a fresh subfolder such as "kw/".
// WriteOnly truncates, so a rerun replaces old content. A failed open aborts the whole run with
// qFatal rather than letting later checks read a missing file.
void write(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write fixture");
    f.write(content);
}

// Depth-first, pre-order: a parent's ref comes before its children's refs. The recursion ends at
// sections whose children list is empty.
void collectRefs(const QList<HelpManual::Section>& sections, QStringList& refs)
{
    for (const HelpManual::Section& s : sections) {
        refs << s.ref;
        collectRefs(s.children, refs);
    }
}

} // namespace

/** The manual, the help window and the Help menu's commands. */
class HelpTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Points the program, data and ini paths into the test's temporary directory, so no run reads
    // or writes real settings. The prompts object is passed by reference, so it must outlive the
    // returned window.
    std::unique_ptr<FrmPomkari> makeWindow(FakePrompts& prompts)
    {
        FrmPomkari::Options options;
        options.programPath = m_dir.path() + "/program/";
        options.dataPath = m_dir.path() + "/config";
        options.iniFilePath = options.dataPath + "/pomkari.ini";
        return std::make_unique<FrmPomkari>(options, prompts);
    }

private slots:
    /** Every page and anchor the contents and the index name exists. */
    void shippedManualIsWhole()
    {
        // A default-constructed manual reads the shipped one. hasError is checked first so that a
        // load failure prints errorString instead of failing on the counts below.
        const HelpManual manual;
        QVERIFY2(!manual.hasError(), qPrintable(manual.errorString()));
        QCOMPARE(manual.title(), QString("Pomkari ヘルプ"));
        QStringList refs;
        collectRefs(manual.sections(), refs);
        QVERIFY(refs.size() >= 10);
        QVERIFY(manual.keywords().size() >= 40);
        for (const HelpManual::Keyword& k : manual.keywords())
            refs << k.ref;
        for (const QString& ref : refs) {
            // For "a.html#smtp" the page is "a.html" and the anchor is "smtp". A ref with no '#'
            // gives an empty anchor, so only the page's existence is checked. An anchor may be
            // written as either a name or an id attribute.
            const QString page = ref.section('#', 0, 0);
            QFile file(":/help/" + page);
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(ref));
            const QString html = QString::fromUtf8(file.readAll());
            const QString anchor = ref.section('#', 1);
            if (!anchor.isEmpty())
                QVERIFY2(html.contains("name=\"" + anchor + "\"") ||
                             html.contains("id=\"" + anchor + "\""),
                         qPrintable(ref));
        }
        // Every picture a page shows is shipped too, and every link from
        // one page to another leads to a page and anchor that exist.
        const QStringList pages = QDir(":/help").entryList({"*.html"});
        // The patterns are compiled once and shared across calls. Capture group 1 is the attribute
        // value inside double quotes, so single-quoted attributes are not matched.
        static const QRegularExpression img(QStringLiteral("<img[^>]*src=\"([^\"]+)\""));
        static const QRegularExpression link(QStringLiteral("<a[^>]*href=\"([^\"]+)\""));
        // Returns an empty string when the page cannot be opened, so emptiness below stands for a
        // missing page.
        auto textOf = [](const QString& page) {
            QFile file(":/help/" + page);
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        };
        for (const QString& page : pages) {
            const QString html = textOf(page);
            QVERIFY(!html.isEmpty());
            for (const auto& m : img.globalMatch(html))
                QVERIFY2(QFile::exists(":/help/" + m.captured(1)),
                         qPrintable(page + ": " + m.captured(1)));
            for (const auto& m : link.globalMatch(html)) {
                const QString href = m.captured(1);
                // Any colon marks a scheme such as http: or mailto:, which points outside the
                // resources and is skipped.
                if (href.contains(':'))
                    continue; // outside the manual
                // "#top" has an empty page part and resolves to the current page. "b.html#x"
                // resolves to "b.html".
                const QString target =
                    href.section('#', 0, 0).isEmpty() ? page : href.section('#', 0, 0);
                const QString targetHtml = textOf(target);
                QVERIFY2(!targetHtml.isEmpty(), qPrintable(page + ": " + href));
                const QString anchor = href.section('#', 1);
                if (!anchor.isEmpty())
                    QVERIFY2(targetHtml.contains("name=\"" + anchor + "\"") ||
                                 targetHtml.contains("id=\"" + anchor + "\""),
                             qPrintable(page + ": " + href));
            }
        }
    }

    void brokenContentsFileIsReported()
    {
        // The section and manual tags are never closed, so parsing fails. The manual must report
        // the error and keep no partial sections.
        write(m_dir.filePath("broken/contents.xml"), "<manual><section title='a' ref='a.html'>");
        const HelpManual manual(m_dir.filePath("broken"));
        QVERIFY(manual.hasError());
        QVERIFY(manual.sections().isEmpty());
        // A folder that does not exist is an error too. The window then shows a message in its
        // page instead of a blank view.
        const HelpManual missing(m_dir.filePath("nowhere"));
        QVERIFY(missing.hasError());
        HelpWindow window(m_dir.filePath("nowhere"));
        QVERIFY(window.page()->toPlainText().contains("ヘルプの目次を読めません"));
    }

    void keywordSearch_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("names");
        // The expected names show that matching ignores letter case and full- versus half-width
        // forms: "ＳＭＴＰ" finds both "SMTP" and "ｓｍｔｐ認証". An empty query lists all four keywords.
        QTest::newRow("empty shows all")
            << "" << QStringList{"Abc", "SMTP", "ｓｍｔｐ認証", "送信"};
        QTest::newRow("letter case") << "smtp" << QStringList{"SMTP", "ｓｍｔｐ認証"};
        QTest::newRow("full width typed") << "ＳＭＴＰ" << QStringList{"SMTP", "ｓｍｔｐ認証"};
        QTest::newRow("japanese") << "送" << QStringList{"送信"};
        QTest::newRow("nothing") << "zzz" << QStringList{};
    }

    void keywordSearch()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, names);
        write(m_dir.filePath("kw/contents.xml"),
              "<manual title='T'><section title='S' ref='a.html'>"
              "<keyword name='送信' ref='a.html'/><keyword name='SMTP' ref='a.html#smtp'/>"
              "<keyword name='ｓｍｔｐ認証' ref='a.html'/><keyword name='Abc' ref='a.html'/>"
              "</section></manual>");
        write(m_dir.filePath("kw/a.html"),
              "<html><body><a name='smtp'></a>SMTP page</body></html>");
        HelpWindow window(m_dir.filePath("kw"));
        window.showKeywords();
        // Typed through the input method, as Japanese text is.
        QInputMethodEvent input;
        // The commit string arrives as one piece, with no key events, as an input method delivers
        // confirmed text.
        input.setCommitString(typed);
        QApplication::sendEvent(window.searchBox(), &input);
        QStringList shown;
        for (int i = 0; i < window.keywordList()->count(); ++i)
            shown << window.keywordList()->item(i)->text();
        // Both lists are sorted because only which keywords are shown is checked, not their order.
        shown.sort();
        names.sort();
        QCOMPARE(shown, names);
    }

    void hcontentsOpensTheContents()
    {
        FakePrompts prompts;
        auto w = makeWindow(prompts);
        HelpCommands commands(*w);
        // Hcontents opens on the contents tab (index 0). The keyword test below expects index 1
        // for Hkeyword.
        w->action("Hcontents")->trigger();
        HelpWindow* help = commands.helpWindow();
        QVERIFY(help);
        QVERIFY(help->isVisible());
        // The window has no parent widget, so it is top-level and independent of the main window.
        QVERIFY(!help->parentWidget()); // no owner
        QCOMPARE(help->navigation()->currentIndex(), 0);
        QVERIFY(help->contents()->topLevelItemCount() >= 10);
        QCOMPARE(help->page()->source(), QUrl("qrc:/help/index.html"));
        QVERIFY(help->page()->toPlainText().contains("Pomkari"));
        // The pages share one style sheet; the heading shows its colour.
        const QTextBlock heading = help->page()->document()->firstBlock();
        // Only the shared style sheet gives the heading this foreground, so a page loaded without
        // the sheet would fail here.
        QCOMPARE(heading.begin().fragment().charFormat().foreground().color(),
                 QColor(QStringLiteral("#1f6f78")));

        // A click on an entry of the contents opens its page.
        QTreeWidgetItem* last =
            help->contents()->topLevelItem(help->contents()->topLevelItemCount() - 1);
        // The item is scrolled into view first. Otherwise its rect could fall outside the viewport
        // and the click would miss.
        help->contents()->scrollToItem(last);
        const QRect rect = help->contents()->visualItemRect(last);
        QTest::mouseClick(help->contents()->viewport(), Qt::LeftButton, {}, rect.center());
        // The item's UserRole data holds the page relative to the help folder. For example,
        // "x.html" must give the qrc URL path "/help/x.html".
        QCOMPARE(help->page()->source().path(), "/help/" + last->data(0, Qt::UserRole).toString());

        // The same window serves the next command.
        w->action("Hkeyword")->trigger();
        // The commands keep a single window. The second command reuses it instead of creating
        // another.
        QCOMPARE(commands.helpWindow(), help);
    }

    void hkeywordOpensTheIndexAndAPage()
    {
        FakePrompts prompts;
        auto w = makeWindow(prompts);
        HelpCommands commands(*w);
        w->action("Hkeyword")->trigger();
        HelpWindow* help = commands.helpWindow();
        QVERIFY(help && help->isVisible());
        QCOMPARE(help->navigation()->currentIndex(), 1);
        // Focus goes only to an active window, so the help window is activated explicitly and the
        // focus is polled for up to 2000 ms.
        QApplication::setActiveWindow(help);
        QVERIFY(QTest::qWaitFor([help] { return help->searchBox()->hasFocus(); }, 2000));

        // Real key events this time. They filter the list as each character arrives.
        QTest::keyClicks(help->searchBox(), "SMTP");
        QVERIFY(help->keywordList()->count() >= 1);
        for (int i = 0; i < help->keywordList()->count(); ++i)
            QVERIFY(help->keywordList()->item(i)->text().contains("SMTP", Qt::CaseInsensitive));
        // Return in the search box opens the page of a filtered keyword. In the shipped manual
        // that page is "sending.html".
        QTest::keyClick(help->searchBox(), Qt::Key_Return);
        QCOMPARE(help->page()->source().fileName(), QString("sending.html"));
        QVERIFY(help->page()->toPlainText().contains("SMTP"));
    }

    void aboutShowsTheVersionDialog()
    {
        FakePrompts prompts;
        auto w = makeWindow(prompts);
        HelpCommands commands(*w);
        QString label, title, system;
        // The dialog is modal, so trigger() blocks in the dialog's own event loop. This zero-delay
        // timer fires inside that loop, reads the labels and accepts the dialog. If no AboutBox is
        // active, it returns and the strings stay empty, so the comparisons below fail.
        QTimer::singleShot(0, this, [&] {
            auto* box = qobject_cast<AboutBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            title = box->windowTitle();
            label = box->findChild<QLabel*>("Label2")->text();
            system = box->findChild<QLabel*>("stxWindowsVersion")->text();
            box->accept();
        });
        w->action("About")->trigger();
        QCOMPARE(title, QString("製品バージョン"));
        // Four dot-separated groups of digits, with nothing before or after.
        QVERIFY(label.contains(
            QRegularExpression(QStringLiteral("^バージョン: \\d+\\.\\d+\\.\\d+\\.\\d+$"))));
        QVERIFY(system.contains("\nBuild "));
    }
};

// QTEST_MAIN creates the QApplication that the widgets need.
QTEST_MAIN(HelpTest)
#include "tst_help.moc"
