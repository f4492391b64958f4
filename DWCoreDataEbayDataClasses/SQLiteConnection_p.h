#pragma once
// A thin, private layer over one SQLite connection: prepared statements with typed binding and
// reading, one lock for the connection, and the text folding that leaf search uses. The stores are
// the only users; nothing outside this folder sees sqlite3.h.

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <atomic>
#include <memory>
#include <mutex>

struct sqlite3;
struct sqlite3_stmt;

namespace dw::sq {

// Case- and diacritic-insensitive form of a text, as a search compares it: decomposed, marks
// dropped, case folded ("Épée" and "epee" fold alike).
QString foldedForSearch(const QString& text);

class Statement
{
public:
    Statement() = default;
    // `busy` (may be null) is the connection's note of whether a statement last met the file held by
    // another program.
    Statement(sqlite3* db, sqlite3_stmt* statement, std::atomic<bool>* busy = nullptr)
        : m_db(db), m_statement(statement), m_busy(busy)
    {}
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    bool isValid() const { return m_statement != nullptr; }
    Statement& bind(int index, qint64 value);
    Statement& bind(int index, const QString& value);
    Statement& bindBlob(int index, const QByteArray& value);
    Statement& bindNull(int index);
    // A step: true while a row is there. An error ends the rows; error() tells it.
    bool next();
    // Runs a statement that returns no rows; false on error.
    bool run();
    bool hasError() const { return m_error; }
    // Ready to run again with new bindings.
    void reset();

    qint64 integer(int column) const;
    QString text(int column) const; // null for SQL NULL
    // The column's UTF-8 bytes, valid until the next step.
    QByteArrayView utf8(int column) const;
    bool isNull(int column) const;
    double real(int column) const;
    // The column as stored: an integer, a real, a text or nil.
    QVariant value(int column) const;

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_statement = nullptr;
    std::atomic<bool>* m_busy = nullptr;
    bool m_error = false;
};

class Connection
{
public:
    enum class Mode { ReadOnly, ReadWrite, Create };

    // How long a statement waits for a file another program holds (writing it, or recovering its
    // journal) before it fails as busy: long enough for a write of the stores to end, short enough
    // that the seller is told rather than left waiting.
    static constexpr int kBusyWaitMilliseconds = 5000;

    // Opens the file; null and an error text when it cannot be opened, `damaged` set when the file
    // is there but no SQLite database (or a corrupt one), `busy` set when another program held it
    // for longer than the wait. An in-memory database for the path ":memory:".
    static std::unique_ptr<Connection> open(const QString& path, Mode mode, QString* error, bool* damaged = nullptr,
                                            bool* busy = nullptr);
    ~Connection();

    // Several statements separated by ";"; false and an error text on failure.
    bool execute(const QString& sql, QString* error = nullptr);
    // A prepared statement; invalid (and lastError() set) when the SQL does not compile.
    Statement prepare(const QString& sql);
    QString lastError() const;
    // Whether the last failure met a damaged file (its pages corrupt or no database at all), rather
    // than a fault of the query or of the moment (a busy or full disk).
    bool lastErrorIsDamage() const;
    // Whether the last failure was the file held by another program past the wait.
    bool lastErrorIsBusy() const;
    // Whether the statement that last ended (at its preparing, a step or a run) met the file held by
    // another program: set by such a failure, cleared by the next statement that reads or finishes.
    // Callers turn "no answer" into "busy, try again" with it, never into "missing".
    bool isBusy() const { return m_busy; }
    qint64 lastInsertRowID() const;

    // Every use of the connection and of what the store keeps beside it goes under this lock.
    std::recursive_mutex& mutex() { return m_mutex; }

private:
    Connection() = default;
    // Notes whether the statement that just ended met another program's lock.
    void noteResult(int code);

    sqlite3* m_db = nullptr;
    std::atomic<bool> m_busy = false;
    std::recursive_mutex m_mutex;
};

} // namespace dw::sq
