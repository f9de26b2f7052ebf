#pragma once
#include <QThread>

// Empties "<application folder>/res/codec" once at start-up, off the interface thread.
class InitThread : public QThread
{
    Q_OBJECT
public:
    explicit InitThread(QObject *parent = nullptr);

protected:
    void run() override;
};
