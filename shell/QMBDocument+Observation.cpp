// Watching the listing: which keys the document observes, and what a change of each does.
#include "shell/QMBDocument.h"

#include "shell/QMBDocumentPreview.h"

#include "description/QMPreviewGenerator.h"
#include "description/QMSanitizerAnswers.h"
#include "description/widgets/QMPreviewWebView.h"

#include "model/QMEbayImage.h"
#include "model/QMEbayItem.h"
#include "model/QMItemShippingOptions.h"

#include "DWKit/QMLog.h"

#include "platform/core/BackgroundWork.h"
#include "platform/core/Paths.h"
#include "platform/core/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QStandardPaths>
#include <QTimer>

namespace {

QVariantMap entry(const QString& key, bool reload)
{
    return {{QStringLiteral("propertyKey"), key}, {QStringLiteral("changeCausesPreviewReload"), reload}};
}

// The observed keys and whether a change reloads the page; the description (observed without an
// entry) only marks the document edited.
const QHash<QString, bool>& observedKeys()
{
    static const QHash<QString, bool> keys = [] {
        QHash<QString, bool> table;
        for (const QVariant& value : QMBDocument::propertiesToBeObserved()) {
            const QVariantMap property = value.toMap();
            table.insert(property.value(QStringLiteral("propertyKey")).toString(),
                         property.value(QStringLiteral("changeCausesPreviewReload")).toBool());
        }
        table.insert(QStringLiteral("itemDescriptionString"), false);
        return table;
    }();
    return keys;
}

// The observed fields that hold plain values (texts, numbers, flags, lists of texts, dates): for
// these a setter that stores the value already there changes nothing. Fields that hold objects
// (pictures, shipping options, maps of records) may have changed inside the same object, so every
// announcement of theirs counts.
const QSet<QString>& plainValueKeys()
{
    static const QSet<QString> keys = [] {
        static const QSet<QString> plainTypes{QStringLiteral("text"), QStringLiteral("amount"), QStringLiteral("flag"),
                                              QStringLiteral("int"),  QStringLiteral("texts"),  QStringLiteral("date"),
                                              QStringLiteral("data")};
        QSet<QString> plain;
        for (const QMEbayItemField& field : QMEbayItem::fields()) {
            if (plainTypes.contains(field.type) && observedKeys().contains(field.name))
                plain.insert(field.name);
        }
        return plain;
    }();
    return keys;
}

} // namespace

const QVariantMap& QMBDocument::templatePropertiesDictionary()
{
    // Made from the listing's field table, whose "preview" column says how the page follows each
    // field, so that a new field is watched (or not) where it is declared.
    static const QVariantMap dictionary = [] {
        QVariantList templateProperties;
        QVariantList auctionProperties;
        QVariantList observeOnlyProperties;
        for (const QMEbayItemField& field : QMEbayItem::fields()) {
            if (field.preview == u"reload")
                templateProperties << entry(field.name, true);
            else if (field.preview == u"inplace")
                templateProperties << entry(field.name, false);
            else if (field.preview == u"auction")
                auctionProperties << entry(field.name, true);
            else if (field.preview == u"observe")
                observeOnlyProperties << entry(field.name, false);
        }
        return QVariantMap{{QStringLiteral("templateProperties"), templateProperties},
                           {QStringLiteral("auctionProperties"), auctionProperties},
                           {QStringLiteral("observeOnlyProperties"), observeOnlyProperties}};
    }();
    return dictionary;
}

QVariantList QMBDocument::allowedSmartGroupPropertiesForAuctions(bool auctions)
{
    QVariantList properties = templatePropertiesDictionary().value(QStringLiteral("templateProperties")).toList();
    if (auctions)
        properties += templatePropertiesDictionary().value(QStringLiteral("auctionProperties")).toList();
    return properties;
}

QVariantList QMBDocument::propertiesToBeObserved()
{
    return allowedSmartGroupPropertiesForAuctions(false) +
           templatePropertiesDictionary().value(QStringLiteral("observeOnlyProperties")).toList();
}

void QMBDocument::startObservingItem(const std::shared_ptr<QMEbayItem>& item)
{
    makePreview().startObserving(item);
}

void QMBDocument::stopObservingItem(const std::shared_ptr<QMEbayItem>& item)
{
    if (m_preview)
        m_preview->stopObserving(item);
}

void QMBDocument::updateAuctionWebViewForItem(const std::shared_ptr<QMEbayItem>& item)
{
    if (item == m_item)
        makePreview().scheduleReload();
}

// QMBDocumentPreview: observation and reload

void QMBDocumentPreview::startObserving(const std::shared_ptr<QMEbayItem>& item)
{
    stopObserving(m_observedItem);
    m_observedItem = item;
    if (!item)
        return;
    m_plainValues.clear();
    for (const QString& key : plainValueKeys())
        m_plainValues.insert(key, item->valueForKey(key));
    connect(item.get(), &QMEbayItem::keyChanged, this, &QMBDocumentPreview::itemKeyChanged);
    watchShippingOptions();
}

void QMBDocumentPreview::stopObserving(const std::shared_ptr<QMEbayItem>& item)
{
    if (!item || item != m_observedItem)
        return;
    disconnect(item.get(), &QMEbayItem::keyChanged, this, nullptr);
    disconnect(m_shippingConnection);
    m_observedItem.reset();
    m_plainValues.clear();
}

void QMBDocumentPreview::watchShippingOptions()
{
    // The shipping options are an object of their own: changes inside them do not announce the
    // listing's key, but the page shows their costs.
    disconnect(m_shippingConnection);
    if (m_observedItem && m_observedItem->shippingOptions())
        m_shippingConnection = connect(m_observedItem->shippingOptions().get(), &QMItemShippingOptions::keyChanged,
                                       this, [this] { itemKeyChanged(QStringLiteral("shippingOptions")); });
}

void QMBDocumentPreview::itemKeyChanged(const QString& key)
{
    const auto found = observedKeys().constFind(key);
    if (found == observedKeys().constEnd())
        return;
    // A value set again as it was (the preferences copied into a listing before it goes to eBay,
    // a state reset to the state it had) is no change: no edited mark, no new page.
    if (const auto seen = m_plainValues.find(key); seen != m_plainValues.end() && m_observedItem) {
        QVariant value = m_observedItem->valueForKey(key);
        if (value == *seen)
            return;
        *seen = std::move(value);
    }
    ++m_listingChanges;
    if (key == u"shippingOptions")
        watchShippingOptions();
    if (*found && !m_convertingDescription)
        scheduleReload();
    if ((key == u"title" || key == u"subTitle") && m_webView && m_webView->isPageConnected() && m_observedItem) {
        // Shown in the page as text only: it follows without a reload (and the place being
        // edited keeps its caret).
        const QString text = key == u"title" ? m_observedItem->title() : m_observedItem->subTitle();
        m_webView->runScript(QMPreviewWebView::scriptCall(QStringLiteral("qmEditor.setFieldText"), {key, text}));
    }
    m_document->setItemWasChanged(true);
    m_document->listingOutcome().listingChangedBySeller(key);
}

void QMBDocumentPreview::scheduleReload()
{
    if (m_reloadScheduled)
        return;
    m_reloadScheduled = true;
    QTimer::singleShot(0, this, [this] {
        // A page made meanwhile (reloadNow()) answered the request already.
        if (m_reloadScheduled)
            reloadNow();
    });
}

void QMBDocumentPreview::pictureFilesReady()
{
    if (m_reloadScheduled) {
        reloadNow();
        return;
    }
    // The page shown keeps its placeholders until each copy comes (showMadeCopy()); a copy made
    // already is taken now, and one not asked for yet is asked for (or joins the work under way).
    const auto item = m_document->item();
    if (!item)
        return;
    const QPointer<QMBDocumentPreview> self(this);
    for (const auto& picture : item->images()) {
        if (!picture)
            continue;
        showMadeCopy(*picture);
        const auto& latest = m_composing ? m_composing : m_generator;
        if (latest && latest->showsPlaceholderFor(*picture))
            QMPreviewGenerator::prepareCopyOfPicture(*item, *picture, [self, picture] {
                if (self)
                    self->pictureCopyCame(*picture);
            });
    }
}

void QMBDocumentPreview::showMadeCopy(const QMEbayImage& picture)
{
    // A page being made takes the copy into its own addresses; it hands it to the page once loaded.
    if (m_composing)
        (void)m_composing->takeMadeCopy(picture);
    if (!m_generator)
        return;
    const auto made = m_generator->takeMadeCopy(picture);
    if (!made || !m_webView || !m_webView->isPageConnected())
        return; // a page not connected yet takes its copies when it connects
    m_webView->runScript(QMPreviewWebView::scriptCall(QStringLiteral("qmPreview.showPictures"),
                                                      {QVariantMap{{made->first, made->second}}}));
    Q_EMIT pictureShown();
}

void QMBDocumentPreview::pictureCopyCame(const QMEbayImage& picture)
{
    showMadeCopy(picture);
    // A copy the cache did not take (an invalidation while it was made) leaves the placeholder:
    // the page is made again, and asks for the copy anew.
    const auto& latest = m_composing ? m_composing : m_generator;
    if (latest && latest->showsPlaceholderFor(picture) && !picture.isWaitingForFile())
        scheduleReload();
}

void QMBDocumentPreview::showMadeCopiesInPage()
{
    if (!m_generator || m_generator->madeCopies().isEmpty() || !m_webView)
        return;
    m_webView->runScript(
        QMPreviewWebView::scriptCall(QStringLiteral("qmPreview.showPictures"), {m_generator->madeCopies()}));
}

void QMBDocumentPreview::reloadNow()
{
    m_reloadScheduled = false;
    if (!m_webView)
        return;
    m_composing = QMPreviewGenerator::previewGeneratorForItem(m_document->item());
    // Pictures whose copies the workers are making show placeholders, and each copy takes its
    // placeholder's place in the page as it comes. One that came but could not be taken (the
    // picture size changed meanwhile) has the page made again.
    if (m_composing->pictureCopiesPending() > 0) {
        const QPointer<QMBDocumentPreview> self(this);
        m_composing->setPictureCopyMadeHandler([self](const auto& picture) {
            if (self)
                self->showMadeCopy(*picture);
        });
        m_composing->setPictureCopiesReadyHandler([self, generator = std::weak_ptr(m_composing)] {
            const auto made = generator.lock();
            if (self && made && (made == self->m_generator || made == self->m_composing) &&
                made->placeholdersShown() > made->picturesWaitingForFiles())
                self->scheduleReload();
        });
    }
    m_changesWhenComposing = m_listingChanges;
    m_compositions = 0;
    // While a worker answers for an earlier page, this one waits for it (its answers may serve).
    if (!m_answering)
        composePage();
}

void QMBDocumentPreview::composePage()
{
    // The page is composed here, where the listing lives; whatever it asks the sanitizer that is
    // not known yet is parsed on a worker, and the page composed again with the answers.
    constexpr int kMaximumCompositions = 6;
    const auto generator = m_composing;
    QString page = generator->htmlPreview(*m_answers);
    if (page.isNull() && (++m_compositions >= kMaximumCompositions || !m_answers->hasQuestions()))
        page = generator->htmlPreview(); // what keeps asking anew (never seen) is parsed here
    if (!page.isNull()) {
        showPage(page);
        return;
    }
    m_answering = true;
    // A first page that takes a while shows the overlay meanwhile; a page shown stays in use.
    if (!m_generator && m_progressDelay && !m_progressDelay->isActive())
        m_progressDelay->start();
    const auto answers = m_answers;
    const auto stop = std::make_shared<std::atomic<bool>>(false);
    dw::runInBackground(
        this,
        [answers, stop] {
            // What a parse throws is written to the console; the page is composed again (and at
            // last made here) rather than never.
            dw::runCatching("the preview's sanitizer", [&] { answers->answerQuestions(stop.get()); });
        },
        [this] {
            m_answering = false;
            // The latest page asked for, which may be a newer one than this worker answered for.
            if (m_composing && !m_reloadScheduled)
                composePage();
        },
        stop);
}

void QMBDocumentPreview::showPage(const QString& page)
{
    if (!m_webView)
        return;
    if (m_reloadScheduled)
        return; // a newer page is asked for already
    if (m_listingChanges != m_changesWhenComposing) {
        // The listing changed while the page was made (the seller typed in the page shown, or a
        // title came in): it would show the listing as it was and undo what was typed. It is made
        // again from the listing as it is now.
        scheduleReload();
        return;
    }
    m_generator = std::move(m_composing);
    m_composing.reset();
    const auto& item = m_generator->item();
    if (dw::UserDefaults::standard().boolForKey(QStringLiteral("writeDescriptionToDesktop"))) {
        QString name = item->title();
        name.replace(u'/', u'-');
        const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        const QString path = dw::paths::safeChildPath(desktop, name + QStringLiteral("_preview.html"));
        QFile file(path);
        if (!path.isNull() && file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(page.toUtf8());
    }
    QMLogDebug("set preview data with length %@ for design template %@", QString::number(page.toUtf8().size()),
               item->designTemplateIdentifier());
    ++m_pagesLoaded;
    m_webView->loadPreviewHTML(page);
}
