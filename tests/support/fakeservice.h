#pragma once
#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <functional>

class QTcpServer;
class QTcpSocket;

// A small HTTP server on 127.0.0.1 standing in for the vendor's service: each path
// answers as the test sets it up; every request body is recorded.
class FakeService : public QObject
{
    Q_OBJECT
public:
    struct Answer
    {
        QByteArray body;         // sent with status 200
        int delayMs = 0;         // wait before answering
        bool refuse = false;     // close the connection without an answer
    };
    struct Request
    {
        QString path;
        QByteArray contentType;
        QByteArray body;
        QJsonObject json() const;
    };

    FakeService();
    ~FakeService() override;

    QString baseUrl() const; // "http://127.0.0.1:port"
    void answer(const QString &path, const Answer &answer);
    void answerJson(const QString &path, const QJsonObject &object);
    // Answers a path once per call, in order; then repeats the last one.
    void answerSequence(const QString &path, const QList<QJsonObject> &objects);
    QList<Request> requests() const { return m_requests; }
    QList<Request> requestsTo(const QString &path) const;
    void clear();

private:
    void serve(QTcpSocket *socket);
    QTcpServer *m_server;
    QMap<QString, QList<Answer>> m_answers;
    QList<Request> m_requests;
};
