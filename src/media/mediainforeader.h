#pragma once
#include <QObject>
#include <QString>

// Technical facts of one media file, read through libmediainfo loaded at run time.
// One object probes one file.
class MediaInfoReader : public QObject
{
    Q_OBJECT
public:
    explicit MediaInfoReader(QObject *parent = nullptr);

    void probe(const QString &path);

    int width() const { return m_width; }
    int height() const { return m_height; }
    // Width over height as the picture is shown; 0 when unknown.
    double displayAspect() const { return m_displayAspect; }
    qint64 videoDuration() const { return m_videoDuration; }
    int videoBitRate() const { return m_videoBitRate; }
    QString videoDurationText() const { return m_videoDurationText; }
    qint64 audioDuration() const { return m_audioDuration; }
    int audioBitRate() const { return m_audioBitRate; }
    QString audioDurationText() const { return m_audioDurationText; }
    QString suffix() const { return m_suffix; }
    int videoCodec() const { return m_videoCodec; }
    QString sizeGbText() const { return m_sizeGbText; }
    QString sizeMbText() const { return m_sizeMbText; }
    // The file's tags, where it has them.
    QString title() const { return m_title; }
    QString performer() const { return m_performer; }
    QString album() const { return m_album; }
    QString albumPerformer() const { return m_albumPerformer; }

    // The library's format name as a code (AVC 1, MPEG-2 11, ..., 50 for the rest).
    static int codecCode(const QString &format);
    // Milliseconds as HH:MM:SS (hours may run past 99).
    static QString durationText(qint64 milliseconds);
    // A library answer as a number; anything else is 0.
    static double number(const QString &text);
    // Whether libmediainfo can be used (loads it on first ask).
    static bool libraryAvailable();
    // Tests: behave as if the library could not be loaded.
    static void simulateMissingLibrary(bool missing);

private:
    int m_width = 0;
    int m_height = 0;
    double m_displayAspect = 0;
    qint64 m_fileSize = 0;
    QString m_sizeGbText;
    QString m_sizeMbText;
    QString m_fileName;
    qint64 m_videoDuration = 0;
    int m_videoBitRate = 0;
    int m_totalBitRate = 0;
    QString m_videoDurationText;
    qint64 m_audioDuration = 0;
    int m_audioBitRate = 0;
    QString m_audioDurationText;
    QString m_suffix;
    int m_videoCodec = 50;
    QString m_title, m_performer, m_album, m_albumPerformer;
};
