#pragma once
// Connection strings as the client layers read them: a sequence of items
// "name=value" separated by ";". Two syntaxes:
//
// - OLE DB / ADO: a name holding "=" writes it doubled ("=="); blanks around
//   names and values are dropped; a value may be enclosed in double or single
//   quotes, the enclosing quote doubled inside; a quoted value may hold ";",
//   "=", quotes and blanks at either end.
// - ODBC: a value may be enclosed in braces { }, a "}" inside doubled; a braced
//   value may hold ";", "=", braces and blanks at either end.
//
// Empty items (";;") are skipped. Malformed strings (an item without "=", an
// unclosed quote or brace, text after a closing quote or brace) raise
// EConnStringError.
#include "platform/Exception.h"

#include <QList>
#include <QString>
#include <optional>

enum class ConnStrSyntax { OleDb, Odbc };

struct ConnStrItem {
    QString Name;
    QString Value;
    bool operator==(const ConnStrItem &) const = default;
};
using ConnStrItems = QList<ConnStrItem>;

class EConnStringError : public Exception {
public:
    using Exception::Exception;
};

// The syntax of a connection string: ODBC when its first item is "Driver",
// "DSN" or "FileDSN" (any case), else OLE DB.
ConnStrSyntax ConnStringSyntax(const QString &text);

// Reads a connection string into its items, in order (names and values
// without their quotes or braces).
ConnStrItems ParseConnString(const QString &text, ConnStrSyntax syntax);

// The value of the item with this name (any case): the last one in OLE DB
// syntax, the first one in ODBC syntax, as the drivers take them.
std::optional<QString> ConnStringValue(const ConnStrItems &items, const QString &name,
                                       ConnStrSyntax syntax);

// A value in ODBC braces, a "}" inside doubled, whatever it holds.
QString BraceConnStrValue(const QString &value);

// A value as it must be written so that it stays one value: unchanged when it
// holds nothing that would end or change its item, else quoted (OLE DB) or
// braced (ODBC).
QString QuoteConnStrValue(const QString &value, ConnStrSyntax syntax);

// Writes items as "name=value;" each, values through QuoteConnStrValue.
QString JoinConnString(const ConnStrItems &items, ConnStrSyntax syntax);
