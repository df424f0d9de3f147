#pragma once
// Plain stand-ins for the text controls and string lists that hold work data:
// a text buffer (memo), a list of texts and a table of texts (string grid).
// None of them has a window.
#include <QString>
#include <QStringList>
#include <QVector>

// An ordered list of lines. Its text is every line followed by CR LF.
class TextBuffer {
public:
    QStringList Lines;

    void Clear() { Lines.clear(); }
    void Add(const QString &line) { Lines.append(line); }
    int Count() const { return int(Lines.size()); }
    bool IsEmpty() const { return Lines.isEmpty(); }
    QString Text() const
    {
        QString text;
        for (const QString &line : Lines) {
            text += line;
            text += QStringLiteral("\r\n");
        }
        return text;
    }
};

// A list of texts without owner or window.
class StringList {
public:
    QStringList Items;

    void Clear() { Items.clear(); }
    void Add(const QString &item) { Items.append(item); }
    int Count() const { return int(Items.size()); }
};

// A table of texts: rows of cells, some leading rows and columns fixed.
class TextTable {
public:
    TextTable(int colCount, int rowCount, int fixedRows, int fixedCols)
        : FixedRows(fixedRows), FixedCols(fixedCols), m_colCount(colCount), m_rowCount(rowCount)
    {
        ColWidths.fill(64, colCount);
        m_cells.resize(rowCount);
        for (auto &row : m_cells)
            row.resize(colCount);
    }

    int ColCount() const { return m_colCount; }
    int RowCount() const { return m_rowCount; }
    int FixedRows;
    int FixedCols;
    QVector<int> ColWidths;

    QString &Cell(int col, int row) { return m_cells[row][col]; }
    const QString &Cell(int col, int row) const { return m_cells[row][col]; }

private:
    int m_colCount;
    int m_rowCount;
    QVector<QVector<QString>> m_cells;
};
