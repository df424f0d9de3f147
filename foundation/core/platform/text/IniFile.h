#pragma once
// Reading of INI files with the rules of the platform's profile functions:
// section and key names are matched without regard to case; blanks around
// names and values are dropped; one pair of matching quotes (' or ") around a
// value is removed; lines starting with ";" are comments; of repeated
// sections or keys the first one counts. Lines may end in LF, CR LF or CR.
// The bytes are decoded as DecodeTextFile says: a UTF-16LE or UTF-16BE file
// (by its byte-order mark) as UTF-16, a UTF-8 file as UTF-8, any other as
// Windows-1252; a UTF-16 file that is not UTF-16 as a whole is not read (see
// ReadError). The file is read once,
// when the reader is created, and never written (WithIniValue changes the text
// of one under the same rules).
//
// Only a regular file (or a link to one) is read, and only its first MaxSize
// bytes: a FIFO, a device or a directory at the path reads as a file that
// cannot be read, without waiting for it.
#include <QByteArray>
#include <QList>
#include <QString>

class TIniFile {
public:
    // Far above any real settings file.
    static constexpr qint64 MaxSize = 1024 * 1024;

    explicit TIniFile(const QString &fileName);

    // The value of the key in the section, or `def` when the section or the
    // key is missing (or the file cannot be read). A key present with an
    // empty value gives the empty text.
    QString ReadString(const QString &section, const QString &key, const QString &def) const;

    QString FileName() const { return m_fileName; }
    // Why the file could not be read (empty when it was read), and whether
    // only its first MaxSize bytes were.
    QString ReadError() const { return m_readError; }
    bool Truncated() const { return m_truncated; }
    // How the text was read when that is not what its byte-order mark said
    // (empty otherwise).
    QString DecodeNote() const { return m_decodeNote; }

private:
    struct Entry {
        QString Key;
        QString Value;
    };
    struct Section {
        QString Name;
        QList<Entry> Entries;
    };

    void Parse(const QString &text);

    QString m_fileName;
    QString m_readError;
    QString m_decodeNote;
    bool m_truncated = false;
    QList<Section> m_sections;
};

// The INI text with one key set, under the reader's rules: the key of that
// name in the first section of that name is changed in place, unless it
// already reads as the value (then the text comes back as it was); a missing
// key is added after the last key of that section, a missing section at the
// end. Every other line stays as it is; added lines end in CR LF when the
// text's first line does, else in LF. A value with blanks at its edges, or with a pair of quotes
// around it, is written in double quotes so that it reads back as itself. The
// value must not hold a line break.
QString WithIniValue(const QString &text, const QString &section, const QString &key, const QString &value);
