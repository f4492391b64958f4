#pragma once
// One running program per user. The first start listens on a local socket in the user's runtime
// folder; a later start (the desktop opening the sign-in callback address or a document with the
// program) hands its arguments to the running one and ends. This is how the sign-in callback
// reaches the program that asked for it.
//
// The socket lives in a folder only the user can enter, so only the user's own processes reach
// it. A message is a length and a JSON array of texts, at most 1 MiB; a longer list of arguments
// goes in several messages on one connection, each but the last marked by the length's top bit,
// and each answered "OK" once taken. The messages of one connection are one hand-over, announced
// once when its last message has come, and hold at most kMaximumArguments arguments; at most
// kMaximumConnections hand-overs are read at a time, each buffering at most one message. A
// connection that has not sent a whole message within kHandOverDeadlineMs (counted from its start
// and from each message taken) is dropped, and a new connection never waits for room: when all are
// taken, the one that has waited longest for its message (one that has sent nothing first) makes
// way. So connections that never say anything cannot lock a start out, however many there are.
// Anything else is dropped (a local program that floods the socket costs a bounded amount of memory
// and a console line). A socket left by a program that died is taken over. Main thread.
//
// A start never becomes a second running program: when a program runs but does not take the
// arguments, the start ends with a message and a status that is not 0.
//
//     QMBSingleInstance instance;
//     if (const std::optional<int> status = instance.handOverOrListen(arguments))
//         return *status;                                  // a running program has them (or refused)
//     connect(&instance, &QMBSingleInstance::argumentsReceived, ...);
//
// One running program per user (QMBSingleInstance): a local socket "QuillmartVodar.socket" in
// dw::paths::runtimeFolder() ($XDG_RUNTIME_DIR when it is the user's own folder, else the private
// temporary folder). A later start sends its arguments (paths made absolute) as a length and a JSON
// array of at most 1 MiB, waits for "OK" and ends with 0; a longer list goes in several such
// messages on one connection, each but the last marked by the length's top bit and each answered
// "OK". Documents the running program would refuse (no ordinary file, too large) are left out by
// the start with a message, and the start then ends with 1; so does a start that finds a program
// running that does not take its arguments (no answer in 5 s, a single argument over 1 MiB): a
// start never goes on as a second program. The running program opens the documents and hands
// addresses to QMBAppController::openUrl. That is the Apple event's stand-in: the desktop starts
// the program with the callback address ("quillmartvodar://org.quillmart.Vodar.gettoken/...",
// registered by the installed desktop entry, resources/desktop/). The host is compared as written
// (QUrl would lower its case) and exactly; anything else is ignored with a console line naming only
// scheme and host. The server listens without socket options, because with them Qt renames its
// socket over the path and would silently take a running instance's socket; a socket file nobody
// answers on is removed and taken over.

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

class QLocalServer;
class QLocalSocket;
class QTimer;

class QMBSingleInstance : public QObject
{
    Q_OBJECT

public:
    // The documents and addresses one start may hand over; a start with more leaves the rest out.
    static constexpr int kMaximumArguments = 100;
    // Hand-overs read at the same time; a later connection takes the place of the one that has
    // waited longest.
    static constexpr int kMaximumConnections = 16;
    // How long a connection may take to send a whole message.
    static constexpr int kHandOverDeadlineMs = 5000;

    // The socket "QuillmartVodar.socket" in dw::paths::runtimeFolder(), unless given.
    explicit QMBSingleInstance(QString socketPath = QString(), QObject* parent = nullptr);
    ~QMBSingleInstance() override;

    enum class HandOver {
        Delivered,     // a running instance took every message
        NobodyListens, // no instance runs
        NotTaken,      // one runs but did not take them (refused, too long, the connection lost)
        Unanswered,    // one runs and has them waiting on its connection, but has not answered in time:
                       // it is stopped or busy, and takes them when it goes on
    };
    // Hands the arguments (made portable) to the running instance; `error` says why not.
    HandOver handToRunningInstance(const QStringList& arguments, QString* error = nullptr, int timeoutMs = 5000);
    // What a start does: hands its arguments to the running instance and answers the start's exit
    // status, or becomes the running instance and answers nothing. Documents among the arguments
    // that the running program would refuse (no ordinary file, too large) are left out with a
    // message on the standard error, and the status is then 1; so it is when a running program
    // does not take them.
    std::optional<int> handOverOrListen(const QStringList& arguments);
    // Becomes the running instance. False, with the reason, when another one listens already or
    // the socket cannot be made.
    [[nodiscard]] bool listen(QString* error = nullptr);
    bool isListening() const;

    // Whether a start's argument is an address (the sign-in callback, a file's "file://" address)
    // rather than a document's name: only "scheme://…" is one, and not even that where a file of that
    // name exists. A name is a name whatever it holds: "Offer:2.qvlisting", "?", "#", "%", blanks.
    static bool isAddress(const QString& argument);
    // Arguments in a form the running instance understands: documents' names and files' addresses
    // made absolute paths (the other start may have had another working folder), other addresses
    // left as they are.
    static QStringList portableArguments(const QStringList& arguments);
    // The arguments as messages of at most the size the running instance takes; none when a single
    // argument is longer than that.
    static std::optional<QList<QByteArray>> messages(const QStringList& arguments);

Q_SIGNALS:
    // A later start's arguments (all of its messages), on the main thread.
    void argumentsReceived(const QStringList& arguments);

private:
    friend class QMBSingleInstanceForTesting;
    struct HandOverState
    {
        QStringList arguments; // what its messages brought so far
        qint64 order = 0;      // when it began or last had a message taken, in the order of events
        bool silent = true;    // nothing received yet
        QTimer* deadline = nullptr;
    };
    void acceptConnection(QLocalSocket* socket);
    // Drops the connection that has waited longest for its message, one that has sent nothing first.
    void makeRoom();
    void restartDeadline(QLocalSocket* socket);
    void readMessage(QLocalSocket* socket);
    void dropConnection(QLocalSocket* socket, const QString& why);

    QString m_socketPath;
    QLocalServer* m_server = nullptr;
    int m_deadlineMs = kHandOverDeadlineMs;
    qint64 m_events = 0;
    // The connections being read.
    QHash<QLocalSocket*, HandOverState> m_handOvers;
};
