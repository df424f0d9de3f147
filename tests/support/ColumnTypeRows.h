#pragma once
// Values of SQL Server's common column types, each as a literal and as the
// value a client reads back: rows for a QtTest _data function with the
// columns "type", "literal" and "expected". A test adds its own rows after
// them, the exact numbers among them (clients read those in their own types).
#include <QDateTime>
#include <QTest>
#include <QVariant>

inline void AddColumnTypeRows()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("literal");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("int") << "INT" << "-7" << QVariant(-7);
    QTest::newRow("bigint") << "BIGINT" << "5000000000" << QVariant(qlonglong(5000000000));
    QTest::newRow("bit") << "BIT" << "1" << QVariant(true);
    QTest::newRow("float") << "FLOAT" << "2.5" << QVariant(2.5);
    QTest::newRow("varchar") << "VARCHAR(20)" << "'abc'" << QVariant(QStringLiteral("abc"));
    QTest::newRow("datetime") << "DATETIME" << "'2026-03-04 05:06:07.123'"
                              << QVariant(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 123)));
}
