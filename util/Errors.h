#pragma once
// The exception classes of the setup. Errors are exceptions at the bottom and booleans above:
// steps catch `Exception` and report it; `EAbort` ends a run silently.

#include <QString>
#include <exception>

// The setup's exception class: an error with a user-readable message.
class Exception : public std::exception {
public:
    // An error with the given message.
    explicit Exception(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}
    // The message as shown to the user.
    const QString& message() const noexcept { return message_; }
    // The message in UTF-8.
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

// The silent-abort exception: stops a run without a message.
class EAbort : public Exception {
public:
    // A silent abort.
    EAbort() : Exception(QStringLiteral("Operation aborted")) {}
};
