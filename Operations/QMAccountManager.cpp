#include "Operations/QMAccountManager.h"

#include "Operations/QMKeychainAccess.h"
#include "model/DWEbayPreferencesManager.h"
#include "platform/archive/PropertyList.h"
#include "platform/core/BackgroundWork.h"
#include "platform/core/ConsoleOutput.h"
#include "platform/core/DWAssert.h"
#include "platform/core/DWFormat.h"
#include "platform/core/Localization.h"
#include "platform/core/MainThread.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/keychain/Keychain.h"
#include "platform/text/Sentences.h"

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <utility>
#include <vector>

namespace {

QString tokenDescription()
{
    return QLatin1String(kQMKeychainTokenDescription);
}

QString payPalDescription()
{
    return QLatin1String(kQMKeychainPayPalCredentialsDescription);
}

QString perAccountKey(const char* prefix, const QString& accountID)
{
    return QLatin1String(prefix) + QLatin1Char('.') + accountID;
}

// The account's name as the list gives it.
QString nameOf(const dw::Keychain::GenericItem& item)
{
    const QString name = item.attribute(QStringLiteral("account"));
    return name.isEmpty() ? dw::localized("Untitled Account") : name;
}

bool isSandboxAccountName(const QString& name)
{
    return name.startsWith(QLatin1String("sandbox")) || name.startsWith(QLatin1String("TESTUSER_"));
}

// A keyring that has passed a call's limit and is still waited for, in words for the seller.
QString slowKeyring(const QString& why)
{
    return dw::joinSentences(QMKeychainAccess::localizedErrorWithText(why),
                             QMKeychainAccess::localizedRemedyForFailure(dw::Keychain::KeychainFailure::NoAnswer));
}

// The account list from the keychain, its failure logged as the manager always logged it. The
// failure's words name what the keyring did and say what the seller can do about it.
std::optional<QList<QVariantMap>> readAccountList(QMKeychainAccess& keychain, QString* error,
                                                  dw::Keychain::KeychainFailure::Kind* kind)
{
    dw::Keychain::KeychainFailure::Kind failure = dw::Keychain::KeychainFailure::None;
    auto descriptions = keychain.allAccountDescriptionsWithDescription(tokenDescription(), error, &failure);
    if (kind)
        *kind = failure;
    if (!descriptions) {
        *error = dw::joinSentences(*error, QMKeychainAccess::localizedRemedyForFailure(failure));
        dw::consoleWrite(dw::format("ERROR: -[QMAccountManager accountDescriptions]: %@", *error));
        return std::nullopt;
    }
    static std::atomic<bool> s_reportedNoAccounts = false;
    if (descriptions->isEmpty() && !s_reportedNoAccounts.exchange(true))
        dw::consoleWrite(
            QStringLiteral("-[QMAccountManager accountDescriptions]: no account descriptions from keychain"));
    return descriptions;
}

} // namespace

// What the main thread knows of the account list, and the read on a worker that renews it.
struct QMAccountManager::ReadState
{
    std::mutex mutex;
    std::condition_variable readEnded;
    std::shared_ptr<const QList<QVariantMap>> lastRead; // null until a read succeeded
    QString problem;                                    // why the last read failed; null when it did not
    bool reading = false;
    bool firstReadEnded = false;
    int writes = 0;                 // writes on workers still running
    bool failureTold = false;       // main thread
    std::atomic<bool> alive = true; // false once the manager is gone
    // The running read's stop flag: the manager's end does not wait for a slow keyring.
    std::shared_ptr<std::atomic<bool>> readStop;
    // What waits for the running read's end (whenAccountsAreRead); main thread.
    std::vector<std::pair<QPointer<const QObject>, std::function<void()>>> waiting;
};

namespace {

// Tells the seller once (until a read succeeds again) that the accounts cannot be had now, and why.
// Main thread.
void tellFailure(QMAccountManager::ReadState& state, const QMAccountManager* manager, const QString& error,
                 bool noAnswer)
{
    if (!state.alive || state.failureTold)
        return;
    state.failureTold = true;
    dw::NotificationCenter::defaultCenter().post(
        QLatin1String(kQMKeyringDidNotAnswerNotification), dw::NotificationObject::of(manager),
        {{QStringLiteral("error"), error}, {QStringLiteral("noAnswer"), noAnswer}});
}

} // namespace

QMAccountManager::QMAccountManager() : QMAccountManager(QMKeychainAccess::sharedQMKeychainAccess()) {}

QMAccountManager::QMAccountManager(QMKeychainAccess& keychain)
    : m_keychain(keychain), m_read(std::make_shared<ReadState>())
{}

QMAccountManager::~QMAccountManager()
{
    // The read uses the keychain access, which may go with the manager; it ends within the
    // keychain's limits.
    std::unique_lock lock(m_read->mutex);
    m_read->alive = false;
    if (m_read->readStop)
        m_read->readStop->store(true);
    m_read->readEnded.wait(lock, [this] { return !m_read->reading && m_read->writes == 0; });
}

std::shared_ptr<QMAccountManager> QMAccountManager::sharedQMAccountManager()
{
    static const auto instance = std::make_shared<QMAccountManager>();
    return instance;
}

void QMAccountManager::installAsModelSource(const std::shared_ptr<QMAccountManager>& manager)
{
    QMAccountDataSource::install(manager);
}

void QMAccountManager::installAsSlowKeyringListener(const std::shared_ptr<QMAccountManager>& manager)
{
    if (!manager) {
        dw::Keychain::setSlowKeyringListener(nullptr);
        return;
    }
    dw::Keychain::setSlowKeyringListener([weak = std::weak_ptr<QMAccountManager>(manager)](const QString& why) {
        dw::postToMain(QCoreApplication::instance(), [weak, error = slowKeyring(why)] {
            if (const auto listening = weak.lock())
                tellFailure(*listening->m_read, listening.get(), error, true);
        });
    });
}

QList<QVariantMap> QMAccountManager::accountDescriptions() const
{
    if (!dw::Keychain::mayWaitForKeyring())
        return accountsForMainThread();
    std::lock_guard lock(m_listMutex);
    QString error;
    const auto descriptions = readAccountList(m_keychain, &error, nullptr);
    {
        // What the main thread sees follows every read.
        std::lock_guard readLock(m_read->mutex);
        if (descriptions)
            m_read->lastRead = std::make_shared<const QList<QVariantMap>>(*descriptions);
        m_read->problem = descriptions ? QString() : error;
    }
    return descriptions.value_or(QList<QVariantMap>());
}

QList<QVariantMap> QMAccountManager::accountsForMainThread() const
{
    // A window never waits for the keyring: the keychain's cached list when it has one (current
    // until an item changes), else the list read before while a worker reads it again.
    if (const auto cached = m_keychain.cachedAccountDescriptions()) {
        std::lock_guard lock(m_read->mutex);
        m_read->lastRead = cached;
        return *cached;
    }
    readAccountsInBackground();
    std::lock_guard lock(m_read->mutex);
    return m_read->lastRead ? *m_read->lastRead : QList<QVariantMap>();
}

void QMAccountManager::readAccountsInBackground() const
{
    // A quit raises the stop flag, which cancels the keyring's call at once: nobody waits for
    // the list then, and the quit must not wait for the keyring.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    {
        std::lock_guard lock(m_read->mutex);
        if (m_read->reading || !m_read->alive)
            return;
        m_read->reading = true;
        m_read->readStop = stop;
    }
    struct Outcome
    {
        bool succeeded = false;
        bool changed = false;
        bool told = false; // a failure the seller hears of (not the quit's)
        QString error;
    };
    auto outcome = std::make_shared<Outcome>();
    dw::runInBackground(
        QCoreApplication::instance(),
        [state = m_read, keychain = &m_keychain, stop, outcome, manager = this] {
            const dw::Keychain::ScopedKeyringStop stopWithTheProgram(stop);
            // A slow keyring is waited for: the seller hears that it has not answered, and the
            // list is taken whenever it comes.
            const dw::Keychain::ScopedKeyringPatience patience([state, manager](const QString& why) {
                const QString error = slowKeyring(why);
                {
                    std::lock_guard lock(state->mutex);
                    state->problem = error;
                }
                dw::postToMain(QCoreApplication::instance(),
                               [state, manager, error] { tellFailure(*state, manager, error, true); });
            });
            dw::Keychain::KeychainFailure::Kind kind = dw::Keychain::KeychainFailure::None;
            auto descriptions = readAccountList(*keychain, &outcome->error, &kind);
            // An account stored or removed while the list was read: the keychain kept no list, and
            // this one may be from before, so it is read again (a few times at most).
            for (int again = 0; again < 3 && descriptions && !keychain->cachedAccountDescriptions(); ++again)
                descriptions = readAccountList(*keychain, &outcome->error, &kind);
            outcome->succeeded = descriptions.has_value();
            outcome->told = !descriptions && kind != dw::Keychain::KeychainFailure::Quitting;
            {
                std::lock_guard lock(state->mutex);
                if (descriptions) {
                    // A list that ends a failure changes what the windows show, even when it is the
                    // one they had.
                    outcome->changed =
                        !state->lastRead || *state->lastRead != *descriptions || !state->problem.isNull();
                    state->lastRead = std::make_shared<const QList<QVariantMap>>(*descriptions);
                    state->problem = QString();
                } else {
                    state->problem = outcome->error;
                }
                state->firstReadEnded = true;
                state->reading = false;
                state->readStop.reset();
            }
            state->readEnded.notify_all();
        },
        [state = m_read, manager = this, outcome] {
            if (!state->alive)
                return;
            if (outcome->succeeded)
                state->failureTold = false;
            if (outcome->changed)
                dw::NotificationCenter::defaultCenter().post(QLatin1String(kQMAccountsChangedNotification),
                                                             dw::NotificationObject::of(manager));
            // The read has ended: nothing waits for the keyring any more, whatever kept it from
            // answering, so it is told as a keyring that could not be read, never as a wait going on.
            if (outcome->told)
                tellFailure(*state, manager, outcome->error, false);
            for (const auto& [context, read] : std::exchange(state->waiting, {})) {
                if (context)
                    read();
            }
        },
        stop);
}

bool QMAccountManager::whenAccountsAreRead(const QObject* context, std::function<void()> read)
{
    {
        std::lock_guard lock(m_read->mutex);
        // Known accounts need no wait; a read that has ended (or none) has nothing more to give.
        if (!m_read->reading || (m_read->lastRead && m_read->problem.isNull()))
            return false;
    }
    m_read->waiting.emplace_back(context, std::move(read));
    return true;
}

QString QMAccountManager::keyringProblem() const
{
    std::lock_guard lock(m_read->mutex);
    if (!m_read->problem.isNull())
        return m_read->problem;
    if (m_read->reading && !m_read->firstReadEnded && !m_read->lastRead)
        return dw::joinSentences(dw::localized("The keyring has not answered yet."),
                                 QMKeychainAccess::localizedRemedyForFailure(dw::Keychain::KeychainFailure::NoAnswer));
    return {};
}

QList<QVariantMap> QMAccountManager::activeAccountDescriptions() const
{
    const bool sandbox = DWEbayPreferencesManager::sharedInstance().isRunningInSandbox();
    QList<QVariantMap> active;
    for (const auto& account : accountDescriptions()) {
        if (isSandboxAccountName(account.value(QStringLiteral("name")).toString()) == sandbox)
            active.append(account);
    }
    return active;
}

QVariantMap QMAccountManager::accountDescriptionForAccountID(const QString& accountID) const
{
    for (const auto& account : accountDescriptions()) {
        if (account.value(QStringLiteral("accountID")).toString() == accountID)
            return account;
    }
    return {};
}

QString QMAccountManager::defaultAccountID() const
{
    auto& preferences = DWEbayPreferencesManager::sharedInstance();
    QString stored = preferences.defaultAccountID();
    // One read of the list: a keyring that fails or keeps silent is asked once, not once per question.
    const auto accounts = accountDescriptions();
    if (!stored.isEmpty()) {
        for (const auto& account : accounts) {
            if (account.value(QStringLiteral("accountID")).toString() == stored &&
                !account.value(QStringLiteral("token")).toString().isEmpty())
                return stored;
        }
    }
    if (accounts.isEmpty())
        return {};
    const QString first = accounts.first().value(QStringLiteral("accountID")).toString();
    if (!first.isEmpty())
        preferences.setDefaultAccountID(first);
    return first.isEmpty() ? QString() : first;
}

QString QMAccountManager::defaultAccountToken() const
{
    const QString accountID = defaultAccountID();
    return accountID.isNull() ? QString() : tokenForAccountID(accountID);
}

bool QMAccountManager::insertToken(const QString& token, const QString& accountID, const QString& accountName,
                                   QString* error)
{
    return insertToken(token, accountID, accountName, tokenDescription(), error);
}

bool QMAccountManager::insertToken(const QString& token, const QString& accountID, const QString& accountName,
                                   const QString& keychainDescription, QString* error)
{
    QString storeError;
    bool superseded = false;
    const bool stored = storeToken(token, accountID, accountName, keychainDescription, {nextSignInOrder(), true},
                                   &superseded, &storeError);
    if (error)
        *error = storeError;
    postChange(storeError, accountID);
    return stored;
}

quint64 QMAccountManager::nextSignInOrder()
{
    static std::atomic<quint64> last = 0;
    return ++last;
}

namespace {

// A name given for want of eBay's user ID, made unique among the names of the other accounts'
// items: "Default Account", else "Default Account 2", "Default Account 3", ...
QString uniqueAccountName(const QString& name, const QString& accountID,
                          const std::vector<dw::Keychain::GenericItem>& items)
{
    const auto taken = [&](const QString& candidate) {
        return std::any_of(items.begin(), items.end(), [&](const auto& item) {
            return item.attribute(QStringLiteral("generic")) != accountID && nameOf(item) == candidate;
        });
    };
    QString unique = name;
    for (int number = 2; taken(unique); ++number)
        unique = QStringLiteral("%1 %2").arg(name).arg(number);
    return unique;
}

} // namespace

bool QMAccountManager::storeToken(const QString& token, const QString& accountID, const QString& givenName,
                                  const QString& keychainDescription, SignIn signIn, bool* superseded, QString* error)
{
    DW_ASSERT(!token.isNull(), "Invalid parameter not satisfying: nil != inToken");
    DW_ASSERT(!accountID.isNull(), "Invalid parameter not satisfying: nil != inAccountID");
    DW_ASSERT(!givenName.isNull(), "Invalid parameter not satisfying: nil != inAccountName");

    // A token of a sign-in started before another one whose token was stored since for the account
    // (by its ID, or by eBay's user ID, under which a sign-in with a new ID replaces the item) is an
    // old one: it would replace the newer token, so it is refused. A name given for want of the user
    // ID names no account of another ID.
    const std::lock_guard storing(m_storeMutex);
    const auto storedOrder = [](const std::map<QString, quint64>& orders, const QString& key) {
        const auto found = orders.find(key);
        return found == orders.end() ? quint64(0) : found->second;
    };
    const quint64 newest = std::max(storedOrder(m_storedOrderByID, accountID),
                                    signIn.nameIsUserID ? storedOrder(m_storedOrderByName, givenName) : quint64(0));
    if (newest > signIn.order) {
        if (superseded)
            *superseded = true;
        if (error)
            *error = dw::localized("A newer sign-in to the eBay account “%1” has been stored since: Quillmart keeps "
                                   "its token, and has dropped the token of this earlier sign-in.")
                         .arg(givenName);
        return false;
    }

    // What the new item replaces, read first with the keyring unlocked (the seller may be asked for
    // its password): the items of the account ID when one has a token, else those of an account
    // authorised again under the same user ID with a new ID. A keyring that cannot be read (its
    // prompt dismissed, say) stores nothing: a token stored beside items that could not be seen
    // would leave the account two items, and the old token might be the one used.
    QString failed;
    dw::Keychain::KeychainFailure::Kind kind = dw::Keychain::KeychainFailure::None;
    const auto before = m_keychain.itemsWithDescription(keychainDescription, &failed, &kind);
    std::vector<dw::Keychain::GenericItem> replaced;
    QString accountName = givenName;
    if (before) {
        const bool sameIDHasToken = std::any_of(before->begin(), before->end(), [&](const auto& item) {
            return item.attribute(QStringLiteral("generic")) == accountID && !item.password().isEmpty();
        });
        for (const auto& item : *before) {
            if (sameIDHasToken ? item.attribute(QStringLiteral("generic")) == accountID
                               : signIn.nameIsUserID && nameOf(item) == givenName)
                replaced.push_back(item);
        }
        if (!signIn.nameIsUserID)
            accountName = uniqueAccountName(givenName, accountID, *before);
    }
    // Stored in place where an item holds the same name and ID, in one step: a failed store keeps
    // the old token. A keyring without a default keyring makes one now (the seller chooses its
    // password).
    const bool stored = before && m_keychain.createNewGenericPasswordItemForAccountName(
                                      accountName, accountID, keychainDescription, token, &failed, &kind);
    if (!stored) {
        // A failure always has words, so that no observer takes it for a token stored.
        if (failed.isEmpty())
            failed = dw::localized("The keyring did not store the token.");
        if (error)
            *error = dw::joinSentences(failed, QMKeychainAccess::localizedRemedyForFailure(kind));
        return false;
    }
    if (error)
        error->clear();
    // Kept by name whether or not the name is eBay's user ID: a sign-in of that user ID started
    // earlier would otherwise replace this newer token by name.
    m_storedOrderByID[accountID] = std::max(storedOrder(m_storedOrderByID, accountID), signIn.order);
    m_storedOrderByName[accountName] = std::max(storedOrder(m_storedOrderByName, accountName), signIn.order);
    // The items it replaces go now that it is stored, and so does any other item of the account
    // ID (one account, one item); the stored item is the one of this name and ID that holds the new
    // token, one of those replaced where it was replaced in place.
    std::optional<dw::Keychain::GenericItem> kept;
    QString removeError;
    const auto after = m_keychain.itemsForAccountID(accountID, keychainDescription, &removeError);
    if (after) {
        for (const auto& item : *after) {
            if (!kept && nameOf(item) == accountName && item.password() == token)
                kept = item;
            else if (std::none_of(replaced.begin(), replaced.end(),
                                  [&](const auto& old) { return old.isSameItemAs(item); }))
                replaced.push_back(item);
        }
    } else {
        dw::consoleWrite(dw::format("ERROR in removeAccountWithAccountID: %@", removeError));
    }
    std::erase_if(replaced, [&](const auto& item) {
        // Unread after the store, an item of the same name and ID may be the stored one itself.
        const bool mayBeStored = item.attribute(QStringLiteral("generic")) == accountID && nameOf(item) == accountName;
        return kept ? kept->isSameItemAs(item) : mayBeStored;
    });
    if (!m_keychain.removeItems(replaced, &removeError))
        dw::consoleWrite(dw::format("ERROR in removeAccountWithAccountID: %@", removeError));
    return true;
}

void QMAccountManager::postChange(const QString& error, const QString& storedAccountID)
{
    QVariantMap userInfo;
    if (!error.isNull())
        userInfo.insert(QStringLiteral("error"), error);
    if (!storedAccountID.isNull())
        userInfo.insert(QStringLiteral("accountID"), storedAccountID);
    dw::NotificationCenter::defaultCenter().post(QLatin1String(kQMAccountsChangedNotification),
                                                 dw::NotificationObject::of(this), userInfo);
}

void QMAccountManager::removeAccountWithAccountID(const QString& accountID)
{
    QString error;
    if (removeAccount(accountID, &error))
        postChange(QString());
}

// The seller removed the account: no sign-in of it stands stored any more, so an earlier one kept
// to be stored again (its Try Again) is no longer older than one that is there.
void QMAccountManager::forgetStoredOrder(std::map<QString, quint64>& orders, std::map<QString, quint64>& others,
                                         const QString& key)
{
    const std::lock_guard storing(m_storeMutex);
    const auto found = orders.find(key);
    if (found == orders.end())
        return;
    const quint64 order = found->second;
    orders.erase(found);
    std::erase_if(others, [order](const auto& entry) { return entry.second == order; });
}

bool QMAccountManager::removeAccount(const QString& accountID, QString* error)
{
    if (m_keychain.removeItemWithAccountID(accountID, tokenDescription(), error)) {
        forgetStoredOrder(m_storedOrderByID, m_storedOrderByName, accountID);
        return true;
    }
    dw::consoleWrite(dw::format("ERROR in removeAccountWithAccountID: %@", *error));
    return false;
}

void QMAccountManager::insertTokenInBackground(const QString& token, const QString& accountID,
                                               const QString& accountName, SignIn signIn,
                                               QPointer<const QObject> context, WriteDone done)
{
    DW_ASSERT(!token.isNull(), "Invalid parameter not satisfying: nil != inToken");
    storeTokenInBackground(token, accountID, accountName, signIn, std::move(context), std::move(done));
}

void QMAccountManager::storeTokenInBackground(const QString& token, const QString& accountID,
                                              const QString& accountName, SignIn signIn,
                                              QPointer<const QObject> context, WriteDone done)
{
    auto superseded = std::make_shared<bool>(false);
    Write write;
    write.run = [this, token, accountID, accountName, signIn, superseded](QString* error) {
        return storeToken(token, accountID, accountName, tokenDescription(), signIn, superseded.get(), error);
    };
    write.failureChanges = true;
    write.storedAccountID = accountID;
    // eBay gives a token once per sign-in: one the keyring did not take is kept, so that the seller
    // can store it once the keyring can take it instead of signing in again. One stored, or refused
    // for a newer one stored since, is kept no more; a kept one of a later sign-in stays.
    write.settled = [this, token, accountID, accountName, signIn, superseded](bool stored) {
        const auto kept = m_keptTokens.find(accountID);
        if (kept != m_keptTokens.end() && kept->second.signIn.order > signIn.order)
            return;
        if (stored || *superseded)
            m_keptTokens.erase(accountID);
        else
            m_keptTokens[accountID] = {token, accountName, signIn};
    };
    writeInBackground(std::move(write), std::move(context), std::move(done));
}

bool QMAccountManager::hasKeptToken(const QString& accountID) const
{
    return m_keptTokens.count(accountID) != 0;
}

bool QMAccountManager::storeKeptTokenInBackground(const QString& accountID, QPointer<const QObject> context,
                                                  WriteDone done)
{
    const auto kept = m_keptTokens.find(accountID);
    if (kept == m_keptTokens.end())
        return false;
    // Stored again in its own place in the order: a token of a later sign-in stored since wins.
    const KeptToken token = kept->second;
    storeTokenInBackground(token.token, accountID, token.accountName, token.signIn, std::move(context),
                           std::move(done));
    return true;
}

void QMAccountManager::removeAccountInBackground(const QString& accountID, QPointer<const QObject> context,
                                                 WriteDone done)
{
    Write write;
    write.run = [this, accountID](QString* error) { return removeAccount(accountID, error); };
    writeInBackground(std::move(write), std::move(context), std::move(done));
}

void QMAccountManager::writeInBackground(Write write, QPointer<const QObject> context, WriteDone done)
{
    {
        std::lock_guard lock(m_read->mutex);
        ++m_read->writes;
    }
    // A quit cancels the keyring's calls (the write fails, and nobody hears it); the manager
    // waits for the write before it goes.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    struct Outcome
    {
        bool written = false;
        QString error;
    };
    auto outcome = std::make_shared<Outcome>();
    dw::runInBackground(
        QCoreApplication::instance(),
        [state = m_read, run = std::move(write.run), stop, outcome] {
            // Counted off even when the write throws, so that the manager's end never waits for it.
            struct Ended
            {
                ReadState* state;
                explicit Ended(ReadState* ofManager) : state(ofManager) {}
                Ended(const Ended&) = delete;
                Ended& operator=(const Ended&) = delete;
                ~Ended()
                {
                    {
                        std::lock_guard lock(state->mutex);
                        --state->writes;
                    }
                    state->readEnded.notify_all();
                }
            } const ended(state.get());
            const dw::Keychain::ScopedKeyringStop stopWithTheProgram(stop);
            outcome->written = run(&outcome->error);
        },
        [state = m_read, manager = this, outcome, failureChanges = write.failureChanges,
         storedAccountID = write.storedAccountID, settled = std::move(write.settled), context = std::move(context),
         done = std::move(done)] {
            if (!state->alive)
                return;
            if (settled)
                settled(outcome->written);
            // A failure always has words for the seller, even where the keychain gave none.
            const QString error = outcome->written           ? QString()
                                  : outcome->error.isEmpty() ? dw::localized("The keyring did not store the change.")
                                                             : outcome->error;
            if (outcome->written || failureChanges)
                manager->postChange(error, storedAccountID);
            if (context && done)
                done(outcome->written, error);
        },
        stop);
}

void QMAccountManager::removeAllAccountWithAccountName(const QString& accountName, const QString& description)
{
    QString error;
    const auto items = m_keychain.itemsWithDescription(description, &error);
    if (!items) {
        dw::consoleWrite(dw::format("ERROR in removeAccountWithAccountName:description: %@", error));
        return;
    }
    for (const auto& item : *items) {
        if (nameOf(item) != accountName)
            continue;
        if (!m_keychain.removeItems({item}, &error))
            dw::consoleWrite(dw::format("ERROR in removeAccountWithAccountID: %@", error));
    }
    if (description == tokenDescription())
        forgetStoredOrder(m_storedOrderByName, m_storedOrderByID, accountName);
}

QString QMAccountManager::tokenForAccountID(const QString& accountID) const
{
    return accountDescriptionForAccountID(accountID).value(QStringLiteral("token")).toString();
}

QString QMAccountManager::nameForAccountID(const QString& accountID) const
{
    return accountDescriptionForAccountID(accountID).value(QStringLiteral("name")).toString();
}

QDateTime QMAccountManager::tokenDownloadDateForAccountID(const QString& accountID) const
{
    return accountDescriptionForAccountID(accountID).value(QStringLiteral("modDate")).toDateTime();
}

QString QMAccountManager::tokenForAccountName(const QString& accountName) const
{
    for (const auto& account : accountDescriptions()) {
        if (account.value(QStringLiteral("name")).toString() == accountName)
            return account.value(QStringLiteral("token")).toString();
    }
    return {};
}

bool QMAccountManager::setToken(const QString& token, const QString& accountID, QString* error)
{
    return m_keychain.changePassword(token, accountID, tokenDescription(), error);
}

bool QMAccountManager::setName(const QString& name, const QString& accountID, QString* error)
{
    return m_keychain.changeAccountName(name, accountID, tokenDescription(), error);
}

bool QMAccountManager::hasAccount() const
{
    return !accountDescriptions().isEmpty();
}

bool QMAccountManager::hasAccountWithAccountID(const QString& accountID) const
{
    return !accountDescriptionForAccountID(accountID).isEmpty();
}

bool QMAccountManager::hasAccountWithName(const QString& accountName) const
{
    for (const auto& account : accountDescriptions()) {
        if (account.value(QStringLiteral("name")).toString() == accountName)
            return true;
    }
    return false;
}

QStringList QMAccountManager::accountIDs() const
{
    QStringList ids;
    for (const auto& account : accountDescriptions()) {
        if (account.contains(QStringLiteral("accountID")))
            ids.append(account.value(QStringLiteral("accountID")).toString());
    }
    return ids;
}

QStringList QMAccountManager::paypalAdresses() const
{
    QStringList addresses;
    for (const QString& accountID : accountIDs()) {
        const QString address = payPalAddressForAccountID(accountID);
        if (!address.isEmpty())
            addresses.append(address);
    }
    return addresses;
}

void QMAccountManager::setPayPalAddress(const QString& address, const QString& accountID)
{
    dw::UserDefaults::standard().setObject(address, perAccountKey("PayPalEmailAddressPrefix", accountID));
}

QString QMAccountManager::payPalAddressForAccountID(const QString& accountID) const
{
    return dw::UserDefaults::standard().stringForKey(perAccountKey("PayPalEmailAddressPrefix", accountID));
}

void QMAccountManager::setSkypeID(const QString& skypeID, const QString& accountID)
{
    dw::UserDefaults::standard().setObject(skypeID, perAccountKey("SkypeIDPrefix", accountID));
}

QString QMAccountManager::skypeIDForAccountID(const QString& accountID) const
{
    return dw::UserDefaults::standard().stringForKey(perAccountKey("SkypeIDPrefix", accountID));
}

QVariantMap QMAccountManager::paypalAPICredentialsForPaypalEmail(const QString& email) const
{
    QString error;
    const QString text = m_keychain.passwordForItemWithAccountID(email, payPalDescription(), &error);
    if (text.isNull())
        return {};
    const auto credentials = dw::plist::read(text.toUtf8(), &error);
    if (!credentials || credentials->typeId() != QMetaType::QVariantMap) {
        dw::consoleWrite(dw::format("ERROR in paypalAPICredentialsForPaypalEmail: %@", error));
        return {};
    }
    return credentials->toMap();
}

void QMAccountManager::setPaypalAPICredentials(const QVariantMap& credentials, const QString& email)
{
    const QString text = QString::fromUtf8(dw::plist::write(credentials, dw::plist::Format::Xml));
    QString error;
    if (m_keychain.changePassword(text, email, payPalDescription(), &error))
        return;
    if (!m_keychain.createNewGenericPasswordItemForAccountName(email, email, payPalDescription(), text, &error))
        dw::consoleWrite(dw::format("ERROR in setPaypalAPICredentials:forPaypalEmail: %@", error));
}

bool QMAccountManager::haveCompletePaypalCredentialsForAccountID(const QString& accountID) const
{
    const QString address = payPalAddressForAccountID(accountID);
    if (address.isEmpty())
        return false;
    const QVariantMap credentials = paypalAPICredentialsForPaypalEmail(address);
    for (const char* key : {"username", "password", "signature"}) {
        if (credentials.value(QLatin1String(key)).toString().isEmpty())
            return false;
    }
    return true;
}

void QMAccountManager::updateKeychainItems()
{
    QString error;
    if (!m_keychain.updateKeychainItemsWithDescription(tokenDescription(), &error))
        dw::consoleWrite(dw::format("ERROR: -[QMAccountManager updateKeychainItems]: %@", error));
}
