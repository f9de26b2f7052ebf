/*
 * Serves HTTP on a loopback port the system picks. Each connection's bytes are buffered until the
 * headers and the Content-Length body have arrived; the request is then recorded and answered from
 * the queue set for its path. Tests fill the queues with answer, answerJson or answerSequence,
 * then read back the recorded requests.
 */
#include "support/fakeservice.h"

#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

QJsonObject FakeService::Request::json() const
{
    return QJsonDocument::fromJson(body).object();
}

FakeService::FakeService() : m_server(new QTcpServer(this))
{
    // Port 0 lets the system choose; baseUrl reads the chosen port back.
    m_server->listen(QHostAddress::LocalHost, 0);
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            // One buffer per connection, held by the lambda for as long as the socket lives.
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
                buffer->append(socket->readAll());
                const int end = buffer->indexOf("\r\n\r\n");
                // Partial headers wait for the next readyRead.
                if (end < 0)
                    return;
                const QList<QByteArray> lines = buffer->left(end).split('\n');
                int length = 0;
                QByteArray type;
                for (const QByteArray &line : lines) {
                    const QByteArray lower = line.trimmed().toLower();
                    if (lower.startsWith("content-length:"))
                        length = lower.mid(15).trimmed().toInt();
                    if (lower.startsWith("content-type:"))
                        type = line.trimmed().mid(13).trimmed();
                }
                // The body is not complete yet.
                if (buffer->size() < end + 4 + length)
                    return;
                Request request;
                // The path is the request line's second word, so "POST /a HTTP/1.1" gives "/a",
                // with any query string kept.
                request.path = QString::fromLatin1(lines.first().split(' ').value(1));
                request.contentType = type;
                request.body = buffer->mid(end + 4, length);
                buffer->clear();
                m_requests << request;
                QList<Answer> &queue = m_answers[request.path];
                // A queue longer than one is popped, and its last answer then repeats; a path with
                // no queue gets "{}".
                const Answer answer = queue.isEmpty() ? Answer{"{}", 0, false}
                                                      : (queue.size() > 1 ? queue.takeFirst() : queue.first());
                if (answer.refuse) {
                    socket->abort();
                    socket->deleteLater();
                    return;
                }
                const auto send = [socket, answer] {
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n"
                                  "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n\r\n"
                                  + answer.body);
                    socket->flush();
                    socket->disconnectFromHost();
                };
                if (answer.delayMs > 0)
                    QTimer::singleShot(answer.delayMs, socket, send);
                else
                    send();
            });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

FakeService::~FakeService() = default;

QString FakeService::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server->serverPort());
}

void FakeService::answer(const QString &path, const Answer &answer)
{
    // Replaces any queued sequence with this single answer.
    m_answers[path] = {answer};
}

void FakeService::answerJson(const QString &path, const QJsonObject &object)
{
    answer(path, Answer{QJsonDocument(object).toJson(QJsonDocument::Compact), 0, false});
}

void FakeService::answerSequence(const QString &path, const QList<QJsonObject> &objects)
{
    QList<Answer> answers;
    for (const QJsonObject &o : objects)
        answers << Answer{QJsonDocument(o).toJson(QJsonDocument::Compact), 0, false};
    m_answers[path] = answers;
}

QList<FakeService::Request> FakeService::requestsTo(const QString &path) const
{
    QList<Request> found;
    for (const Request &r : m_requests)
        if (r.path == path)
            found << r;
    return found;
}

void FakeService::clear()
{
    m_requests.clear();
    // Queued answers go too, so every path answers "{}" again.
    m_answers.clear();
}
