/*
 * Wraps one SQLite connection and its prepared statements, and passes every result code from a
 * step, an exec or a failed prepare to the innermost SQReadOutcome of the calling thread.
 * Connection::open sets up the handle (extended result codes, the dw_folded_contains SQL function)
 * and probes sqlite_master, so a file that is no database fails at open rather than later. prepare
 * hands out move-only Statements that finalize themselves. Outcomes form a per-thread stack linked
 * through m_outer, and each passes its busy and damaged flags outward when destroyed.
 * isReadableNow opens a throwaway read-only connection with the thread's outcome detached.
 */
#include "SQLiteConnection_p.h"

#include "DWCoreDataEbayDataClasses/SQReadOutcome.h"

#include <QFileInfo>
#include <sqlite3.h>
#include <utility>

namespace dw::sq {

// NFKD splits a letter from its accents so the mark filter can drop them: "É" becomes "E" plus a
// combining acute, the mark is skipped, and case folding yields "e"; compatibility forms decompose
// too, so the ligature "ﬁ" becomes "fi".
QString foldedForSearch(const QString& text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString folded;
    folded.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        const auto category = c.category();
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
            category == QChar::Mark_Enclosing)
            continue;
        folded.append(c);
    }
    return folded.toCaseFolded();
}

namespace {

// Any byte with the high bit set belongs to a multi-byte UTF-8 sequence, which needs full Unicode
// folding; a zero length counts as ASCII.
bool isAscii(const unsigned char* bytes, int length)
{
    for (int i = 0; i < length; ++i) {
        if (bytes[i] >= 0x80)
            return false;
    }
    return true;
}

// Only A to Z change; every other byte is returned as is, which is what case folding does to
// ASCII.
unsigned char asciiLower(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// dw_folded_contains(text, needle): whether the folded text contains the already folded needle.
// Most category names and needles are plain ASCII, where folding is lower-casing: those are
// compared byte by byte without making a text object per row.
void foldedContainsFunction(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    // A wrong argument count or SQL NULL in either argument answers 0, not NULL.
    if (argc != 2 || sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_int(context, 0);
        return;
    }
    const auto* text = sqlite3_value_text(argv[0]);
    const int textLength = sqlite3_value_bytes(argv[0]);
    const auto* needle = sqlite3_value_text(argv[1]);
    const int needleLength = sqlite3_value_bytes(argv[1]);
    // An empty needle answers 0, so an empty search term matches no row.
    if (needleLength == 0) {
        sqlite3_result_int(context, 0);
        return;
    }
    // Only the text is lowered on this path and the needle is compared as given, so it must
    // already be folded: needle "usb" matches "USB Cables" at start 0, while needle "USB" matches
    // nothing.
    if (isAscii(text, textLength) && isAscii(needle, needleLength)) {
        // Tries each start from 0 to textLength minus needleLength: text "abc" with needle "bc"
        // tries starts 0 and 1 and matches at 1.
        for (int start = 0; start + needleLength <= textLength; ++start) {
            int i = 0;
            while (i < needleLength && asciiLower(text[start + i]) == needle[i])
                ++i;
            if (i == needleLength) {
                sqlite3_result_int(context, 1);
                return;
            }
        }
        sqlite3_result_int(context, 0);
        return;
    }
    // When either side is non-ASCII, the text gets full folding while the needle is only decoded,
    // so text "Épée" matches needle "epee".
    const QString folded = foldedForSearch(QString::fromUtf8(reinterpret_cast<const char*>(text), textLength));
    const QString foldedNeedle = QString::fromUtf8(reinterpret_cast<const char*>(needle), needleLength);
    sqlite3_result_int(context, folded.contains(foldedNeedle) ? 1 : 0);
}

bool isDamageCode(int code)
{
    // With extended codes on, the primary code sits in the low byte: SQLITE_CORRUPT_VTAB is 267,
    // and 267 & 0xff gives 11, SQLITE_CORRUPT.
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// Another connection holds the file (SQLITE_BUSY, also while it recovers a journal or a WAL) or a
// table of it (SQLITE_LOCKED): the data is there, only not now.
bool isBusyCode(int code)
{
    const int primary = code & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// The reads of a thread, innermost outcome first.
thread_local SQReadOutcome* t_outcome = nullptr;

} // namespace

} // namespace dw::sq

// Pushes this outcome onto the thread's stack. Outcomes must end in reverse order of creation, as
// scoped locals do, for t_outcome to go back to the right one.
SQReadOutcome::SQReadOutcome() : m_outer(dw::sq::t_outcome)
{
    dw::sq::t_outcome = this;
}

SQReadOutcome::~SQReadOutcome()
{
    // Pops itself, then ORs its flags into the outer outcome, so an outer reader also learns what
    // inner reads met.
    dw::sq::t_outcome = m_outer;
    if (m_outer) {
        m_outer->m_busy = m_outer->m_busy || m_busy;
        m_outer->m_damaged = m_outer->m_damaged || m_damaged;
    }
}

// With no outcome alive on the thread the code is dropped; success codes (OK, ROW, DONE) match
// neither test and set nothing.
void SQReadOutcome::noteResultCode(int sqliteCode)
{
    SQReadOutcome* const outcome = dw::sq::t_outcome;
    if (!outcome)
        return;
    if (dw::sq::isBusyCode(sqliteCode))
        outcome->m_busy = true;
    else if (dw::sq::isDamageCode(sqliteCode))
        outcome->m_damaged = true;
}

namespace dw::sq {

Statement::Statement(Statement&& other) noexcept
    : m_db(other.m_db), m_statement(other.m_statement), m_error(other.m_error)
{
    // Only one object keeps the statement pointer, so only one destructor finalizes it.
    other.m_statement = nullptr;
}

Statement& Statement::operator=(Statement&& other) noexcept
{
    if (this != &other) {
        if (m_statement)
            sqlite3_finalize(m_statement);
        m_db = other.m_db;
        m_statement = other.m_statement;
        m_error = other.m_error;
        other.m_statement = nullptr;
    }
    return *this;
}

Statement::~Statement()
{
    if (m_statement)
        sqlite3_finalize(m_statement);
}

Statement& Statement::bind(int index, qint64 value)
{
    if (m_statement)
        sqlite3_bind_int64(m_statement, index, value);
    return *this;
}

Statement& Statement::bind(int index, const QString& value)
{
    if (!m_statement)
        return *this;
    // A null QString binds SQL NULL; an empty but non-null one binds the empty text.
    if (value.isNull()) {
        sqlite3_bind_null(m_statement, index);
    } else {
        const QByteArray utf8 = value.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because utf8 is destroyed
        // when this method returns.
        sqlite3_bind_text(m_statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    return *this;
}

Statement& Statement::bindBlob(int index, const QByteArray& value)
{
    if (m_statement)
        sqlite3_bind_blob64(m_statement, index, value.constData(), sqlite3_uint64(value.size()), SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::bindNull(int index)
{
    if (m_statement)
        sqlite3_bind_null(m_statement, index);
    return *this;
}

bool Statement::next()
{
    // After a failed step, every call returns false without stepping until reset() clears m_error.
    if (!m_statement || m_error)
        return false;
    const int result = sqlite3_step(m_statement);
    SQReadOutcome::noteResultCode(result);
    if (result == SQLITE_ROW)
        return true;
    // Any code other than ROW or DONE is an error; it has already been noted to the thread's
    // outcome above.
    if (result != SQLITE_DONE)
        m_error = true;
    return false;
}

void Statement::reset()
{
    if (!m_statement)
        return;
    sqlite3_reset(m_statement);
    // sqlite3_reset keeps bindings; clearing them leaves every parameter NULL until it is bound
    // again.
    sqlite3_clear_bindings(m_statement);
    m_error = false;
}

bool Statement::run()
{
    if (!m_statement)
        return false;
    // Runs only the first step; a statement that yields a row still counts as success.
    next();
    return !m_error;
}

qint64 Statement::integer(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

double Statement::real(int column) const
{
    return sqlite3_column_double(m_statement, column);
}

QVariant Statement::value(int column) const
{
    switch (sqlite3_column_type(m_statement, column)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(m_statement, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(m_statement, column));
    case SQLITE_NULL:
        return {};
    default:
        // Both SQLITE_TEXT and SQLITE_BLOB end here, so a blob comes back as its bytes decoded as
        // UTF-8.
        return QVariant(text(column));
    }
}

bool Statement::isNull(int column) const
{
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

QByteArrayView Statement::utf8(int column) const
{
    if (!m_statement)
        return {};
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    return QByteArrayView(bytes, sqlite3_column_bytes(m_statement, column));
}

QString Statement::text(int column) const
{
    if (sqlite3_column_type(m_statement, column) == SQLITE_NULL)
        return {};
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    const int length = sqlite3_column_bytes(m_statement, column);
    // A null pointer on a non-NULL column gives an empty, non-null string, so only SQL NULL gives
    // a null QString.
    return bytes ? QString::fromUtf8(bytes, length) : QStringLiteral("");
}

std::unique_ptr<Connection> Connection::open(const QString& path, Mode mode, QString* error, bool* damaged, bool* busy)
{
    if (damaged)
        *damaged = false;
    if (busy)
        *busy = false;
    // FULLMUTEX has SQLite serialize use of the handle itself, in addition to m_mutex.
    int flags = SQLITE_OPEN_FULLMUTEX;
    switch (mode) {
    case Mode::ReadOnly:
        flags |= SQLITE_OPEN_READONLY;
        break;
    case Mode::ReadWrite:
        flags |= SQLITE_OPEN_READWRITE;
        break;
    case Mode::Create:
        flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        break;
    }
    sqlite3* db = nullptr;
    const int result = sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr);
    if (result != SQLITE_OK) {
        if (error)
            *error = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(result));
        if (busy)
            *busy = isBusyCode(result);
        sqlite3_close(db);
        return nullptr;
    }
    std::unique_ptr<Connection> connection(new Connection);
    connection->m_db = db;
    // Extended codes make step and errcode results carry subcodes, which is why isDamageCode and
    // isBusyCode mask to the low byte.
    sqlite3_extended_result_codes(db, 1);
    sqlite3_create_function_v2(db, "dw_folded_contains", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                               foldedContainsFunction, nullptr, nullptr, nullptr);
    // A store that is not an SQLite file fails here rather than at the first query.
    if (!connection->execute(QStringLiteral("SELECT count(*) FROM sqlite_master"), error)) {
        // The flags are read from the handle's last error before the connection is destroyed at
        // return, which closes the handle.
        if (damaged)
            *damaged = connection->lastErrorIsDamage();
        if (busy)
            *busy = connection->lastErrorIsBusy();
        return nullptr;
    }
    return connection;
}

Connection::~Connection()
{
    // sqlite3_close_v2 defers the real close while statements on the handle are still unfinalized.
    sqlite3_close_v2(m_db);
}

bool Connection::execute(const QString& sql, QString* error)
{
    // The mutex is recursive, so a thread already holding it through mutex() can call execute.
    std::lock_guard lock(m_mutex);
    char* message = nullptr;
    const int result = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &message);
    SQReadOutcome::noteResultCode(result);
    if (result != SQLITE_OK) {
        if (error)
            *error = message ? QString::fromUtf8(message) : QString::fromUtf8(sqlite3_errstr(result));
        // The message is allocated by SQLite and must go back through sqlite3_free, which accepts
        // null.
        sqlite3_free(message);
        return false;
    }
    return true;
}

Statement Connection::prepare(const QString& sql)
{
    sqlite3_stmt* statement = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    // Only the first statement in sql is compiled; any tail is ignored because no tail pointer is
    // passed.
    const int result = sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()), &statement, nullptr);
    // Preparing reads the schema, which meets a holder as a step does.
    if (result != SQLITE_OK) {
        SQReadOutcome::noteResultCode(result);
        // The default Statement is invalid: its binds and next() do nothing, and next() returns
        // false.
        return {};
    }
    return Statement(m_db, statement);
}

QString Connection::lastError() const
{
    return QString::fromUtf8(sqlite3_errmsg(m_db));
}

bool Connection::lastErrorIsDamage() const
{
    return isDamageCode(sqlite3_errcode(m_db));
}

bool Connection::lastErrorIsBusy() const
{
    return isBusyCode(sqlite3_errcode(m_db));
}

qint64 Connection::lastInsertRowID() const
{
    return sqlite3_last_insert_rowid(m_db);
}

bool Connection::isReadableNow(const QString& path)
{
    // A missing file cannot be held by anyone, so it counts as readable.
    if (!QFileInfo::exists(path))
        return true;
    // The probe's own reads are no reader's: they stay out of the thread's outcome.
    SQReadOutcome* const outcome = std::exchange(t_outcome, nullptr);
    bool busy = false;
    QString error;
    (void)open(path, Mode::ReadOnly, &error, nullptr, &busy);
    t_outcome = outcome;
    return !busy;
}

} // namespace dw::sq
