// qm-describe: the eBay description of a listing on the command line.
//
//   qm-describe --list-designs
//       One line per registered design: identifier, a tab, name, a tab, its layouts joined by ",".
//
//   qm-describe [--design ID] [--layout NAME] [--editing-preview] [--resolve-secondary] DOCUMENT|LISTING.json
//       Prints the description HTML of the listing: with the design given, else the listing's
//       own. A JSON listing is an object of field names and values; "images" is a list of
//       {"url": address} or {"file": path}, each with an optional "gallery": true;
//       "itemDescriptionString" is plain text; "videos" is a list of {"url", "type", "title"}.
//
// The services below the application (defaults, category stores, picture transformer, description
// generator, designs) are set up as the program sets them up, so the description printed is the one
// the program sends to eBay for the listing. Console lines go to standard error. Exits 1 when the listing cannot be read, 2 on wrong usage.
// While another program holds the category stores (writing them) the tool waits for it within the
// program's bound; a description that still could not read them (or whose stores are damaged) is
// not printed short: the tool says why and exits 1.

#include "description/QMDescriptionGenerator.h"
#include "description/QMDesignTemplateManager.h"
#include "modelservices/QMModelServices.h"

#include "DWKit/NSString+DWExtensions.h"

#include "model/QMCategoryAnswerRecord.h"
#include "model/QMEbayImage.h"
#include "model/QMEbayItem.h"
#include "model/QMEbayItemContainer.h"
#include "model/QMListingSiteFit.h"
#include "model/QMYTVideo.h"

#include "platform/core/ConsoleLog.h"
#include "platform/core/ConsoleOutput.h"
#include "platform/core/ConsoleStandardError.h"
#include "platform/core/PrintableText.h"
#include "platform/core/RegularFile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <thread>

namespace {

// A listing as JSON is some kilobytes of text: far more is no listing.
constexpr qint64 kMaximumListingJsonBytes = qint64(64) << 20;

int fail(const QString& message)
{
    dw::printLine(stderr, QStringLiteral("qm-describe: ") + message);
    return 1;
}

int usage()
{
    dw::printText(stderr, QStringLiteral("usage: qm-describe --list-designs\n"
                                         "       qm-describe [--design ID] [--layout NAME] [--editing-preview] "
                                         "[--resolve-secondary] DOCUMENT|LISTING.json\n"));
    return 2;
}

std::shared_ptr<QMEbayItem> listingFromJson(const QJsonObject& fields, QString* error)
{
    auto item = std::make_shared<QMEbayItem>();
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it) {
        const QString& name = it.key();
        if (name == QStringLiteral("images")) {
            QList<std::shared_ptr<QMEbayImage>> pictures;
            for (const QJsonValue entry : it->toArray()) {
                const QJsonObject json = entry.toObject();
                std::shared_ptr<QMEbayImage> picture =
                    json.contains(QStringLiteral("url"))
                        ? QMEbayImage::imageWithURL(json.value(QStringLiteral("url")).toString())
                        : std::make_shared<QMEbayImage>(
                              QFileInfo(json.value(QStringLiteral("file")).toString()).absoluteFilePath(), QString());
                picture->setIsGalleryImage(json.value(QStringLiteral("gallery")).toBool());
                pictures << picture;
            }
            item->setImages(pictures);
        } else if (name == QStringLiteral("videos")) {
            QList<std::shared_ptr<QMYTVideo>> videos;
            for (const QJsonValue entry : it->toArray()) {
                const QJsonObject json = entry.toObject();
                auto video = std::make_shared<QMYTVideo>();
                video->setTitle(json.value(QStringLiteral("title")).toString());
                video->setDefaultMedia(QMYTMedia::mediaWithUrl(json.value(QStringLiteral("url")).toString(),
                                                               json.value(QStringLiteral("type")).toString(),
                                                               QStringLiteral("5")));
                videos << video;
            }
            item->setVideos(videos);
        } else if (name == QStringLiteral("itemDescriptionString")) {
            item->setItemDescriptionString(dw::StyledText(it->toString()));
        } else if (!item->setValueForKey(it->toVariant(), name)) {
            *error = QStringLiteral("a listing has no field %1").arg(name);
            return nullptr;
        }
    }
    if (item->uniqueID().isEmpty())
        item->setUniqueID(dw::UUID());
    return item;
}

std::shared_ptr<QMEbayItem> readListing(const QString& path, QString* error)
{
    QMEbayItem::registerArchiveClasses();
    QMEbayItemContainer::registerArchiveClass();
    // Read as the program reads its files: only an ordinary file, of a listing's size.
    if (path.endsWith(QStringLiteral(".json"))) {
        QString why;
        const std::optional<QByteArray> bytes = dw::readRegularFile(path, kMaximumListingJsonBytes, &why);
        if (!bytes) {
            *error = QStringLiteral("cannot read %1: %2").arg(path, why);
            return nullptr;
        }
        QJsonParseError parseError;
        const QJsonDocument json = QJsonDocument::fromJson(*bytes, &parseError);
        if (!json.isObject()) {
            *error = QStringLiteral("%1: not a JSON object (%2)").arg(path, parseError.errorString());
            return nullptr;
        }
        return listingFromJson(json.object(), error);
    }
    QString why;
    const auto containers =
        QMEbayItemContainer::containersFromDocumentFile(path, QMEbayItemContainer::kMaximumDocumentBytes, &why);
    if (!containers || containers->isEmpty() || !containers->first()->item()) {
        // Every refusal names the file, as the other tools' do.
        *error = why.isEmpty() ? QStringLiteral("%1 holds no listing").arg(path)
                               : QStringLiteral("cannot read %1: %2").arg(path, why);
        return nullptr;
    }
    auto item = containers->first()->item();
    if (item->uniqueID().isEmpty())
        item->setUniqueID(dw::UUID());
    // Amounts an older release kept as typed are described as the program and qv-upload read them
    // before they describe the listing, and what the file holds is said.
    for (const QMListingSiteFit::Change& change : QMListingSiteFit::readAmountsKeptAsTyped(*item))
        dw::printLine(stderr, QStringLiteral("qm-describe: %1: an amount an older release kept as typed is described "
                                             "as the program and qv-upload read it: %2")
                                  .arg(path, change.text));
    return item;
}

} // namespace

int main(int argc, char** argv)
{
    // A tool reads "logLevel" from its environment, not from the program's settings.
    setIsNSApplication(false);
    QCoreApplication app(argc, argv);

    dw::setConsoleSink([](const QString& line) { dw::writeConsoleStandardError((line + u'\n').toUtf8()); });
    // What the application sets up, so that a listing is described here as it is there.
    QString servicesError;
    if (!QMModelServices::install(QMModelServices::Accounts::None, &servicesError))
        dw::printLine(stderr, QStringLiteral("qm-describe: warning: %1").arg(servicesError));
    QStringList arguments = QCoreApplication::arguments().mid(1);
    QString design;
    QString layout;
    QString path;
    bool listDesigns = false;
    bool editingPreview = false;
    bool resolveSecondary = false;
    while (!arguments.isEmpty()) {
        const QString argument = arguments.takeFirst();
        if (argument == QStringLiteral("--list-designs"))
            listDesigns = true;
        else if (argument == QStringLiteral("--editing-preview"))
            editingPreview = true;
        else if (argument == QStringLiteral("--resolve-secondary"))
            resolveSecondary = true;
        else if (argument == QStringLiteral("--design") && !arguments.isEmpty())
            design = arguments.takeFirst();
        else if (argument == QStringLiteral("--layout") && !arguments.isEmpty())
            layout = arguments.takeFirst();
        else if (!argument.startsWith(QStringLiteral("--")) && path.isEmpty())
            path = argument;
        else
            return usage();
    }
    if (listDesigns == !path.isEmpty())
        return usage();

    if (listDesigns) {
        for (const auto& entry : QMDesignTemplateManager::sharedInstance().designTemplates()) {
            // Columns parted by tabs: each value on its own through the filter, the tabs are ours.
            const QString line = dw::printableValue(entry->identifier()) + u'\t' + dw::printableValue(entry->name()) +
                                 u'\t' + dw::printableValue(entry->layoutNames().join(QStringLiteral(",")));
            dw::printText(stdout, line + u'\n');
        }
        return 0;
    }

    QString error;
    const auto item = readListing(path, &error);
    if (!item)
        return fail(error);
    if (!design.isEmpty()) {
        item->setUseDesignTemplate(true);
        item->setDesignTemplateIdentifier(design);
    }
    if (!layout.isEmpty())
        item->setDesignLayoutName(layout);
    // Made as a request's description is: every question of the category data answered, or none
    // printed. A store another program holds is waited for (on a thread of its own: the wait is
    // never the main thread's), within one bound.
    const auto answers = QMCategoryAnswerRecord::make();
    for (;;) {
        QMCategoryDataState unanswered = QMCategoryDataState::Answered;
        QString html;
        try {
            const QMCategoryAnswerRecord::Building building(answers);
            html = QMDescriptionGenerator::descriptionForItem(item, true, true, true, true, editingPreview, false,
                                                              resolveSecondary);
            building.refuseWhenUnanswered(item->title(), QMCategoryAnswerRecord::Building::Refusing::Description);
        } catch (const QMCategoryDataUnanswered& refused) {
            unanswered = refused.state();
            if (unanswered != QMCategoryDataState::Busy || std::chrono::steady_clock::now() >= answers->deadline())
                return fail(QString::fromUtf8(refused.what()));
        }
        if (unanswered == QMCategoryDataState::Answered) {
            dw::printOutput(stdout, html.toUtf8());
            return 0;
        }
        std::thread([&] { (void)answers->waitUntilReadable(item->siteID(), answers->deadline()); }).join();
    }
}
