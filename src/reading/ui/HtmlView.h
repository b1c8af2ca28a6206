#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>

class QWebEngineProfile;
class QWebEngineView;
class QVBoxLayout;

/**
 * @short The "HTML" page's view of a message's HTML part.
 *
 * The web view is created on demand, in a profile of its own whose storage
 * lies in "<data folder>/<executable name>.WebView2/EBWebView". A message
 * is shown from a string, served from memory by a URL scheme of the
 * program's own (so a page of any size shows), and never allowed to reach
 * out: no script runs, and every request other than for data: and about:
 * URLs (and the page itself) is blocked, so a remote image or style sheet
 * is never fetched. A link the user clicks opens in the desktop browser,
 * never in the view.
 */
class HtmlView : public QWidget
{
    Q_OBJECT
public:
    explicit HtmlView(const QString& dataFolder, QWidget* parent = nullptr);
    ~HtmlView() override;

    /** "<data folder>/<executable file name>.WebView2". */
    static QString userDataRoot(const QString& dataFolder);

    /** True once the web view exists (between the first show and close). */
    bool isCreated() const { return m_view != nullptr; }
    /** Shows @p html at @p zoomFactor, creating the view if needed. */
    void showHtml(const QString& html, double zoomFactor);
    void setZoomFactor(double factor);
    double zoomFactor() const;
    /** Closes the view; the next showHtml creates it again. The profile of
     *  its storage folder lives as long as the program. */
    void closeView();
    /** Closes the view and removes the ".WebView2" folder with its contents. */
    void closeAndRemoveStorage();

    /** The view, for tests; null when closed. */
    QWebEngineView* view() const { return m_view; }

signals:
    /** A page finished loading (ok = loaded without error). */
    void loadFinished(bool ok);
    /** The user clicked a link; it was handed to the desktop browser. */
    void linkOpened(const QUrl& url);

private:
    void create();

    QString m_dataFolder;
    QVBoxLayout* m_layout = nullptr;
    QWebEngineProfile* m_profile = nullptr;
    QWebEngineView* m_view = nullptr;
    /** The page shown, as our own scheme serves it; empty when none. */
    QUrl m_pageUrl;
    double m_zoom = 1.0;
};
