#pragma once

#include <QByteArray>
#include <QString>

/** How a session with the server is secured. */
enum class TlsMode
{
    None,              ///< plain connection
    StartTlsRequired,  ///< STARTTLS, the session fails without it
    StartTlsIfOffered, ///< STARTTLS when the server offers it
    Implicit,          ///< TLS from the first byte
};

/** The TLS mode the port stands for: 25, 465, 587, anything else. */
TlsMode tlsModeForPort(int port);

/** Where and as whom a message is sent. */
struct SmtpServer
{
    QString host;
    int port = 25;
    QString user;
    QString password;
    TlsMode mode = TlsMode::StartTlsRequired;
    /** Verify the server's certificate and name (parameter SMTPVerify). */
    bool verify = true;
    /** Seconds a session may take before it is given up; 0 is the library's own. */
    int timeoutSeconds = 120;
};

/**
 * @short One SMTP session per message.
 *
 * The program sends through libcurl; tests put a recorder in its place.
 */
class SmtpTransport
{
public:
    virtual ~SmtpTransport() = default;
    /** Sends @p message from @p from to @p to. False with @p error on any failure. */
    virtual bool send(const SmtpServer& server, const QString& from, const QString& to,
                      const QByteArray& message, QString* error) = 0;
};

/** SMTP over libcurl, TLS 1.2 at least, with OpenSSL's protocol versions. */
class CurlSmtpTransport : public SmtpTransport
{
public:
    bool send(const SmtpServer& server, const QString& from, const QString& to,
              const QByteArray& message, QString* error) override;
};

/**
 * @short Runs another transport's session on a thread of its own and keeps
 * the event loop running meanwhile, so the window stays responsive while a
 * message is sent.
 */
class BackgroundSmtpTransport : public SmtpTransport
{
public:
    explicit BackgroundSmtpTransport(SmtpTransport& inner) : m_inner(inner) {}
    bool send(const SmtpServer& server, const QString& from, const QString& to,
              const QByteArray& message, QString* error) override;

private:
    SmtpTransport& m_inner;
};
