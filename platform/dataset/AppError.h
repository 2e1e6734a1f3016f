#pragma once
// The two exception kinds of the whole system.
// AppError carries the message shown to the user (Chinese, UTF-8); SilentAbort ends an
// operation without any message. Every layer raises these; the GUI's central handler shows them.
#include <QString>
#include <stdexcept>

class AppError : public std::runtime_error {
public:
    explicit AppError(const QString& message, const QString& errorClass = QString())
        : std::runtime_error(message.toStdString()), m_message(message), m_class(errorClass) {}
    const QString& message() const noexcept { return m_message; }
    // The error's class name where one is known (for example the server's exception class).
    const QString& errorClass() const noexcept { return m_class; }

private:
    QString m_message;
    QString m_class;
};

class SilentAbort : public std::exception {
public:
    const char* what() const noexcept override { return "silent abort"; }
};
