#include "shell/QMBSingleInstance.h"

#include "shell/QMBSingleInstanceForTesting.h"

#include "platform/core/ConsoleOutput.h"
#include "platform/core/Paths.h"
#include "platform/core/RegularFile.h"
#include "shell/QMBDocument.h"

#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <QUrl>

namespace {

// A message larger than this is no start's arguments.
constexpr qint64 kMaximumMessageSize = 1 << 20;
// Set in a message's length when another message of the same start follows.
constexpr quint32 kMoreFollows = 0x80000000u;
constexpr char kAcknowledgement[] = "OK\n";
constexpr qsizetype kAcknowledgementSize = sizeof(kAcknowledgement) - 1;

QByteArray frame(const QByteArray& json, bool moreFollows)
{
    QByteArray message;
    QDataStream stream(&message, QIODevice::WriteOnly);
    stream << (quint32(json.size()) | (moreFollows ? kMoreFollows : 0u));
    message.append(json);
    return message;
}

QByteArray jsonOf(const QStringList& arguments)
{
    return QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact);
}

// What a start handed over opens in the running program, in the seller's words: the documents by
// name, the sign-in's answer as such.
QString whatOpensLater(const QStringList& handed)
{
    QStringList documents;
    for (const QString& argument : handed) {
        if (!QMBSingleInstance::isAddress(argument))
            documents << QStringLiteral("“%1”").arg(QFileInfo(argument).fileName());
    }
    if (documents.isEmpty())
        return QStringLiteral("It takes what this start asked for");
    return QStringLiteral("It opens %1").arg(documents.join(QStringLiteral(", ")));
}

} // namespace

QMBSingleInstance::QMBSingleInstance(QString socketPath, QObject* parent)
    : QObject(parent), m_socketPath(std::move(socketPath))
{
    if (m_socketPath.isEmpty())
        m_socketPath = dw::paths::runtimeFolder() + QStringLiteral("QuillmartVodar.socket");
}

QMBSingleInstance::~QMBSingleInstance() = default;

bool QMBSingleInstance::isAddress(const QString& argument)
{
    // The desktop hands its addresses as "scheme://…" (RFC 3986's scheme, of two letters at least),
    // and a file's also as "file:/path" (RFC 8089's short form); a name that only holds a colon
    // ("Offer:2.qvlisting", "C:lamp.qvlisting") is a name.
    if (argument.startsWith(QLatin1String("file:/"), Qt::CaseInsensitive))
        return !QFileInfo::exists(argument);
    const qsizetype separator = argument.indexOf(QLatin1String("://"));
    if (separator < 2 || !argument.at(0).isLetter() || argument.at(0).unicode() > 0x7f)
        return false;
    for (qsizetype i = 1; i < separator; ++i) {
        const char16_t c = argument.at(i).unicode();
        const bool schemeLetter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                                  c == u'+' || c == u'-' || c == u'.';
        if (!schemeLetter)
            return false;
    }
    // A file of that name in the start's folder is what the seller named (a folder "Offer:" holding
    // "/2.qvlisting" reads the same way as an address).
    return !QFileInfo::exists(argument);
}

QStringList QMBSingleInstance::portableArguments(const QStringList& arguments)
{
    QStringList portable;
    for (const QString& argument : arguments) {
        // A document's name is a path of this start's folder, and so is a file's address: the
        // running program has another folder. Other addresses keep their form.
        if (!isAddress(argument))
            portable << QFileInfo(argument).absoluteFilePath();
        else if (const QUrl url(argument); url.isLocalFile())
            portable << QFileInfo(url.toLocalFile()).absoluteFilePath();
        else
            portable << argument;
    }
    return portable;
}

std::optional<QList<QByteArray>> QMBSingleInstance::messages(const QStringList& arguments)
{
    QList<QByteArray> pieces;
    QStringList piece;
    qint64 size = 2; // the brackets
    for (const QString& argument : arguments) {
        const qint64 length = jsonOf({argument}).size() - 2;
        if (length + 2 > kMaximumMessageSize)
            return std::nullopt;
        const qint64 grown = size + length + (piece.isEmpty() ? 0 : 1);
        if (grown > kMaximumMessageSize) {
            pieces << jsonOf(piece);
            piece.clear();
            size = 2 + length;
        } else {
            size = grown;
        }
        piece << argument;
    }
    pieces << jsonOf(piece);
    return pieces;
}

QMBSingleInstance::HandOver QMBSingleInstance::handToRunningInstance(const QStringList& arguments, QString* error,
                                                                     int timeoutMs)
{
    const auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return HandOver::NotTaken;
    };
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(timeoutMs)) {
        if (socket.error() == QLocalSocket::ServerNotFoundError ||
            socket.error() == QLocalSocket::ConnectionRefusedError) {
            if (error)
                *error = socket.errorString();
            return HandOver::NobodyListens;
        }
        return fail(QStringLiteral("the running program does not answer: %1").arg(socket.errorString()));
    }
    const std::optional<QList<QByteArray>> pieces = messages(portableArguments(arguments));
    if (!pieces)
        return fail(QStringLiteral("an argument is longer than %1 bytes").arg(kMaximumMessageSize));
    for (qsizetype i = 0; i < pieces->size(); ++i) {
        socket.write(frame(pieces->at(i), i + 1 < pieces->size()));
        if (!socket.waitForBytesWritten(timeoutMs))
            return fail(
                QStringLiteral("the running program does not take the arguments: %1").arg(socket.errorString()));
        QByteArray answer;
        while (answer.size() < kAcknowledgementSize && socket.waitForReadyRead(timeoutMs))
            answer += socket.read(kAcknowledgementSize - answer.size());
        // The whole hand-over written and the connection still there, only no answer yet: the
        // running program is stopped (Ctrl+Z, a debugger) or busy. What was written waits on the
        // connection, and it takes it once it goes on; no second program may start meanwhile.
        if (answer.isEmpty() && i + 1 == pieces->size() && socket.state() == QLocalSocket::ConnectedState &&
            socket.error() == QLocalSocket::SocketTimeoutError) {
            if (error)
                *error = QStringLiteral("the running program has not answered within %1 ms").arg(timeoutMs);
            return HandOver::Unanswered;
        }
        if (answer != kAcknowledgement)
            return fail(QStringLiteral("the running program did not take the arguments"));
    }
    return HandOver::Delivered;
}

std::optional<int> QMBSingleInstance::handOverOrListen(const QStringList& arguments)
{
    // What the running program would refuse is left out here, where the one who started the
    // program can be told.
    QStringList handed;
    QStringList refused;
    for (const QString& argument : portableArguments(arguments)) {
        QString why;
        if (handed.size() == kMaximumArguments)
            refused << QStringLiteral("QuillmartVodar: “%1” is not opened: at most %2 documents open at once")
                           .arg(argument)
                           .arg(kMaximumArguments);
        else if (!isAddress(argument) && QFileInfo::exists(argument) &&
                 !dw::isReadableRegularFile(argument, QMBDocumentFile::kMaximumDocumentBytes, &why))
            refused << QStringLiteral("QuillmartVodar: “%1” is not opened: %2").arg(argument, why);
        else
            handed << argument;
    }
    QString error;
    for (int attempt = 0; attempt < 2; ++attempt) {
        switch (handToRunningInstance(handed, &error)) {
        case HandOver::Delivered:
            for (const QString& line : refused)
                dw::consoleWrite(line);
            return refused.isEmpty() ? 0 : 1;
        case HandOver::NotTaken:
            for (const QString& line : refused)
                dw::consoleWrite(line);
            dw::consoleWrite(QStringLiteral("QuillmartVodar runs already but %1; this start ends.").arg(error));
            return 1;
        case HandOver::Unanswered:
            for (const QString& line : refused)
                dw::consoleWrite(line);
            dw::consoleWrite(QStringLiteral("QuillmartVodar runs already but is not answering yet (it may be stopped "
                                            "or busy). %1 when it goes on; this start ends.")
                                 .arg(whatOpensLater(handed)));
            return 1;
        case HandOver::NobodyListens:
            break;
        }
        // None runs: this start becomes the running program. When another start got there first a
        // moment ago, the next attempt hands the arguments to it.
        if (attempt == 0 && listen(&error))
            return std::nullopt;
    }
    dw::consoleWrite(QStringLiteral("Running without receiving later starts: %1").arg(error));
    return std::nullopt;
}

bool QMBSingleInstance::isListening() const
{
    return m_server && m_server->isListening();
}

bool QMBSingleInstance::listen(QString* error)
{
    if (isListening())
        return true;
    if (!dw::paths::ensureFolder(QFileInfo(m_socketPath).absolutePath())) {
        if (error)
            *error = QStringLiteral("cannot make the folder of %1").arg(m_socketPath);
        return false;
    }
    // No access options: with them Qt binds elsewhere and renames over the path, which would
    // silently take the socket of a running instance. The folder is the user's own anyway.
    auto* server = new QLocalServer(this);
    if (!server->listen(m_socketPath) && server->serverError() == QAbstractSocket::AddressInUseError) {
        // A socket that nobody answers on was left by a program that died.
        QLocalSocket probe;
        probe.connectToServer(m_socketPath);
        if (probe.waitForConnected(1000)) {
            if (error)
                *error = QStringLiteral("another instance is running");
            delete server;
            return false;
        }
        QLocalServer::removeServer(m_socketPath);
        (void)server->listen(m_socketPath);
    }
    if (!server->isListening()) {
        if (error)
            *error = server->errorString();
        delete server;
        return false;
    }
    m_server = server;
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection())
            acceptConnection(socket);
    });
    return true;
}

void QMBSingleInstance::acceptConnection(QLocalSocket* socket)
{
    // A new connection is never turned away: one that sits there saying nothing would otherwise
    // keep every later start out, the sign-in callback and the documents the desktop hands over.
    if (m_handOvers.size() >= kMaximumConnections)
        makeRoom();
    // What waits unread is bounded by one message, whatever the other side writes.
    socket->setReadBufferSize(qint64(sizeof(quint32)) + kMaximumMessageSize);
    HandOverState state;
    state.deadline = new QTimer(socket);
    state.deadline->setSingleShot(true);
    state.deadline->setInterval(m_deadlineMs);
    connect(state.deadline, &QTimer::timeout, this, [this, socket] {
        if (m_handOvers.contains(socket))
            dropConnection(socket, QStringLiteral("Dropped a connection from another start that sent no whole "
                                                  "message within %1 ms")
                                       .arg(m_deadlineMs));
    });
    m_handOvers.insert(socket, state);
    restartDeadline(socket);
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QObject::destroyed, this, [this, socket] { m_handOvers.remove(socket); });
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readMessage(socket); });
    readMessage(socket);
}

void QMBSingleInstance::makeRoom()
{
    QLocalSocket* oldest = nullptr;
    const HandOverState* chosen = nullptr;
    for (auto it = m_handOvers.cbegin(); it != m_handOvers.cend(); ++it) {
        const HandOverState& state = it.value();
        const bool better = !chosen || (state.silent && !chosen->silent) ||
                            (state.silent == chosen->silent && state.order < chosen->order);
        if (better) {
            oldest = it.key();
            chosen = &state;
        }
    }
    if (oldest)
        dropConnection(oldest, QStringLiteral("Dropped the connection from another start that waited longest, to "
                                              "make room for a new one"));
}

void QMBSingleInstance::restartDeadline(QLocalSocket* socket)
{
    const auto found = m_handOvers.find(socket);
    if (found == m_handOvers.end())
        return;
    found->order = ++m_events;
    found->deadline->start();
}

void QMBSingleInstance::dropConnection(QLocalSocket* socket, const QString& why)
{
    dw::consoleWrite(why);
    if (const auto found = m_handOvers.find(socket); found != m_handOvers.end()) {
        found->deadline->stop();
        m_handOvers.erase(found);
    }
    socket->abort();
    // Gone once control is back in the loop, whether or not the socket still says it is connected.
    socket->deleteLater();
}

void QMBSingleInstance::readMessage(QLocalSocket* socket)
{
    const QPointer<QLocalSocket> guard(socket);
    if (guard && guard->bytesAvailable() > 0) {
        if (const auto found = m_handOvers.find(socket); found != m_handOvers.end())
            found->silent = false;
    }
    while (guard && m_handOvers.contains(socket) && guard->bytesAvailable() >= qint64(sizeof(quint32))) {
        quint32 header = 0;
        {
            QDataStream stream(socket->peek(sizeof(quint32)));
            stream >> header;
        }
        const bool moreFollows = (header & kMoreFollows) != 0;
        const quint32 size = header & ~kMoreFollows;
        if (size > kMaximumMessageSize) {
            dropConnection(socket, QStringLiteral("Dropped a message of %1 bytes from another start").arg(size));
            return;
        }
        if (socket->bytesAvailable() < qint64(sizeof(quint32)) + size)
            return;
        socket->skip(sizeof(quint32));
        const QJsonDocument json = QJsonDocument::fromJson(socket->read(size));
        QStringList arguments;
        bool wellFormed = json.isArray();
        for (const QJsonValue value : json.array()) {
            wellFormed = wellFormed && value.isString();
            arguments << value.toString();
        }
        if (!wellFormed) {
            dropConnection(socket, QStringLiteral("Dropped a message from another start that holds no list of texts"));
            return;
        }
        // The messages of one start are one hand-over: its documents open together, and what
        // cannot be opened is told once.
        QStringList& handOver = m_handOvers[socket].arguments;
        if (handOver.size() + arguments.size() > kMaximumArguments) {
            dropConnection(socket, QStringLiteral("Dropped a hand-over of more than %1 arguments from another start")
                                       .arg(kMaximumArguments));
            return;
        }
        handOver << arguments;
        socket->write(kAcknowledgement);
        socket->flush();
        if (moreFollows) {
            // Each message has the full time again: a long list of arguments is never cut off.
            restartDeadline(socket);
            continue;
        }
        const HandOverState finished = m_handOvers.take(socket);
        finished.deadline->stop();
        const QStringList received = finished.arguments;
        socket->disconnectFromServer();
        Q_EMIT argumentsReceived(received);
        return;
    }
}

QString QMBSingleInstanceForTesting::socketPath(const QMBSingleInstance& instance)
{
    return instance.m_socketPath;
}

bool QMBSingleInstanceForTesting::sendToRunningInstance(QMBSingleInstance& instance, const QStringList& arguments,
                                                        int timeoutMs)
{
    return instance.handToRunningInstance(arguments, nullptr, timeoutMs) == QMBSingleInstance::HandOver::Delivered;
}

int QMBSingleInstanceForTesting::handOversInProgress(const QMBSingleInstance& instance)
{
    return int(instance.m_handOvers.size());
}

void QMBSingleInstanceForTesting::setHandOverDeadline(QMBSingleInstance& instance, int milliseconds)
{
    instance.m_deadlineMs = milliseconds;
}
