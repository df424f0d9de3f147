#pragma once
// Plain stand-ins for the text controls and string lists that hold work data:
// a text buffer (memo), a list of texts and a table of texts (string grid).
// None of them has a window.
#include <QList>
#include <QString>
#include <QStringView>
#include <QStringList>
#include <QVector>

// An ordered list of lines. Its text is every line followed by CR LF. The
// buffer keeps that text as it grows, so taking it costs no join: a batch of
// ten thousand statements is written once, line by line, and handed on as
// it stands.
class TextBuffer {
public:
    // Gives the memory back: a buffer that held a batch of a hundred
    // thousand lines does not keep their index while the batch runs.
    void Clear()
    {
        m_text.clear();
        m_ends = QList<qsizetype>();
    }
    // Adds one line; the pieces are written one after the other, so a line
    // made of a statement and its ending needs no text of its own first.
    void Add(QStringView line, QStringView tail = {})
    {
        const qsizetype needed = m_text.size() + line.size() + tail.size() + 2;
        if (needed > m_text.capacity())
            m_text.reserve(qMax(needed, 2 * m_text.capacity()));
        m_text.append(line);
        m_text.append(tail);
        m_ends.append(m_text.size());
        m_text.append(QLatin1String("\r\n"));
    }
    // Adds a line that the caller gives up: a buffer that is empty takes it
    // over as its text without copying it.
    void Add(QString &&line)
    {
        if (!m_ends.isEmpty()) {
            Add(QStringView(line));
            return;
        }
        m_text = std::move(line);
        m_ends.append(m_text.size());
        m_text.append(QLatin1String("\r\n"));
    }
    void Add(const QString &line)
    {
        const QString kept = line;   // the line may be this buffer's own text
        Add(QStringView(kept));
    }
    void Add(const char *line) { Add(QString::fromUtf8(line)); }

    int Count() const { return int(m_ends.size()); }
    bool IsEmpty() const { return m_ends.isEmpty(); }
    const QString &Text() const { return m_text; }
    QString Line(int index) const
    {
        const qsizetype start = index == 0 ? 0 : m_ends.at(index - 1) + 2;
        return m_text.mid(start, m_ends.at(index) - start);
    }
    QStringList Lines() const
    {
        QStringList lines;
        lines.reserve(m_ends.size());
        for (int i = 0; i < Count(); ++i)
            lines.append(Line(i));
        return lines;
    }

private:
    QString m_text;              // every line followed by CR LF
    QList<qsizetype> m_ends;     // where each line ends in the text, before its CR LF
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
