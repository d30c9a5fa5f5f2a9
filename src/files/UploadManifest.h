#pragma once
// What the servers hold of what this working folder sent: one line per server,
// directory and file, "location TAB name TAB size TAB sha256 TAB undated", written
// after each file that arrived whole. A file whose bytes equal its line need not go
// again; one whose bytes equal it but for the run's date-and-time text need not either
// (undated: the SHA-256 without that text; lines of older files lack it).
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

struct SentFile {
    qint64 size = 0;
    QByteArray sha256;  // hex
    QByteArray undated; // hex, the SHA-256 without the date-and-time text; empty: not known
    bool sameBytes(const SentFile &o) const { return size == o.size && sha256 == o.sha256; }
    bool sameButTheDate(const SentFile &o) const { return !undated.isEmpty() && undated == o.undated; }
    bool operator==(const SentFile &) const = default;
};

class UploadManifest
{
public:
    static constexpr const char *FileName = "upload-manifest.txt";
    // A line per file sent: even a site of a million members stays far below this.
    static constexpr qint64 MaxBytes = 16 * 1024 * 1024;

    explicit UploadManifest(const QString &path) : m_path(path) { }

    // Reads the file; a missing file is an empty manifest. Returns an empty string or
    // the reason it could not be read (a link, or over MaxBytes, which is never read).
    QString load();
    // What the server at location (see uploadLocation) holds as name, as far as known.
    std::optional<SentFile> find(const QString &location, const QByteArray &name) const;
    // Remembers that location now holds file as name; save() writes it.
    void note(const QString &location, const QByteArray &name, const SentFile &file);
    // Writes the file durably. Returns an empty string or the reason.
    QString save() const;
    // note() and save() at once.
    QString record(const QString &location, const QByteArray &name, const SentFile &file)
    {
        note(location, name, file);
        return save();
    }

    QString path() const { return m_path; }

private:
    struct Line {
        QString location;
        QByteArray name;
        SentFile file;
    };
    QString m_path;
    QList<Line> m_lines;
};
