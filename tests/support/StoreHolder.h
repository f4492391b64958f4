#pragma once
// Another program writing a category store: a python3 process of its own that opens the SQLite
// file and keeps an exclusive transaction on it, as a program in the middle of writing the store
// does, until release() (or the object's end) rolls it back and ends the process. A missing file
// is made, as SQLite makes one. stop() stops the process (SIGSTOP) as a debugger or Ctrl+Z stops
// a program: it keeps the lock for as long as it stays stopped.
//
//     dw::test::StoreHolder holder(SQCategoriesDatabase::storePathForSiteID(77));
//     ASSERT_TRUE(holder.holds());
//     ... the store is busy: readers are told so ...
//     holder.release();
//     ... the store reads again ...

#include <QProcess>
#include <QString>

namespace dw::test {

class StoreHolder
{
public:
    explicit StoreHolder(const QString& storePath);
    ~StoreHolder();
    StoreHolder(const StoreHolder&) = delete;
    StoreHolder& operator=(const StoreHolder&) = delete;

    // The process took the store's exclusive lock and still keeps it.
    bool holds() const { return m_holds; }
    qint64 pid() const { return m_process.processId(); }
    // Stops the process and returns once it is stopped; it keeps the lock. release() lets it go on.
    void stop();
    // Lets go of the store and returns once the process has ended.
    void release();

private:
    QProcess m_process;
    bool m_holds = false;
};

} // namespace dw::test
