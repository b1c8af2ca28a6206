/*
 * Sends one message per SMTP session through libcurl, and wraps such a session so it runs on a
 * worker thread while the caller's Qt event loop keeps running. tlsModeForPort maps a well-known
 * port to a TlsMode. CurlSmtpTransport::send turns a SmtpServer into a URL and libcurl options,
 * streams the message through readMessage, and reports libcurl's error text on failure.
 * BackgroundSmtpTransport::send passes the same arguments to the wrapped transport on a
 * std::thread and blocks in a local QEventLoop until that thread reports completion.
 */
#include "sending/SmtpTransport.h"

#include <QEventLoop>
#include <QUrl>

#include <atomic>
#include <thread>

#include <curl/curl.h>

#include <cstring>
#include <memory>
#include <mutex>

// Only ports 25, 465 and 587 get a TLS mode; any other port, such as 2525, yields None.
TlsMode tlsModeForPort(int port)
{
    switch (port) {
    case 25:
        return TlsMode::StartTlsRequired;
    case 465:
        return TlsMode::Implicit;
    case 587:
        return TlsMode::StartTlsIfOffered;
    default:
        return TlsMode::None;
    }
}

namespace {

// Read position in a message that libcurl pulls in pieces; data points at the caller's buffer,
// which outlives the transfer because curl_easy_perform is synchronous.
struct Upload
{
    const QByteArray* data;
    qsizetype offset = 0;
};

// libcurl read callback: copies at most size*count bytes from the current offset and advances the
// offset; returning 0 once the offset reaches the end ends the upload. A 10000-byte message read
// into a 4096-byte buffer comes out as 4096, 4096, 1808, then 0.
size_t readMessage(char* buffer, size_t size, size_t count, void* user)
{
    auto* upload = static_cast<Upload*>(user);
    const size_t room = size * count;
    const size_t left = static_cast<size_t>(upload->data->size() - upload->offset);
    const size_t n = std::min(room, left);
    std::memcpy(buffer, upload->data->constData() + upload->offset, n);
    upload->offset += static_cast<qsizetype>(n);
    return n;
}

// Deleters so unique_ptr frees the easy handle and the recipient list on every return path.
struct CurlFree
{
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

struct ListFree
{
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

} // namespace

// Runs one blocking session. errorBuffer, the recipient list and upload sit on this stack frame
// because libcurl keeps pointers to them until curl_easy_perform returns.
bool CurlSmtpTransport::send(const SmtpServer& server, const QString& from, const QString& to,
                             const QByteArray& message, QString* error)
{
    // curl_global_init must run once before any handle is made; call_once also stops two
    // concurrent sends from both running it.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
    if (!curl) {
        if (error)
            *error = QStringLiteral("curl_easy_init failed");
        return false;
    }
    QUrl url;
    url.setScheme(server.mode == TlsMode::Implicit ? QStringLiteral("smtps")
                                                   : QStringLiteral("smtp"));
    url.setHost(server.host);
    url.setPort(server.port);
    const QByteArray urlBytes = url.toEncoded();
    // MAIL FROM and RCPT TO take the address inside angle brackets, so a@b becomes <a@b>.
    const QByteArray fromBytes = '<' + from.toUtf8() + '>';
    const QByteArray toBytes = '<' + to.toUtf8() + '>';
    const QByteArray user = server.user.toUtf8();
    const QByteArray password = server.password.toUtf8();
    std::unique_ptr<curl_slist, ListFree> recipients(
        curl_slist_append(nullptr, toBytes.constData()));
    Upload upload{&message};
    char errorBuffer[CURL_ERROR_SIZE] = {};

    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
    // Stops libcurl from using signals for timeouts, which matters because send may run off the
    // main thread.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, fromBytes.constData());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients.get());
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, readMessage);
    curl_easy_setopt(c, CURLOPT_READDATA, &upload);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(message.size()));
    // Credentials are set only when a user name is given, so an empty user means an
    // unauthenticated session even if a password is stored.
    if (!server.user.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
    }
    // Implicit needs no option here because the smtps scheme already starts TLS; None leaves
    // USE_SSL at libcurl's default.
    switch (server.mode) {
    case TlsMode::StartTlsRequired:
        curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
        break;
    case TlsMode::StartTlsIfOffered:
        curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
        break;
    case TlsMode::Implicit:
    case TlsMode::None:
        break;
    }
    // Current protocol versions only; the certificate and name are checked
    // unless the user turned that off for a self-signed server.
    curl_easy_setopt(c, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    // VERIFYHOST 2 makes libcurl check that the certificate's name matches the host; both checks
    // turn off together when verify is false.
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, server.verify ? 1L : 0L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, server.verify ? 2L : 0L);
    // Zero or a negative value leaves libcurl's own timeout in place.
    if (server.timeoutSeconds > 0)
        curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(server.timeoutSeconds));

    const CURLcode result = curl_easy_perform(c);
    if (result != CURLE_OK) {
        // The error buffer is preferred because it holds detail about this transfer; when libcurl
        // left it empty, the generic text for the result code is used.
        if (error)
            *error = QString::fromUtf8(*errorBuffer ? errorBuffer : curl_easy_strerror(result));
        return false;
    }
    return true;
}

// Keeps this thread's event loop processing events while the inner transport blocks on the worker
// thread; the queued quit is delivered to loop on this thread.
bool BackgroundSmtpTransport::send(const SmtpServer& server, const QString& from, const QString& to,
                                   const QByteArray& message, QString* error)
{
    bool sent = false;
    QString failure;
    std::atomic<bool> done{false};
    QEventLoop loop;
    // The lambda captures locals by reference; they stay valid because this method does not return
    // before join.
    std::thread session([&] {
        sent = m_inner.send(server, from, to, message, &failure);
        done = true;
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // The quit may arrive before the loop runs; the flag settles that.
    while (!done)
        loop.exec();
    // Joining before sent and failure are read ensures the worker has finished writing them.
    session.join();
    if (error)
        *error = failure;
    return sent;
}
