#include "reading/ui/HtmlView.h"

#include "shell/Delay.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

namespace {

/**
 * The scheme the view loads a message from. A page given as a string
 * travels as a data: URL, which the engine refuses beyond 2 MB (the view
 * stayed blank); a page of our own scheme has no such limit, and nothing
 * is written to disk for it.
 */
const QByteArray MessageScheme = QByteArrayLiteral("pomkari-message");

/**
 * The engine takes schemes only before the application object exists;
 * registering while this library is loaded is early enough for every
 * program that shows messages.
 */
const bool messageSchemeRegistered = [] {
    QWebEngineUrlScheme scheme(MessageScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    // Local: a page of this scheme may not be fetched by anything remote.
    scheme.setFlags(QWebEngineUrlScheme::LocalScheme | QWebEngineUrlScheme::SecureScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
    return true;
}();

bool isMessageUrl(const QUrl& url)
{
    return url.scheme() == QLatin1String(MessageScheme);
}

/** Serves the pages the views of one profile show, by number. */
class MessageSchemeHandler : public QWebEngineUrlSchemeHandler
{
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    /** Keeps @p html to be served and returns its URL. */
    QUrl add(const QString& html)
    {
        const quint64 number = ++m_last;
        // The byte-order mark makes the engine read UTF-8 whatever charset a
        // <meta> tag of the message names: the text is decoded already.
        m_pages.insert(number, QByteArray("\xEF\xBB\xBF") + html.toUtf8());
        return urlOf(number);
    }
    void remove(const QUrl& url) { m_pages.remove(numberOf(url)); }

    void requestStarted(QWebEngineUrlRequestJob* job) override
    {
        const auto page = m_pages.constFind(numberOf(job->requestUrl()));
        if (page == m_pages.constEnd() || job->requestMethod() != "GET") {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        auto* buffer = new QBuffer(job);
        buffer->setData(*page);
        buffer->open(QIODevice::ReadOnly);
        job->reply(QByteArrayLiteral("text/html"), buffer);
    }

private:
    static QUrl urlOf(quint64 number)
    {
        return QUrl(QString::fromLatin1(MessageScheme) + QStringLiteral(":/") +
                    QString::number(number));
    }
    static quint64 numberOf(const QUrl& url) { return url.path().mid(1).toULongLong(); }

    QHash<quint64, QByteArray> m_pages;
    quint64 m_last = 0;
};

/** Lets through only what a message page is made of: no network at all. */
class LocalOnlyInterceptor : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        const QString scheme = info.requestUrl().scheme();
        if (scheme == QLatin1String("data") || scheme == QLatin1String("about") ||
            isMessageUrl(info.requestUrl()))
            return;
        info.block(true);
    }
};

/** A page that hands clicked links to the desktop browser. */
class MessagePage : public QWebEnginePage
{
public:
    MessagePage(QWebEngineProfile* profile, HtmlView* owner)
        : QWebEnginePage(profile, owner), m_owner(owner)
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        if (type == NavigationTypeLinkClicked) {
            QDesktopServices::openUrl(url);
            emit m_owner->linkOpened(url);
            return false;
        }
        // The message itself arrives by our own scheme; nothing else may
        // replace it.
        Q_UNUSED(isMainFrame);
        return url.scheme() == QLatin1String("data") || url.scheme() == QLatin1String("about") ||
               isMessageUrl(url) || url.isEmpty();
    }
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

private:
    HtmlView* m_owner;
};

} // namespace

HtmlView::HtmlView(const QString& dataFolder, QWidget* parent)
    : QWidget(parent), m_dataFolder(dataFolder), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
}

HtmlView::~HtmlView()
{
    closeView();
}

QString HtmlView::userDataRoot(const QString& dataFolder)
{
    const QString exe = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    return QDir(dataFolder).filePath(exe + QStringLiteral(".WebView2"));
}

/** The page store of each profile. */
static QHash<const QWebEngineProfile*, MessageSchemeHandler*>& pagesOf()
{
    static QHash<const QWebEngineProfile*, MessageSchemeHandler*> pages;
    return pages;
}

/**
 * One profile per storage folder for the life of the process. The engine
 * tears a profile down in the background; making a new one of the same name
 * while the old one goes corrupts its memory, so views come and go but the
 * profile stays.
 */
static QWebEngineProfile* profileFor(const QString& storage)
{
    Q_UNUSED(messageSchemeRegistered);
    static QHash<QString, QWebEngineProfile*> profiles;
    if (QWebEngineProfile* known = profiles.value(storage))
        return known;
    QDir().mkpath(storage);
    auto* profile =
        new QWebEngineProfile(QStringLiteral("EBWebView"), QCoreApplication::instance());
    profile->setPersistentStoragePath(storage);
    profile->setCachePath(QDir(storage).filePath(QStringLiteral("Cache")));
    profile->setHttpCacheType(QWebEngineProfile::NoCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    profile->setUrlRequestInterceptor(new LocalOnlyInterceptor(profile));
    auto* pages = new MessageSchemeHandler(profile);
    profile->installUrlSchemeHandler(MessageScheme, pages);
    pagesOf().insert(profile, pages);

    QWebEngineSettings* settings = profile->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebEngineSettings::AutoLoadImages, true);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);
    profiles.insert(storage, profile);
    return profile;
}

void HtmlView::create()
{
    const QString storage = QDir(userDataRoot(m_dataFolder)).filePath(QStringLiteral("EBWebView"));
    QDir().mkpath(storage);
    m_profile = profileFor(storage);
    m_view = new QWebEngineView(this);
    auto* page = new MessagePage(m_profile, this);
    m_view->setPage(page);
    connect(page, &QWebEnginePage::loadFinished, this, &HtmlView::loadFinished);
    m_layout->addWidget(m_view);
}

void HtmlView::showHtml(const QString& html, double zoomFactor)
{
    if (!m_view)
        create();
    setZoomFactor(zoomFactor);
    MessageSchemeHandler* pages = pagesOf().value(m_profile);
    if (!m_pageUrl.isEmpty())
        pages->remove(m_pageUrl);
    // Relative references of the page resolve to numbers nothing is kept under.
    m_pageUrl = pages->add(html);
    m_view->load(m_pageUrl);
}

void HtmlView::setZoomFactor(double factor)
{
    m_zoom = factor;
    if (m_view)
        m_view->setZoomFactor(factor);
}

double HtmlView::zoomFactor() const
{
    return m_view ? m_view->zoomFactor() : m_zoom;
}

void HtmlView::closeView()
{
    if (!m_view)
        return;
    QWebEnginePage* page = m_view->page();
    if (!m_pageUrl.isEmpty()) {
        pagesOf().value(m_profile)->remove(m_pageUrl);
        m_pageUrl.clear();
    }
    m_layout->removeWidget(m_view);
    delete m_view;
    m_view = nullptr;
    delete page;
    m_profile = nullptr;
}

void HtmlView::closeAndRemoveStorage()
{
    closeView();
    // The engine lets go of its files shortly after the profile is gone.
    const QString root = userDataRoot(m_dataFolder);
    for (int attempt = 0; attempt < 5 && QFileInfo::exists(root); ++attempt) {
        Delay(100);
        QDir(root).removeRecursively();
    }
}
