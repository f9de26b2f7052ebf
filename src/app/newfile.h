#pragma once
#include <QByteArray>
#include <QString>

// A file the user keeps (an image, a WAV, a CUE sheet) is made beside its final name and
// given that name only when it is whole: created new under a hidden temporary name (never
// through a link, never over a name someone planted), written with every write checked,
// then renamed without replacing anything. A final name already taken gets " (2)",
// " (3)"... before its extension. Everything goes through a descriptor of the folder
// opened once, so the folder cannot be swapped half-way.
class NewFile
{
public:
    NewFile() = default;
    ~NewFile(); // a file never named is removed
    NewFile(const NewFile &) = delete;
    NewFile &operator=(const NewFile &) = delete;

    // Opens folder and creates the temporary file in it.
    [[nodiscard]] bool create(const QString &folder, const QString &finalName);
    int fd() const { return m_fd; }
    // For a tool that writes the file itself: the temporary file's path (it exists,
    // empty, and is ours).
    QString temporaryPath() const;
    // All of size bytes, or false with error() set.
    [[nodiscard]] bool write(const char *data, qint64 size);
    [[nodiscard]] bool write(const QByteArray &data) { return write(data.constData(), data.size()); }
    // Closes the file and gives it its name: the next free one, or (Exact) that name or
    // nothing (EEXIST). The path it got, or an empty string with error() set; the
    // temporary file is gone then.
    enum class Naming { Numbered, Exact };
    QString commit(Naming naming = Naming::Numbered);
    // Removes the temporary file (a failed or cancelled job).
    void discard();
    // errno of the first failure.
    int error() const { return m_error; }

private:
    int m_dirFd = -1;
    int m_fd = -1;
    QString m_folder;
    QString m_finalName;
    QByteArray m_temporary; // relative to the folder
    int m_error = 0;
};

// Moves the file at from into folder under finalName (or the next free " (n)" name)
// without replacing anything; from must be on the same file system. The path it got, or
// an empty string with *error set.
QString nameInto(const QString &from, const QString &folder, const QString &finalName, int *error);

// finalName, then "stem (2).ext", "stem (3).ext"...
QString numberedName(const QString &finalName, int n);

// Temporary files left in folder by a copy of the program that is gone (it was killed
// while it wrote): removed.
void removeAbandonedParts(const QString &folder);
