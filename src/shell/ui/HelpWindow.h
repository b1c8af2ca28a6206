#pragma once

#include "shell/HelpManual.h"

#include <QWidget>

class QLineEdit;
class QListWidget;
class QTabWidget;
class QTextBrowser;
class QTreeWidget;

/**
 * @short The help window: the manual's pages beside its contents and its
 * keyword index.
 *
 * The index has a search box; typing narrows the keywords, Enter or a
 * click opens the page of the chosen one.
 */
class HelpWindow : public QWidget
{
    Q_OBJECT
public:
    explicit HelpWindow(const QString& manualFolder = QStringLiteral(":/help"),
                        QWidget* parent = nullptr);

    /** Shows the contents and the manual's first page. */
    void showContents();
    /** Shows the keyword index with the focus in its search box. */
    void showKeywords();
    /** Opens @p ref, a page name relative to the manual, with an optional #anchor. */
    void openPage(const QString& ref);

    const HelpManual& manual() const { return m_manual; }
    QTabWidget* navigation() const { return m_navigation; }
    QTreeWidget* contents() const { return m_contents; }
    QLineEdit* searchBox() const { return m_search; }
    QListWidget* keywordList() const { return m_keywords; }
    QTextBrowser* page() const { return m_page; }

private:
    void fillContents();
    void fillKeywords(const QString& text);
    void openChosenKeyword();
    void bringToFront();

    HelpManual m_manual;
    QTabWidget* m_navigation = nullptr;
    QTreeWidget* m_contents = nullptr;
    QLineEdit* m_search = nullptr;
    QListWidget* m_keywords = nullptr;
    QTextBrowser* m_page = nullptr;
};
