#pragma once
// Makes the copies of pictures that uploads send ahead of the uploads, on the machine's cores,
// beside the envelope queue's send slots: while one listing's pictures go over the network, the
// pictures of the listings after it are decoded, reduced and written. Without it each send slot
// decoded its own picture first, so the pictures waited for the network's slots and the network
// for the pictures.
//
// Copies are prepared in the order they were asked for, and only so far ahead that at most
// `maximumReady` of them lie made and not yet taken: they are files in the temporary picture
// folder, never held in memory, and each worker holds one decoded picture at a time. An upload
// takes its copy when it needs it: made already, or waited for while a worker makes it, or made
// on the upload's own thread when no worker has begun it (so an upload never waits for work that
// nobody does, also while the program quits). A copy nobody takes (an upload cancelled, or
// answered from the upload records) is removed.
//
//     auto copy = QMPicturePreparationPool::shared().prepare([source, title] {
//         return QMPicturePreparationPool::Prepared{transformer->pathToEPSImageFromImageAtPath(source, title), {}};
//     });
//     ... on the upload's worker:
//     const QString path = copy->take().copyPath;
//
// Any thread, except that shared() is made on the main thread.

#include <QByteArray>
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QThreadPool;

class QMPicturePreparationPool
{
public:
    // The pool of the process: a worker per core, at most four copies per worker made ahead.
    static QMPicturePreparationPool& shared();
    // A pool of its own (tests); `pool` runs the workers and must outlive every copy asked for.
    QMPicturePreparationPool(QThreadPool* pool, int width, int maximumReady);
    ~QMPicturePreparationPool();
    QMPicturePreparationPool(const QMPicturePreparationPool&) = delete;
    QMPicturePreparationPool& operator=(const QMPicturePreparationPool&) = delete;

    struct Item;
    struct State;

    // What is made ahead for one upload: the copy to send, and what else the upload would read
    // the picture for (the digest of the picture's file, for the upload records).
    struct Prepared
    {
        QString copyPath;        // null when the copy could not be made
        QByteArray sourceDigest; // null when not asked for
    };

    // One picture's copy. Letting it go unused removes the copy (or drops the work not begun).
    class Copy
    {
    public:
        Copy(std::shared_ptr<State> state, std::shared_ptr<Item> item);
        ~Copy();
        Copy(const Copy&) = delete;
        Copy& operator=(const Copy&) = delete;
        // What was prepared; the copy's file is the taker's from now on. Once: a second call
        // answers nothing.
        Prepared take();
        // Not wanted after all: a copy made is removed, work not begun is never done.
        void discard();
        // Whether take() would wait for a worker: the copy is being made, or is in line and the
        // pool will come to it (it is not held back by the copies made ahead). An upload starts
        // once this is false, so that it never holds a send slot only to wait; the pool tells the
        // operation queues (DWNSOperationQueue::operationStateChanged()) when a copy is made.
        bool inTheMaking() const;

    private:
        std::shared_ptr<State> m_state;
        std::shared_ptr<Item> m_item;
    };

    // Queues `make` (which answers the copy it wrote, null when it could not) behind the copies
    // asked for before.
    std::shared_ptr<Copy> prepare(std::function<Prepared()> make);

    // Copies made and not yet taken or discarded; copies being made.
    int readyCount() const;
    int runningCount() const;

private:
    std::shared_ptr<State> m_state;
};
