#include "Operations/QMPicturePreparationPool.h"
#include "tests/support/TemporaryXdg.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <gtest/gtest.h>

namespace {

class PicturePreparationPool : public ::testing::Test
{
protected:
    // A copy that writes its file and notes the thread it was made on.
    std::function<QMPicturePreparationPool::Prepared()> copyNumber(int number)
    {
        return [this, number] {
            QMPicturePreparationPool::Prepared prepared;
            const QString path = m_xdg.path(QStringLiteral("copy-%1.jpg").arg(number));
            QFile file(path);
            if (file.open(QIODevice::WriteOnly) && file.write("copy") == 4)
                prepared.copyPath = path;
            m_madeOn[number] = QThread::currentThread();
            return prepared;
        };
    }
    bool made(int number) const { return QFileInfo::exists(m_xdg.path(QStringLiteral("copy-%1.jpg").arg(number))); }

    dw::test::TemporaryXdg m_xdg;
    QThreadPool m_threads;
    std::atomic<QThread*> m_madeOn[8] = {};
};

} // namespace

// Each upload decoded its own picture in its send slot, so the pictures waited for the network
// and the network for the pictures. Copies are now made ahead in the order asked for, only so far
// that the files made and not sent stay few; an upload whose copy no worker has begun makes it
// itself, and a copy nobody sends is removed.
TEST_F(PicturePreparationPool, CopiesAreMadeAheadInOrderWithinTheirBoundAndUnsentOnesGo)
{
    QMPicturePreparationPool pool(&m_threads, 2, 3);
    std::vector<std::shared_ptr<QMPicturePreparationPool::Copy>> copies;
    copies.reserve(5);
    for (int number = 0; number < 5; ++number)
        copies.push_back(pool.prepare(copyNumber(number)));
    m_threads.waitForDone();
    EXPECT_EQ(pool.readyCount(), 3);
    EXPECT_TRUE(made(0) && made(1) && made(2));
    EXPECT_FALSE(made(3) || made(4)) << "no more than three wait to be sent";
    // An upload waits for a copy only while a worker is on it or will come to it: held back by
    // the bound, the copy is its upload's to make, or nothing would ever make it.
    EXPECT_FALSE(copies[0]->inTheMaking()) << "made";
    EXPECT_FALSE(copies[3]->inTheMaking()) << "in line beyond the bound";

    // Taking one lets the next be made; a made copy discarded is removed and makes room too.
    EXPECT_EQ(copies[0]->take().copyPath, m_xdg.path(QStringLiteral("copy-0.jpg")));
    EXPECT_TRUE(copies[0]->take().copyPath.isNull()) << "a copy is taken once";
    copies[1]->discard();
    EXPECT_FALSE(made(1));
    m_threads.waitForDone();
    EXPECT_TRUE(made(3) && made(4));
    EXPECT_EQ(pool.readyCount(), 3);
    EXPECT_NE(m_madeOn[3].load(), QThread::currentThread());

    // Beyond the bound the copy waits; its upload, coming first, makes it on its own thread.
    const auto late = pool.prepare(copyNumber(5));
    m_threads.waitForDone();
    EXPECT_FALSE(made(5));
    EXPECT_EQ(late->take().copyPath, m_xdg.path(QStringLiteral("copy-5.jpg")));
    EXPECT_EQ(m_madeOn[5].load(), QThread::currentThread());

    // An upload that goes without sending its copy (cancelled, answered from the records) takes
    // the file with it.
    copies[2].reset();
    EXPECT_FALSE(made(2));
    EXPECT_EQ(pool.readyCount(), 2);
}
