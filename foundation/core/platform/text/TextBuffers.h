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
//
// The text is held in UTF-8, one byte a character for plain SQL, as long as
// every line converts exactly; a line with a lone surrogate turns the whole
// buffer to UTF-16 for good (until Clear), so that no character is ever
// replaced. Text() gives the same characters either way.
class TextBuffer {
public:
    // Gives the memory back: a buffer that held a batch of a hundred
    // thousand lines does not keep their index while the batch runs.
    void Clear()
    {
        m_utf8.clear();
        m_wide.clear();
        m_isWide = false;
        m_ends = QList<qsizetype>();
    }
    // Adds one line; the pieces are written one after the other, so a line
    // made of a statement and its ending needs no text of its own first.
    void Add(QStringView line, QStringView tail = {});
    void Add(const QString &line)
    {
        const QString kept = line;   // the line may be this buffer's own text
        Add(QStringView(kept));
    }
    void Add(const char *line) { Add(QStringView(QString::fromUtf8(line))); }
    // Adds the whole text of another buffer (every line of it with its
    // CR LF) as one line, and leaves the other buffer empty. A buffer that
    // is empty takes the text over without copying it.
    void AddText(TextBuffer &&other);

    int Count() const { return int(m_ends.size()); }
    bool IsEmpty() const { return m_ends.isEmpty(); }
    // The text as UTF-16; a buffer held in UTF-8 converts it on each call.
    QString Text() const { return m_isWide ? m_wide : QString::fromUtf8(m_utf8); }
    // True when the buffer holds its text in UTF-8; Utf8() is then that
    // text as it stands (empty otherwise).
    bool IsUtf8() const { return !m_isWide; }
    const QByteArray &Utf8() const { return m_utf8; }
    // The text in Windows-1252 (a character that the code page lacks is
    // "?"). Plain ASCII held in UTF-8 is given as it stands, without a copy.
    QByteArray AnsiBytes() const;

    QString Line(int index) const;
    QStringList Lines() const
    {
        QStringList lines;
        lines.reserve(m_ends.size());
        for (int i = 0; i < Count(); ++i)
            lines.append(Line(i));
        return lines;
    }

private:
    // Turns the buffer to UTF-16, keeping every line.
    void Widen();

    QByteArray m_utf8;           // every line followed by CR LF, unless m_isWide
    QString m_wide;              // the same, when m_isWide
    bool m_isWide = false;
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
