#pragma once
// The user's keychain: passwords and tokens kept by the desktop's Secret Service (gnome-keyring,
// KWallet), spoken to through libsecret over D-Bus.
//
// Generic passwords are found by service and account (eBay tokens, the store's API
// credentials); internet passwords by server, account, protocol and port (FTP and WebDAV
// picture servers). Every item is stored through libsecret's own store: storing an item with the
// same key replaces it in one step (a failed store leaves the old password in place), and a keyring
// without a default keyring makes one as libsecret stores into it (the desktop asks the user to
// choose the new keyring's password; dismissed, the store fails naming it). Secrets cross the bus
// in the session libsecret opens, which is encrypted wherever the keyring offers it. An item the
// keyring keeps locked is unlocked through the keyring's prompt (the desktop asks the user for the
// keyring's password); one that stays locked, its prompt dismissed, fails the call as locked, never
// reads as no item.
//
// Every call is synchronous and blocks on D-Bus. A keyring that has not answered within
// kKeyringCallSeconds is slow, not absent: the call is told to the slow-keyring listener
// (setSlowKeyringListener, or the thread's own ScopedKeyringPatience) and goes on waiting for the
// answer up to the session bus's own limit of a call (kKeyringPatienceSeconds), then fails with
// "The keyring did not answer". A call that waits for the user at the keyring's prompt waits up to
// kKeyringPromptSeconds, then fails saying that the password asked for was not given (the user
// left the prompt unanswered, not the keyring its call). Only a call on the main thread of a
// program with windows gives up at the first limit. Without a D-Bus session every call fails at
// once (keyringSessionProblem()); none launches a bus. Call from a worker, never from the main thread
// (a window would stop drawing meanwhile) nor with a lock held that the main thread needs.
// Failures return false / nullopt with a reason that never contains the secret.
//
//     QString error;
//     if (!dw::Keychain::setGenericPassword("eBay", accountID, token, "Quillmart Vodar eBay Token", &error))
//         QMLogError("%@", error);
//     std::optional<QString> token = dw::Keychain::genericPassword("eBay", accountID);

#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace dw::Keychain {

// How long one call waits for the keyring before it is told slow (or, on a window's main thread,
// cancelled): a call the keyring answers at once. And how long one that waits for the user to
// unlock the keyring at its prompt waits for the answer.
inline constexpr int kKeyringCallSeconds = 5;
inline constexpr int kKeyringPromptSeconds = 120;

// How long a call waits for a slow keyring in all: the session bus's own limit of a D-Bus call
// (GDBus's 25 s), past which libsecret's calls end anyway. A keyring slower than that is named as
// one that did not answer.
inline constexpr int kKeyringPatienceSeconds = 25;

// Who hears that a keyring call has passed its limit and waits on: `listener` is called once per
// call, on another thread, with the words a call given up says ("The keyring did not answer
// within 5 seconds."). The program with windows tells the seller; without a listener the words go
// to the console. Any thread; returns the listener it replaces.
using SlowKeyringListener = std::function<void(const QString& why)>;
SlowKeyringListener setSlowKeyringListener(SlowKeyringListener listener);

// The keyring calls of the thread that makes this tell `slow` instead of the process's listener
// when they pass their limit (the account list's read, which keeps what it was told). For the
// thread's lifetime of this object.
class ScopedKeyringPatience
{
public:
    explicit ScopedKeyringPatience(std::function<void(const QString& why)> slow);
    ~ScopedKeyringPatience();
    ScopedKeyringPatience(const ScopedKeyringPatience&) = delete;
    ScopedKeyringPatience& operator=(const ScopedKeyringPatience&) = delete;

private:
    std::shared_ptr<const std::function<void(const QString&)>> m_previous;
};

// Why the keyring cannot be reached at all, in words for the user; null when a D-Bus session bus
// is there to ask it on. Without one (no DBUS_SESSION_BUS_ADDRESS, no $XDG_RUNTIME_DIR/bus) no call
// is made: GLib would launch a bus of its own, which starts a keyring daemon, and both would stay
// after the program ends.
QString keyringSessionProblem();

// Whether the calling thread may wait for the keyring: any but the main thread of a program with
// windows (a QGuiApplication), whose windows stop drawing meanwhile. A command-line tool's main
// thread draws none and may.
bool mayWaitForKeyring();

// The keyring calls of the thread that makes this are cancelled at once, and fail saying the
// program is quitting, once `stop` is raised (a background piece's stop flag, raised when the
// application quits): a quit never waits for a keyring that does not answer or for the user at
// its unlock prompt. For the thread's lifetime of this object.
class ScopedKeyringStop
{
public:
    explicit ScopedKeyringStop(std::shared_ptr<const std::atomic<bool>> stop);
    ~ScopedKeyringStop();
    ScopedKeyringStop(const ScopedKeyringStop&) = delete;
    ScopedKeyringStop& operator=(const ScopedKeyringStop&) = delete;

private:
    std::shared_ptr<const std::atomic<bool>> m_previous;
};

std::optional<QString> genericPassword(const QString& service, const QString& account, QString* error = nullptr);
[[nodiscard]] bool setGenericPassword(const QString& service, const QString& account, const QString& password,
                                      const QString& label, QString* error = nullptr);
// True when the item is gone afterwards (also when there was none).
bool removeGenericPassword(const QString& service, const QString& account, QString* error = nullptr);

struct InternetKey
{
    QString server;
    QString account;
    QString protocol; // "ftp", "http", "https", "smb", ...
    int port = 0;     // 0: any
    QString path;
};

std::optional<QString> internetPassword(const InternetKey& key, QString* error = nullptr);
[[nodiscard]] bool setInternetPassword(const InternetKey& key, const QString& password, const QString& label,
                                       QString* error = nullptr);
bool removeInternetPassword(const InternetKey& key, QString* error = nullptr);

// The first internet-password item for server, protocol and port, whatever its account: the
// account name and the password (both as stored). nullopt when there is none (`error` untouched)
// or when the keyring could not be read (`error` says why).
struct InternetCredentials
{
    QString account;
    QString password;
};
std::optional<InternetCredentials> internetCredentials(const QString& server, const QString& protocol, int port,
                                                       QString* error = nullptr);

} // namespace dw::Keychain
