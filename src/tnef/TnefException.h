#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

/**
 * @short The one failure type of the TNEF decoder.
 *
 * Every fault found in a TNEF stream ends the current read with this
 * exception; message() is the text shown to the user (for example
 * "Invalid checksum").
 */
class TnefException : public std::exception
{
public:
    explicit TnefException(const QString& message) : m_message(message), m_utf8(message.toUtf8()) {}

    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};
