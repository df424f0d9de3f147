#pragma once
// The foundation's exception class. Operations that "catch errors" catch only
// Exception and its descendants; any other C++ exception passes through them.
#include <QString>
#include <exception>
#include <string>

class Exception : public std::exception {
public:
    explicit Exception(QString message) : m_message(std::move(message)), m_utf8(m_message.toStdString()) {}
    ~Exception() override = default;

    const QString &Message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.c_str(); }

private:
    QString m_message;
    std::string m_utf8;
};

// A text that is not a number or a date in the expected form.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};
