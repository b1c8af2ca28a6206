#include "reading/ui/HtmlView.h"

#include "shell/Delay.h"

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
#include <QWebEngineView>

namespace {

/** Lets through only what a message page is made of: no network at all. */
class LocalOnlyInterceptor : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        const QString scheme = info.requestUrl().scheme();
        if (scheme == QLatin1String("data") || scheme == QLatin1String("about"))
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
        // The message itself arrives by setHtml; nothing else may replace it.
        Q_UNUSED(isMainFrame);
        return url.scheme() == QLatin1String("data") || url.scheme() == QLatin1String("about") ||
               url.isEmpty();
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

/**
 * One profile per storage folder for the life of the process. The engine
 * tears a profile down in the background; making a new one of the same name
 * while the old one goes corrupts its memory, so views come and go but the
 * profile stays.
 */
static QWebEngineProfile* profileFor(const QString& storage)
{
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
    // about:blank as base: relative references resolve to nothing loadable.
    m_view->setHtml(html, QUrl(QStringLiteral("about:blank")));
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
