#pragma once
#include <QObject>
#include <QString>

// The signed-in user. At most one exists; currentUser points to it (null when nobody
// is signed in).
class User : public QObject
{
    Q_OBJECT
public:
    explicit User(QObject *parent = nullptr) : QObject(parent) {}

    QString nickName;
    QString headImgBase64;
    QString userId;
    QString userSystemId;
};

extern User *currentUser;
