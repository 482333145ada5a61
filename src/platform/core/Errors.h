#pragma once
// Exceptions of the stand-in layer: each carries the library's own message text.
#include <QByteArray>
#include <QString>
#include <exception>

class EPlatformError : public std::exception
{
public:
    explicit EPlatformError(const QString& message) : m_message(message), m_utf8(message.toUtf8()) {}
    const QString& Message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// A database error; the message is SQLite's error text (or the data layer's own).
class ESqlError : public EPlatformError
{
public:
    using EPlatformError::EPlatformError;
};

// The database file is locked by another connection past the wait (SQLite's "database is locked").
class ESqlBusyError : public ESqlError
{
public:
    using ESqlError::ESqlError;
};

// A file that cannot be read or written.
class EFileError : public EPlatformError
{
public:
    using EPlatformError::EPlatformError;
};
