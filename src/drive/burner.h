#pragma once
#include <QObject>
#include <QStringList>

class Burner;

// The write loop's progress callback: a percentage in, Burner::progressChanged out.
class ProgressCallback
{
public:
    explicit ProgressCallback(Burner *owner) : m_owner(owner) {}
    void update(int percent);

private:
    Burner *m_owner;
};

// Thin recorder wrapper: the recorder list and writing an image file to a recorder.
class Burner : public QObject
{
    Q_OBJECT
public:
    explicit Burner(QObject *parent = nullptr);

    Q_INVOKABLE QStringList getAvailableDrives();
    Q_INVOKABLE bool burnIsoToDrive(const QString &isoPath, const QString &driveId);

signals:
    void progressChanged(int percentage);
    void burnCompleted(bool success, const QString &message);

private:
    friend class ProgressCallback;
    void reportError(quint32 code);
};
