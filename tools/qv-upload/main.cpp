// qv-upload: runs listing documents through the operation manager the way the application does,
// without a window.
//
//     qv-upload [--verify-only] [--continue-on-warnings] [--as-new-item] [--api URL] [--pictures URL]
//               [--token-file FILE | --token TOKEN] [--site ID] DOCUMENT...
//
// --api and --pictures name the Trading API and eBay picture-service addresses in place of those
// of the preferences (so that the tool can be pointed at a local server). The token is the
// default account's in the keyring, or the first line of --token-file (“-” reads standard
// input); --token still works for the scripts that use it, with a warning, since every local user
// can read a process's arguments. Every status change of an upload prints "DOCUMENT: status N (NAME)"
// ("status 1 (verifying)"); a run that waits on warnings is continued with --continue-on-warnings
// and cancelled otherwise.
// At the end one JSON object per document given, in their order, goes to standard output: its final
// status, whether it was listed (or verified), the eBay item ID, the fees, and every error and
// warning with its code and texts. Each document has its own outcome: one that cannot be read, or
// whose listing is refused, is said on standard error and in its object ("status" 5, failed, with
// the reason as its error), and nothing of it is sent; the others go all the same. A document
// given again in the run (by the same name, another name of its file, a link) goes once: the
// repeat says it was given already, naming the first mention, whose result is its outcome; a copy
// of a document given before it holds the same listing and is refused so too, unless
// --as-new-item lists each as an item of its own (which a copy of the same bytes is not).
// Exit status: 0 when every document was listed (or verified), 1 when any was not, 2 on wrong usage.
// A run that cannot begin (no token, no account, no category stores) says why on standard error,
// sends nothing and exits with 1, before any document's object.
//
// A listing is prepared as the application prepares it (QMListingPreparation): the seller's
// preferences (the same file the application writes, which the tool reads and never writes: what
// it changes, such as the counter that names the pictures' upload copies, lasts for its run), the
// listing's checks, the account's data and the location defaults. A listing the application would
// refuse is refused here with the same text, on standard error, before anything of it is sent.
// An amount a document holds as text that is no amount ("abc", "1.5e3") is no price nor cost to
// send 0.00 in place of: the document is not listed, each such text named.
// Without the category stores' model files the tool refuses to send at all: the requests would
// lack what the stores add. While another program holds the category stores (writing them), the
// run waits for it before the checks, within one bound (QMCategoryDataSource::kWaitBound) that its
// uploads share: a listing whose data is still held is refused as "Category Data Busy", and one
// whose stores are taken after its verification goes out with what was verified.
//
// The listings are turned into eBay's requests with the services the application installs (its
// category stores, design templates and description generator), so the tool sends what the
// application would send. The pictures taken out of the documents and their upload copies live in
// a folder of the run (in the temporary folder), removed at its end; a run that was killed leaves
// its folder to the next run, which removes it. No upload records are kept. A listing whose
// answer from eBay was lost is listed again under the same UUID (shared with the application), so
// a second attempt, from here or from the application, cannot list it twice. When eBay answers that
// it listed the listing before from another content (the document was changed after the lost
// answer, or is a copy of the file that sent it), the tool says what eBay holds (its number and
// the title sent; "listedEarlier" in the JSON object) and exits with 1: the document as it is was
// not listed. A document whose earlier attempt never had its answer (the program or a run ended
// while eBay had it) is said on standard error as it is read, with what to do. A copy of a
// document whose outcome is outstanding (its answer was lost, or the file
// does not hold it yet) is refused, naming the original, and nothing of it is sent.
// --as-new-item lists each document as a new item of its own instead (such a copy, or one whose
// original is gone); retried with or without it, moved or renamed, the same document goes out
// under the same UUID.
//
// Each document's pictures are taken out on workers, the documents in their order, while the
// listings are checked; a document goes to eBay as soon as its own pictures are there, so the first
// call leaves at once and later documents are read while earlier ones are sent. A document whose
// pictures cannot be written fails alone, with the reason.

#include "DWEBay2/DWEbayConnector.h"
#include "DWEBay2/types/EBayAbstractResponseType.h"
#include "DWEBay2/types/EBayAmountType.h"
#include "DWEBay2/types/EBayFeeType.h"
#include "DWEBay2/types/EBayFeesType.h"
#include "DWKit/NSString+DWExtensions.h"
#include "Operations/QMAccountManager.h"
#include "Operations/QMAddItemOperation.h"
#include "Operations/QMEbayImageTransformer.h"
#include "Operations/QMGenericAddImageOperation.h"
#include "Operations/QMOperationManager.h"
#include "Operations/QMVerifyAddItemOperationEnvelope.h"
#include "model/DWEbayPreferencesManager.h"
#include "model/QMAccountDataSource.h"
#include "model/QMEbayImage.h"
#include "model/QMEbayItem.h"
#include "model/QMEbayItemContainer.h"
#include "model/QMEbayItemValidator.h"
#include "model/QMError.h"
#include "model/QMErrorEnvelope.h"
#include "model/QMListingSiteFit.h"
#include "model/QMListingUUIDStore.h"
#include "model/QMPreferencesManager.h"
#include "model/QMSiteDescriptionManager.h"
#include "modelservices/QMListingPreparation.h"
#include "modelservices/QMModelServices.h"
#include "platform/core/AlertPresenter.h"
#include "platform/core/AllocatorTuning.h"
#include "platform/core/BackgroundWork.h"
#include "platform/core/ConsoleLog.h"
#include "platform/core/ConsoleOutput.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/PrintableText.h"
#include "platform/core/UserDefaults.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QMap>
#include <QObject>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <future>
#include <map>
#include <thread>
#include <unistd.h>

namespace {

struct Options
{
    bool verifyOnly = false;
    bool continueOnWarnings = false;
    bool asNewItem = false;
    QString api;
    QString pictures;
    QString token;
    QString tokenFile;
    qint64 siteID = -1;
    QStringList documents;
};

int usage()
{
    dw::printText(stderr, QStringLiteral("usage: qv-upload [--verify-only] [--continue-on-warnings] [--as-new-item] "
                                         "[--api URL] [--pictures URL] [--token-file FILE | --token TOKEN] [--site ID] "
                                         "DOCUMENT...\n"
                                         "Prints one JSON line per document with its outcome. Exit status: 0 when "
                                         "every document was listed (or verified), 1 when any was not, 2 on wrong "
                                         "usage.\n"));
    return 2;
}

// Alerts quote eBay's texts and the listing's title: shown, never obeyed, by the terminal. A JSON
// line keeps its controls as JSON escapes, so that it stays JSON.
// What a status number of an upload means, for a reader of the progress lines. The last status
// also ends a run given up.
QString statusName(int status, bool cancelled)
{
    switch (status) {
    case QMAddItemOperationEnvelope::Created:
        return QStringLiteral("waiting to start");
    case QMAddItemOperationEnvelope::Verifying:
        return QStringLiteral("verifying");
    case QMAddItemOperationEnvelope::UploadingPictures:
        return QStringLiteral("uploading pictures");
    case QMAddItemOperationEnvelope::AddingItem:
        return QStringLiteral("adding the item");
    case QMAddItemOperationEnvelope::WaitingOnWarnings:
        return QStringLiteral("waiting on warnings");
    case QMAddItemOperationEnvelope::Failed:
        return QStringLiteral("failed");
    case QMAddItemOperationEnvelope::Finished:
        return cancelled ? QStringLiteral("cancelled") : QStringLiteral("finished");
    default:
        return QStringLiteral("unknown");
    }
}

using dw::printLine;

std::optional<Options> parse(const QStringList& arguments)
{
    Options options;
    for (qsizetype index = 0; index < arguments.size(); ++index) {
        const QString& argument = arguments.at(index);
        const bool hasValue = index + 1 < arguments.size();
        if (argument == QLatin1String("--verify-only")) {
            options.verifyOnly = true;
        } else if (argument == QLatin1String("--continue-on-warnings")) {
            options.continueOnWarnings = true;
        } else if (argument == QLatin1String("--as-new-item")) {
            options.asNewItem = true;
        } else if (argument == QLatin1String("--api") && hasValue) {
            options.api = arguments.at(++index);
        } else if (argument == QLatin1String("--pictures") && hasValue) {
            options.pictures = arguments.at(++index);
        } else if (argument == QLatin1String("--token") && hasValue) {
            options.token = arguments.at(++index);
        } else if (argument == QLatin1String("--token-file") && hasValue) {
            options.tokenFile = arguments.at(++index);
        } else if (argument == QLatin1String("--site") && hasValue) {
            bool ok = false;
            options.siteID = arguments.at(++index).toLongLong(&ok);
            if (!ok || options.siteID < 0)
                return std::nullopt;
        } else if (argument.startsWith(QLatin1String("--"))) {
            return std::nullopt;
        } else {
            options.documents << argument;
        }
    }
    if (options.documents.isEmpty() || (!options.token.isNull() && !options.tokenFile.isNull()))
        return std::nullopt;
    return options;
}

// The token given to the tool, as the token of the seller's default account: the checks that ask
// for a token count it, and the account's other data (its PayPal address) is read from the
// preferences as the application reads it.
class GivenToken final : public QMAccountDataSource
{
public:
    explicit GivenToken(QString token) : m_token(std::move(token)) {}
    QString defaultAccountID() const override
    {
        const QString stored = DWEbayPreferencesManager::sharedInstance().defaultAccountID();
        return stored.isEmpty() ? QStringLiteral("qv-upload") : stored;
    }
    QString tokenForAccountID(const QString&) const override { return m_token; }
    QString payPalAddressForAccountID(const QString& accountID) const override
    {
        return QMAccountManager::sharedQMAccountManager()->payPalAddressForAccountID(accountID);
    }

private:
    QString m_token;
};

// The token of --token-file: the file's first line ("-": standard input). Null with a reason when
// there is none.
QString readTokenFile(const QString& path, QString* error)
{
    QFile file;
    const bool opened = path == QLatin1String("-") ? file.open(stdin, QIODevice::ReadOnly)
                                                   : (file.setFileName(path), file.open(QIODevice::ReadOnly));
    if (!opened) {
        *error = QStringLiteral("cannot read the token file %1: %2").arg(path, file.errorString());
        return QString();
    }
    // A token is a few kilobytes at most; the first line is all that is read.
    QString token = QString::fromUtf8(file.readLine(qint64(64) * 1024)).trimmed();
    if (token.isEmpty()) {
        *error = QStringLiteral("the token file %1 holds no token").arg(path);
        return QString();
    }
    return token;
}

// The validator's alerts, which the application shows, go to standard error, named by the
// document being prepared; each answers its first button, which never lets a refused listing go,
// or the safe choice of an alert that offers to list.
class PrintedAlerts final : public dw::AlertPresenter
{
public:
    PrintedAlerts() : m_previous(dw::setAlertPresenter(this)) {}
    ~PrintedAlerts() override { dw::setAlertPresenter(m_previous); }
    PrintedAlerts(const PrintedAlerts&) = delete;
    PrintedAlerts& operator=(const PrintedAlerts&) = delete;

    void setDocument(const QString& path)
    {
        m_document = path;
        m_told.clear();
    }
    // What was told of the document since it was set, each alert as printed after its name.
    QString told() const { return m_told.join(u'\n'); }
    dw::AlertResponse runModal(const dw::AlertRequest& request) override
    {
        m_told << QStringLiteral("%1: %2").arg(request.messageText, request.informativeText);
        printLine(stderr, QStringLiteral("qv-upload: %1: %2").arg(m_document, m_told.last()));
        return {dw::unchosenAnswer(request)};
    }

private:
    dw::AlertPresenter* m_previous;
    QString m_document;
    QStringList m_told;
};

class Connectors final : public QMOperationManagerDelegate
{
public:
    explicit Connectors(const Options& options)
    {
        const auto& preferences = QMPreferencesManager::sharedInstance();
        m_api = options.api.isEmpty() ? preferences.APIURL() : options.api;
        m_pictures = options.pictures.isEmpty() ? m_api : options.pictures;
        m_siteID = options.siteID >= 0 ? options.siteID : preferences.defaultSiteID();
        m_devID = preferences.devID();
        m_appID = preferences.appID();
        m_certID = preferences.certID();
    }
    std::unique_ptr<DWEbayConnector> standardEbayConnector() override { return connector(m_api); }
    std::unique_ptr<DWEbayConnector> pictureServiceConnector() override { return connector(m_pictures); }

private:
    std::unique_ptr<DWEbayConnector> connector(const QString& url) const
    {
        auto made = std::make_unique<DWEbayConnector>(url, m_siteID, kCompatibilityLevel);
        made->setEbayDeveloperID(m_devID);
        made->setEbayApplicationID(m_appID);
        made->setEbayCertificateID(m_certID);
        return made;
    }
    static constexpr qint64 kCompatibilityLevel = 747;
    QString m_api;
    QString m_pictures;
    qint64 m_siteID = 0;
    QString m_devID;
    QString m_appID;
    QString m_certID;
};

struct Document
{
    QString path;
    std::shared_ptr<QMEbayItem> item; // null when the document could not be read
    std::shared_ptr<QMEbayItemContainer> container;
    // Why nothing of it goes to eBay: it could not be read, or its listing was refused before
    // anything was sent. Null while it goes.
    QString unsent;
};

// Whether two names lead to one file (the same name, a relative and an absolute one, a link).
bool isSameFile(const QString& first, const QString& second)
{
    std::error_code error;
    return std::filesystem::equivalent(std::filesystem::path(QFile::encodeName(first).toStdString()),
                                       std::filesystem::path(QFile::encodeName(second).toStdString()), error) &&
           !error;
}

std::shared_ptr<QMEbayItemContainer> readDocument(const QString& path, QString* error)
{
    // Read as the program reads a document: only an ordinary file of a document's size. The
    // pictures' bytes stay in the file until they are imported.
    const auto containers =
        QMEbayItemContainer::containersFromDocumentFile(path, QMEbayItemContainer::kMaximumDocumentBytes, error);
    if (!containers)
        return nullptr;
    const auto& container = containers->first();
    // The file the listing lies in tells it from a copy whose answer from eBay is outstanding.
    container->item()->setDocumentPath(QFileInfo(path).canonicalFilePath());
    // Operations and the description find a listing by its unique ID: one a document holds none
    // of (an older release's, a script's) gets one, as the window's open gives every listing.
    if (container->item()->uniqueID().isEmpty())
        container->item()->setUniqueID(dw::UUID());
    return container;
}

// How many documents' pictures are taken out before every listing passed its checks: enough for
// the first calls, and few to wait for when a later listing is refused.
constexpr qsizetype kPictureImportsAhead = 4;

// The documents read on workers, a few at a time and in their order, while the main thread takes
// each as it comes: reading a hundred documents one after the other held the first call back.
class DocumentReads
{
public:
    explicit DocumentReads(const QStringList& paths)
    {
        m_readers.setMaxThreadCount(std::clamp(QThread::idealThreadCount() / 2, 1, 4));
        for (const QString& path : paths) {
            auto task = std::make_shared<std::packaged_task<Read()>>([path] {
                Read read;
                read.container = readDocument(path, &read.error);
                return read;
            });
            m_reads.push_back(task->get_future());
            dw::startInBackgroundPool(m_readers, [task] { (*task)(); });
        }
    }
    // The document of `index` once it is read; null with the reason when it cannot be.
    std::shared_ptr<QMEbayItemContainer> take(qsizetype index, QString* error)
    {
        try {
            Read read = m_reads.at(std::size_t(index)).get();
            *error = read.error;
            return read.container;
        } catch (const std::exception& e) {
            *error = QString::fromUtf8(e.what());
            return nullptr;
        }
    }

private:
    struct Read
    {
        std::shared_ptr<QMEbayItemContainer> container;
        QString error;
    };
    std::vector<std::future<Read>> m_reads;
    QThreadPool m_readers; // last: its destructor waits for the reads begun
};

// The listing fitted to its eBay site as the application fits a document it opens, each value it
// loses or that changes named on standard error: the request leaves nothing out unsaid. An amount
// whose text is no amount ("abc", "1.5e3") is no price nor cost to send in its place: the answer is
// why the document is not listed (null when it may be).
QString sayWhatTheSiteDoesNotOffer(const QString& path, QMEbayItem& item)
{
    using Kind = QMListingSiteFit::Kind;
    QStringList noAmounts;
    for (const auto& change : QMListingSiteFit::fitToItsSite(item)) {
        if (!change.noAmount.isEmpty()) {
            noAmounts << change.noAmount;
            continue;
        }
        // The country is none the program knows, whatever the site offers.
        if (change.kind == Kind::Country) {
            printLine(stderr, QStringLiteral("qv-upload: %1: changed the %2: %3")
                                  .arg(path, QMListingSiteFit::kindName(change.kind), change.text));
            continue;
        }
        // An older release kept the amount as typed; it is read so, in the tool's locale.
        if (change.kind == Kind::Amount) {
            printLine(stderr, QStringLiteral("qv-upload: %1: read the %2 an older release kept as typed: %3")
                                  .arg(path, QMListingSiteFit::kindName(change.kind), change.text));
            continue;
        }
        const bool changed = change.kind == Kind::Duration || change.kind == Kind::Currency;
        printLine(stderr, (changed ? QStringLiteral("qv-upload: %1: changed the %2 its eBay site does not offer: %3")
                                   : QStringLiteral("qv-upload: %1: removed the %2 its eBay site does not offer: %3"))
                              .arg(path, QMListingSiteFit::kindName(change.kind), change.text));
    }
    if (noAmounts.isEmpty())
        return QString();
    return QStringLiteral("not listed: %1; enter the amounts again in the application")
        .arg(noAmounts.join(QStringLiteral("; ")));
}

// The documents' pictures taken out into files (from which they are uploaded) on workers, the
// documents in their order, while the earlier documents are sent: a document goes to eBay once
// its own pictures are there, not once every document's are.
class PictureImports
{
public:
    explicit PictureImports(const QList<Document>& documents) : m_documents(documents) {}
    // A run that ends early (a document refused) ends no picture halfway into its folder: the
    // writings begun are waited for, and nobody hears of them any more.
    ~PictureImports()
    {
        m_imported = nullptr;
        if (m_errors.size() == m_started)
            return;
        QEventLoop writing;
        m_settled = [&] {
            if (m_errors.size() == m_started)
                writing.quit();
        };
        writing.exec();
    }
    PictureImports(const PictureImports&) = delete;
    PictureImports& operator=(const PictureImports&) = delete;

    // Starts taking out the pictures of the documents of the list not begun yet, at most `count`
    // of them (-1: all).
    void start(qsizetype count = -1)
    {
        const qsizetype end = count < 0 ? m_documents.size() : std::min(m_documents.size(), m_started + count);
        for (; m_started < end; ++m_started) {
            const qsizetype index = m_started;
            // Nothing of a document that does not go is taken out: it is settled as it is.
            if (!m_documents.at(index).unsent.isNull()) {
                m_errors.insert(index, QString());
                if (m_imported)
                    m_imported(index, QString());
                continue;
            }
            m_documents.at(index).container->importImagesInBackground(
                &m_context,
                [this, index](const QString& error) {
                    // Each picture takes its file here, on the main thread, before any worker sees it.
                    if (error.isNull()) {
                        for (const auto& picture : m_documents.at(index).item->images())
                            (void)picture->imageFilePath();
                    }
                    m_errors.insert(index, error);
                    if (m_imported)
                        m_imported(index, error);
                    if (m_settled)
                        m_settled();
                },
                nullptr, nullptr, QMEbayItemContainer::ImportStart::Now);
        }
    }
    // Called on the main thread for each document whose pictures are there (or could not be
    // written: the reason); those done already are called at once.
    void onImported(std::function<void(qsizetype index, const QString& error)> imported)
    {
        m_imported = std::move(imported);
        for (auto it = m_errors.cbegin(); it != m_errors.cend(); ++it)
            m_imported(it.key(), it.value());
    }
    bool allImported() const { return m_errors.size() == m_documents.size(); }
    QString errorOf(qsizetype index) const { return m_errors.value(index); }

private:
    QObject m_context;
    const QList<Document>& m_documents;
    qsizetype m_started = 0;
    QMap<qsizetype, QString> m_errors;
    std::function<void(qsizetype, const QString&)> m_imported;
    std::function<void()> m_settled;
};

void addErrors(QJsonArray& list, QList<const QMError*>& seen, const std::shared_ptr<QMErrorEnvelope>& envelope)
{
    if (!envelope)
        return;
    for (const auto& error : envelope->errors()) {
        if (!error || seen.contains(error.get()))
            continue;
        seen << error.get();
        list.append(QJsonObject{{QStringLiteral("code"), error->code()},
                                {QStringLiteral("level"), error->level()},
                                {QStringLiteral("message"), error->message()},
                                {QStringLiteral("shortMessage"), error->shortMessage()}});
    }
    if (!envelope->eBayMessage().isEmpty() && !seen.contains(nullptr)) {
        seen << nullptr;
        list.append(QJsonObject{{QStringLiteral("code"), QString()},
                                {QStringLiteral("level"), QStringLiteral("message")},
                                {QStringLiteral("message"), envelope->eBayMessage()},
                                {QStringLiteral("shortMessage"), QString()}});
    }
}

QJsonObject feesOfResponse(const std::shared_ptr<EBayAbstractResponseType>& response)
{
    QJsonObject fees;
    if (!response)
        return fees;
    const auto all = std::dynamic_pointer_cast<EBayFeesType>(
        DWGeneratedObject::objectFromVariant(response->valueForKey(QStringLiteral("fees"))));
    if (!all || !all->fees())
        return fees;
    for (const auto& fee : *all->fees()) {
        if (fee && fee->fee())
            fees.insert(fee->name(), QString::number(fee->fee()->contents(), 'f', 2));
    }
    return fees;
}

bool accepted(const std::shared_ptr<EBayAbstractResponseType>& response)
{
    return response && (response->ack() == QLatin1String("Success") || response->ack() == QLatin1String("Warning"));
}

// The JSON line of a document nothing of which went to eBay, with the reason: it could not be read,
// its listing was refused, or its pictures could not be taken out. `outcome` is "listed" or
// "verified".
void reportUnsent(const QString& path, const QString& reason, const QString& outcome)
{
    const QJsonObject result{
        {QStringLiteral("document"), path},
        {QStringLiteral("status"), QMAddItemOperationEnvelope::Failed},
        {outcome, false},
        {QStringLiteral("itemID"), QJsonValue()},
        {QStringLiteral("fees"), QJsonObject()},
        {QStringLiteral("errors"), QJsonArray{QJsonObject{{QStringLiteral("code"), QString()},
                                                          {QStringLiteral("level"), QStringLiteral("error")},
                                                          {QStringLiteral("message"), reason},
                                                          {QStringLiteral("shortMessage"), QString()}}}}};
    printLine(stdout, QString::fromUtf8(QJsonDocument(result).toJson(QJsonDocument::Compact)),
              dw::PrintableEscape::Json);
}

// Prints one JSON line per document, in the order given, with what became of it (and, on standard
// error, what the seller must know of a listing eBay held from an earlier attempt); true when every
// document was listed now.
bool reportResults(const QList<Document>& documents, PictureImports& imports,
                   const QList<std::shared_ptr<QMAddItemOperationEnvelope>>& envelopes)
{
    bool allListed = true;
    for (qsizetype index = 0; index < envelopes.size(); ++index) {
        const auto& envelope = envelopes.at(index);
        if (!envelope) {
            allListed = false;
            const QString& unsent = documents.at(index).unsent;
            reportUnsent(documents.at(index).path, unsent.isNull() ? imports.errorOf(index) : unsent,
                         QStringLiteral("listed"));
            continue;
        }
        QJsonArray errors;
        QList<const QMError*> seen;
        if (const auto& verify = envelope->verifyAddItemOperation())
            addErrors(errors, seen, verify->errorEnvelope());
        for (const auto& upload : envelope->addImageOperations())
            addErrors(errors, seen, upload->errorEnvelope());
        const auto& add = envelope->auctionItemOperation();
        addErrors(errors, seen, add->errorEnvelope());
        addErrors(errors, seen, envelope->errorEnvelope());
        const auto response = add->addItemResponse();
        const QString itemID = response ? response->valueForKey(QStringLiteral("itemID")).toString() : QString();
        const bool listed = envelope->status() == QMAddItemOperationEnvelope::Finished && accepted(response) &&
                            !itemID.isEmpty() && !(add->errorEnvelope() && add->errorEnvelope()->hasError());
        // eBay holds the listing as an earlier attempt sent it: the document as it is was not listed.
        const auto earlier = listed ? add->listedEarlier() : std::nullopt;
        allListed = allListed && listed && !earlier;
        QJsonObject result{{QStringLiteral("document"), documents.at(index).path},
                           {QStringLiteral("status"), envelope->status()},
                           {QStringLiteral("listed"), listed},
                           {QStringLiteral("itemID"), itemID.isEmpty() ? QJsonValue() : QJsonValue(itemID)},
                           {QStringLiteral("fees"), feesOfResponse(response)},
                           {QStringLiteral("errors"), errors}};
        if (earlier) {
            QString told = QStringLiteral("qv-upload: %1: eBay holds item %2 as an earlier attempt whose answer was "
                                          "lost sent it, titled “%3”; the changes made since are not on eBay")
                               .arg(documents.at(index).path, earlier->itemID, earlier->titleSent);
            if (earlier->sentFromAnotherFile)
                told += QStringLiteral(". That attempt was sent from another file: if this document is a copy of it, "
                                       "run again with --as-new-item to list it as a new item");
            printLine(stderr, told);
            result.insert(QStringLiteral("listedEarlier"),
                          QJsonObject{{QStringLiteral("itemID"), earlier->itemID},
                                      {QStringLiteral("titleSent"), earlier->titleSent},
                                      {QStringLiteral("sentFromAnotherFile"), earlier->sentFromAnotherFile}});
        }
        printLine(stdout, QString::fromUtf8(QJsonDocument(result).toJson(QJsonDocument::Compact)),
                  dw::PrintableEscape::Json);
    }
    return allListed;
}

// The pictures taken out of a listing's document into the run's folder, and the copies of them
// that were uploaded, go once the listing is done with, on a worker of their own, while later
// listings are sent: left to the run's end, the removal of a hundred documents' camera pictures (a
// gigabyte) and of their three hundred upload copies held the seller's wait after the last
// answer. Only files in the run's folder go; its destructor waits for the removals begun.
class ListingLeftovers
{
public:
    explicit ListingLeftovers(const QString& runFolder) : m_runFolder(QDir::cleanPath(runFolder) + u'/')
    {
        m_remover.setMaxThreadCount(1);
    }

    void removeFilesOf(const QMEbayItem& item, const QMAddItemOperationEnvelope& envelope)
    {
        QStringList candidates;
        for (const auto& picture : item.images())
            candidates << picture->imageFilePath() << picture->thumbFilePath();
        for (const auto& upload : envelope.addImageOperations())
            candidates << upload->sentCopyPath();
        QStringList files;
        for (const QString& path : std::as_const(candidates)) {
            if (!path.isEmpty() && QDir::cleanPath(path).startsWith(m_runFolder))
                files << path;
        }
        // A picture's file is shared with every picture of the same bytes in the run, whose
        // listings may not be sent yet: the transformer removes it with the last of them.
        if (!files.isEmpty())
            dw::startInBackgroundPool(
                m_remover, [files] { QMEbayImageTransformer::sharedInstance()->releasePictureFiles(files); });
    }

private:
    QString m_runFolder;
    QThreadPool m_remover; // last: waits for its removals before the folder's name goes
};

int runUploads(QCoreApplication& app, const Options& options, const QList<Document>& documents, PictureImports& imports,
               QMOperationManager& manager, const QString& accountID, const QString& runFolder,
               QMCategoryDataSource::Deadline categoryDataDeadline)
{
    ListingLeftovers leftovers(runFolder);
    std::map<const void*, QString> pathOf;
    std::map<const void*, int> finished;
    auto& center = dw::NotificationCenter::defaultCenter();
    const dw::ScopedObservation statusObservation(
        center,
        center.addObserver(
            QLatin1String(kQMAddItemOperationEnvelopeStatusChangedNotification), nullptr,
            [&](const dw::Notification& note) {
                const auto found = pathOf.find(note.object.identity);
                if (found == pathOf.end())
                    return;
                const int status = note.userInfo.value(QLatin1String(kQMAddItemOperationEnvelopeStatusKey)).toInt();
                const auto envelope =
                    std::dynamic_pointer_cast<QMAddItemOperationEnvelope>(note.object.shared<DWNSOperationEnvelope>());
                printLine(stdout, QStringLiteral("%1: status %2 (%3)")
                                      .arg(found->second)
                                      .arg(status)
                                      .arg(statusName(status, envelope && envelope->allOperationsCanceled())));
            }));
    // Per document, its envelope once it was handed to the manager (none when its pictures could
    // not be written).
    QList<std::shared_ptr<QMAddItemOperationEnvelope>> envelopes(documents.size());
    qsizetype settled = 0;
    const auto allFinished = [&] {
        if (settled < documents.size())
            return false;
        for (const auto& envelope : envelopes) {
            if (envelope && finished[envelope.get()] == 0)
                return false;
        }
        return true;
    };
    const dw::ScopedObservation finishedObservation(
        center,
        center.addObserver(
            QLatin1String(kDWNSOperationEnvelopeQueueEnvelope_finished), nullptr, [&](const dw::Notification& note) {
                const auto envelope =
                    note.userInfo.value(QLatin1String(kDWNSUserInfoKeyEnvelope)).value<DWNSOperationEnvelopePtr>();
                ++finished[envelope.get()];
                for (qsizetype index = 0; index < envelopes.size(); ++index) {
                    if (envelope && envelopes.at(index).get() == envelope.get())
                        leftovers.removeFilesOf(*documents.at(index).item, *envelopes.at(index));
                }
                if (allFinished())
                    app.quit();
            }));
    const int uploadSystem = int(QMPreferencesManager::sharedInstance().defaultImageUploadingSystemTag());
    imports.onImported([&](qsizetype index, const QString& error) {
        ++settled;
        if (!documents.at(index).unsent.isNull()) {
            // Refused or unreadable: it was said, and it goes nowhere.
        } else if (error.isNull()) {
            // The status notifications are delivered later, so the envelope is known by then.
            const auto added = manager.addAddItemOperationsForEbayItems(
                {documents.at(index).item}, uploadSystem, false, false, false, false, accountID, categoryDataDeadline);
            if (!added.isEmpty()) {
                envelopes[index] = added.first();
                pathOf[added.first().get()] = documents.at(index).path;
            }
        } else {
            printLine(stderr, QStringLiteral("qv-upload: %1: %2").arg(documents.at(index).path, error));
        }
        if (allFinished())
            app.quit();
    });

    QTimer waiting;
    QObject::connect(&waiting, &QTimer::timeout, [&] {
        for (const auto& envelope : envelopes) {
            if (!envelope || !envelope->suspended())
                continue;
            const bool onlyWarnings = !envelope->allOperationsCanceled();
            if (!(options.continueOnWarnings && onlyWarnings))
                envelope->cancelAllOperations();
            envelope->continueExecution();
        }
    });
    waiting.start(20);
    if (!allFinished())
        app.exec();

    const bool allListed = reportResults(documents, imports, envelopes);
    return allListed ? 0 : 1;
}

// One verification of every document that goes (read, its listing not refused, its pictures taken
// out), then one JSON line per document in the order given; 0 when every document was verified.
int runVerifications(QCoreApplication& app, const QList<Document>& documents, const PictureImports& imports,
                     QMOperationManager& manager, const QString& accountID,
                     QMCategoryDataSource::Deadline categoryDataDeadline)
{
    QList<std::shared_ptr<QMEbayItem>> items;
    for (qsizetype index = 0; index < documents.size(); ++index) {
        if (documents.at(index).unsent.isNull() && imports.errorOf(index).isNull())
            items << documents.at(index).item;
    }
    std::shared_ptr<QMVerifyAddItemOperationEnvelope> envelope;
    if (!items.isEmpty()) {
        envelope = manager.addVerifyAddItemOperationsForEbayItems(items, accountID, QString(), true, false, false,
                                                                  categoryDataDeadline);
        QTimer waiting;
        QObject::connect(&waiting, &QTimer::timeout, [&] {
            if (envelope->fees().has_value() || envelope->queue() == nullptr)
                app.quit();
        });
        waiting.start(20);
        app.exec();
    }

    bool allVerified = true;
    qsizetype verified = 0;
    for (qsizetype index = 0; index < documents.size(); ++index) {
        if (!documents.at(index).unsent.isNull() || !imports.errorOf(index).isNull()) {
            allVerified = false;
            const QString& unsent = documents.at(index).unsent;
            reportUnsent(documents.at(index).path, unsent.isNull() ? imports.errorOf(index) : unsent,
                         QStringLiteral("verified"));
            continue;
        }
        const auto verify = std::dynamic_pointer_cast<QMVerifyAddItemOperation>(envelope->operations().at(verified++));
        QJsonArray errors;
        QList<const QMError*> seen;
        addErrors(errors, seen, verify->errorEnvelope());
        const bool passed =
            accepted(verify->response()) && !(verify->errorEnvelope() && verify->errorEnvelope()->hasError());
        allVerified = allVerified && passed;
        const QJsonObject result{{QStringLiteral("document"), documents.at(index).path},
                                 {QStringLiteral("status"),
                                  passed ? QMAddItemOperationEnvelope::Finished : QMAddItemOperationEnvelope::Failed},
                                 {QStringLiteral("verified"), passed},
                                 {QStringLiteral("itemID"), QJsonValue()},
                                 {QStringLiteral("fees"), feesOfResponse(verify->response())},
                                 {QStringLiteral("errors"), errors}};
        printLine(stdout, QString::fromUtf8(QJsonDocument(result).toJson(QJsonDocument::Compact)),
                  dw::PrintableEscape::Json);
    }
    return allVerified ? 0 : 1;
}

// The listings prepared as the application prepares them, each on its own: a refused one is said on
// standard error (the validator's words) and keeps why in its `unsent`, and the others go.
void prepare(const Options& options, QList<Document>& documents, const QString& accountID)
{
    PrintedAlerts alerts;
    QMEbayItemValidator validator;
    for (auto& document : documents) {
        if (!document.unsent.isNull())
            continue;
        alerts.setDocument(document.path);
        if (options.asNewItem && !options.verifyOnly)
            QMListingPreparation::giveListingAnIdentityOfItsOwn(*document.item);
        // A copy of a document given before it in this run holds the same listing: sent beside it,
        // it would be a second item of that listing, and the run would take the one for the other.
        const Document* original = nullptr;
        for (const Document& other : std::as_const(documents)) {
            if (&other == &document || options.verifyOnly)
                break;
            if (other.item && other.unsent.isNull() &&
                other.item->listingIdentity() == document.item->listingIdentity()) {
                original = &other;
                break;
            }
        }
        if (original) {
            // A new item's identity comes from the file's bytes, so that a retry finds its UUID: a
            // copy of the same bytes would go out as the same new item.
            document.unsent =
                (options.asNewItem
                     ? QStringLiteral("not listed: it holds the same bytes as “%1”, given before it in this run, "
                                      "and would go to eBay as the same new item")
                     : QStringLiteral("not listed: it holds the same listing as “%1”, given before it in this run; "
                                      "run again with --as-new-item naming only this copy to list it as a new item "
                                      "of its own"))
                    .arg(original->path);
            printLine(stderr, QStringLiteral("qv-upload: %1: %2").arg(document.path, document.unsent));
            continue;
        }
        // A copy of a document whose outcome is outstanding would become a second live item: only
        // the seller's --as-new-item lists it so.
        QString copyOf;
        const bool prepared =
            options.verifyOnly
                ? QMListingPreparation::prepareForVerification(validator, *document.item, accountID)
                : QMListingPreparation::checkListings(validator, {document.item}) &&
                      QMListingPreparation::prepareListings(validator, {document.item}, accountID, true,
                                                            QMListingPreparation::Copies::Refuse, &copyOf);
        const auto refuse = [&](const QString& reason) {
            document.unsent = reason;
            printLine(stderr, QStringLiteral("qv-upload: %1: %2").arg(document.path, reason));
        };
        if (!copyOf.isEmpty()) {
            refuse(QStringLiteral("not listed: it is a copy of “%1”, which went to eBay as the same listing and "
                                  "whose outcome that file does not hold yet; list “%1” to settle it, or run again "
                                  "with --as-new-item naming only this copy to list it as a new item of its own")
                       .arg(copyOf));
            continue;
        }
        if (!prepared) {
            // The validator has said why; a refusal it did not word is still one.
            document.unsent =
                alerts.told().isEmpty() ? QStringLiteral("not listed: its listing was refused") : alerts.told();
            continue;
        }
        // A document whose listing eBay holds already, by a run whose document was never saved or
        // by another program, would become a second live item: only the seller's --as-new-item
        // lists it so. Checked again, between programs, when the UUID is kept before the call.
        if (!options.verifyOnly) {
            const QStringList listed = QMListingUUIDStore::itemsListedElsewhere(document.item->listingIdentity(),
                                                                                document.item->startedAuctionItemIDs());
            // Given --as-new-item already, its new identity is that of a document of the same bytes
            // listed so: the flag cannot help.
            if (!listed.isEmpty())
                refuse(
                    (options.asNewItem
                         ? QStringLiteral("not listed: a document of the same bytes was listed on eBay as item %1 "
                                          "as a new item, and this one would go to eBay as that same item")
                         : QStringLiteral("not listed: it was listed on eBay as item %1, which the document does not "
                                          "hold; run again with --as-new-item to list it as a new item"))
                        .arg(listed.join(QStringLiteral(", "))));
        }
    }
}

int run(QCoreApplication& app, const Options& options, const QString& runFolder)
{
    // Every listing's fit to its site and its check ask the sites' table, read once: on a worker
    // from the start, while the services are installed and the documents read (the first
    // document's fit waited for it).
    const std::jthread siteTable([] { (void)QMSiteDescriptionManager::sharedInstance().siteDescriptionWithID(0); });
    QString token = options.token;
    if (!options.token.isNull()) {
        printLine(stderr, QStringLiteral("qv-upload: warning: a token given with --token can be read by other "
                                         "users of this computer; use --token-file or the keyring instead"));
    } else if (!options.tokenFile.isNull()) {
        QString error;
        token = readTokenFile(options.tokenFile, &error);
        if (token.isNull()) {
            printLine(stderr, QStringLiteral("qv-upload: %1").arg(error));
            return 1;
        }
    }

    // What the application installs, so that a listing goes out here as it does from there.
    if (!token.isNull())
        QMAccountDataSource::install(std::make_shared<GivenToken>(token));
    QString servicesError;
    if (!QMModelServices::install(token.isNull() ? QMModelServices::Accounts::Keychain
                                                 : QMModelServices::Accounts::AlreadyInstalled,
                                  &servicesError))
        printLine(stderr, QStringLiteral("qv-upload: warning: %1").arg(servicesError));
    if (const QStringList missing = QMModelServices::missingCategoryStoreModels(); !missing.isEmpty()) {
        printLine(stderr, QStringLiteral("qv-upload: the category stores' model files are missing (%1): nothing "
                                         "is sent without what the stores add to a listing")
                              .arg(missing.join(QStringLiteral(", "))));
        return 1;
    }
    // The copies of the documents' pictures stay in the run's folder, which goes with the run.
    QMEbayImageTransformer::setImageBackupDirectoryOverride(QDir(runFolder).filePath(QStringLiteral("pictures")));
    QMEbayItemContainer::registerArchiveClass();
    QList<Document> documents;
    // The first documents' pictures are taken out as soon as they are read, while the later ones
    // are read and the listings checked, so that the first calls leave early; the others once
    // every listing passed its checks.
    PictureImports imports(documents);
    DocumentReads reads(options.documents);
    for (qsizetype index = 0; index < options.documents.size(); ++index) {
        const QString& path = options.documents.at(index);
        QString error;
        const auto container = reads.take(index, &error);
        // The same file given again (by the same name or another) is one document, with one outcome:
        // the first mention's.
        const auto earlier = std::find_if(documents.begin(), documents.end(), [&](const Document& other) {
            return other.item && isSameFile(other.path, path);
        });
        if (container && earlier != documents.end()) {
            const QString reason =
                QStringLiteral("not %1: it was given already in this run, as “%2”, whose result is "
                               "its outcome")
                    .arg(options.verifyOnly ? QStringLiteral("verified again") : QStringLiteral("listed again"),
                         earlier->path);
            printLine(stderr, QStringLiteral("qv-upload: %1: %2").arg(path, reason));
            documents << Document{path, nullptr, nullptr, reason};
            continue;
        }
        if (!container) {
            // Said now, and again in its result; the documents after it go on.
            printLine(stderr, QStringLiteral("qv-upload: %1: %2").arg(path, error));
            documents << Document{path, nullptr, nullptr,
                                  error.isEmpty() ? QStringLiteral("The document cannot be read.") : error};
            continue;
        }
        documents << Document{path, container->item(), container, QString()};
        // The program or a run ended while eBay had the listing: the seller hears it before
        // anything else happens to it.
        if (const QString notice = QMListingUUIDStore::answerOutstandingNotice(container->item()->listingIdentity(),
                                                                               container->item()->documentPath());
            !notice.isEmpty())
            printLine(stderr, QStringLiteral("qv-upload: %1: %2").arg(path, notice));
        if (const QString unsent = sayWhatTheSiteDoesNotOffer(path, *container->item()); !unsent.isNull()) {
            documents.last().unsent = unsent;
            printLine(stderr, QStringLiteral("qv-upload: %1: %2").arg(path, unsent));
        }
        // After the fit: a document refused there has no pictures to take out.
        imports.start(kPictureImportsAhead);
    }

    const auto accounts = QMAccountDataSource::installed();
    const QString accountID = accounts ? accounts->defaultAccountID() : QString();
    if (accountID.isEmpty() || accounts->tokenForAccountID(accountID).isEmpty()) {
        // A keyring that failed keeps the accounts unknown, not absent: the seller who signed in is
        // told what stands in the way, never asked to sign in again.
        if (const QString problem = accounts ? accounts->keyringProblem() : QString(); !problem.isEmpty()) {
            printLine(stderr, QStringLiteral("qv-upload: the eBay account cannot be read from the desktop’s keyring: "
                                             "%1 Or pass --token-file FILE.")
                                  .arg(problem));
            return 1;
        }
        printLine(stderr, QStringLiteral("qv-upload: no token: sign in to an eBay account in the application, or "
                                         "pass --token-file FILE"));
        return 1;
    }
    // Another program writing the category data: the checks wait for it, within the one bound the
    // run's uploads share, while the pictures go on being taken out.
    const QMCategoryDataSource::Deadline categoryDataDeadline = QMCategoryDataSource::deadlineFromNow();
    QList<std::shared_ptr<QMEbayItem>> listings;
    for (const auto& document : documents) {
        if (document.item)
            listings << document.item;
    }
    if (!QMListingPreparation::categoryDataIsReadableNow(listings)) {
        QEventLoop waiting;
        QObject guard;
        QMListingPreparation::whenCategoryDataIsReadable(listings, categoryDataDeadline, &guard,
                                                         [&waiting](bool) { waiting.quit(); });
        waiting.exec();
    }
    prepare(options, documents, accountID);
    imports.start();

    const auto connectors = std::make_shared<Connectors>(options);
    const auto manager = QMOperationManager::create();
    manager->setDelegate(connectors);
    QMModelServices::configureOperationManager(*manager);
    QList<std::shared_ptr<QMEbayItem>> open;
    for (const auto& document : documents) {
        if (document.item)
            open << document.item;
    }
    manager->setOpenListings([open] { return open; });
    if (options.verifyOnly) {
        // One verification of them all: every document's pictures first. A loop of its own: the
        // application's loop ends once, and its end stops the workers.
        QEventLoop importing;
        imports.onImported([&](qsizetype index, const QString& error) {
            if (!error.isNull() && documents.at(index).unsent.isNull())
                printLine(stderr, QStringLiteral("qv-upload: %1: %2").arg(documents.at(index).path, error));
            if (imports.allImported())
                importing.quit();
        });
        if (!imports.allImported())
            importing.exec();
        return runVerifications(app, documents, imports, *manager, accountID, categoryDataDeadline);
    }
    return runUploads(app, options, documents, imports, *manager, accountID, runFolder, categoryDataDeadline);
}

// The folders of runs live beside each other in the temporary folder, each with a lock that its
// run holds. A folder whose lock nobody holds belongs to a run that was killed: it goes.
const QString kRunFolderPrefix = QStringLiteral("qv-upload-");
const QString kRunLockName = QStringLiteral("run.lock");

void removeFoldersOfKilledRuns(const QString& parent)
{
    const QDir dir(parent);
    const QFileInfoList folders =
        dir.entryInfoList({kRunFolderPrefix + u'*'}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo& folder : folders) {
        if (!folder.isWritable() || folder.ownerId() != uint(::getuid()))
            continue;
        const QString lockPath = QDir(folder.absoluteFilePath()).filePath(kRunLockName);
        if (!QFileInfo::exists(lockPath)) {
            // A run makes its lock right after its folder: give a run that is starting its moment.
            if (folder.birthTime().isValid() ? folder.birthTime().secsTo(QDateTime::currentDateTime()) < 60
                                             : folder.lastModified().secsTo(QDateTime::currentDateTime()) < 60)
                continue;
        } else {
            QLockFile lock(lockPath);
            lock.setStaleLockTime(0); // stale only when its process is gone, however long a run takes
            if (!lock.tryLock(0))
                continue; // its run is alive
            lock.unlock();
        }
        QDir(folder.absoluteFilePath()).removeRecursively();
    }
}

} // namespace

int main(int argc, char** argv)
{
    dw::tuneAllocatorForPictures();
    // A tool reads "logLevel" from its environment, not from the program's settings.
    setIsNSApplication(false);
    QCoreApplication app(argc, argv);
    const auto options = parse(app.arguments().mid(1));
    if (!options)
        return usage();

    // The run's pictures (taken out of the documents, and their upload copies) go to a folder of
    // the run's own, which goes with it; what a killed run left goes now.
    removeFoldersOfKilledRuns(QDir::tempPath());
    QTemporaryDir runFolder(QDir::tempPath() + u'/' + kRunFolderPrefix + QStringLiteral("XXXXXX"));
    if (!runFolder.isValid()) {
        printLine(stderr, QStringLiteral("qv-upload: no temporary folder: %1").arg(runFolder.errorString()));
        return 1;
    }
    QLockFile runLock(QDir(runFolder.path()).filePath(kRunLockName));
    runLock.setStaleLockTime(0);
    if (!runLock.tryLock(0)) {
        printLine(stderr, QStringLiteral("qv-upload: cannot lock the run's folder %1").arg(runFolder.path()));
        return 1;
    }
    qputenv("TMPDIR", QFile::encodeName(runFolder.path()));
    // The application may change the seller's settings while the tool runs: a write of the tool's
    // copy would undo that.
    dw::UserDefaults::standard().keepChangesInProcess();
    QMGenericAddImageOperation::setKeepsImageInformations(false);
    int status = 1;
    try {
        status = run(app, *options, runFolder.path());
    } catch (const std::exception& e) {
        printLine(stderr, QStringLiteral("qv-upload: cannot go on: %1").arg(QString::fromUtf8(e.what())));
    }
    runLock.unlock();
    return status;
}
