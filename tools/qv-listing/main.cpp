// qv-listing: listing documents on the command line.
//
//   qv-listing show DOCUMENT
//       Prints the document as JSON: its format, the number of listings it holds, and every field
//       of the (first) listing. Pictures show their paths and addresses and, for local pictures,
//       the byte count and SHA-256 of the embedded file (null where nothing is embedded); an
//       object of a class this program does not know shows as {"$class": name}. A listing that
//       went to eBay from this document without eBay's answer ever coming (the program or
//       qv-upload ended meanwhile) is said on standard error: it may already be listed. Fields
//       show what the document holds; what the program changes as it opens a document (values
//       its eBay site does not offer) is not changed here. A country an older document names by a
//       code this program does not know is said on standard error too: countryID shows the one
//       put in its place. So is each amount an older release kept as its seller typed it
//       ("1.234,56"): the field shows it as the program and qv-upload read it ("1234.56").
//
//   qv-listing create [--format 1|2] LISTING.json DOCUMENT [PICTURE...]
//       Writes a document (format "2" unless told otherwise) from a JSON object of field names and
//       values. "images" is a
//       list of {"file": path} or {"url": address}, each with an optional "gallery": true; every
//       PICTURE given after the document is added as a file picture. "itemDescriptionString" is
//       plain text; data fields are Base64; "shippingOptions" takes "domesticShippingServices",
//       "internationalShippingServices" (lists of service rows), "shipToLocations",
//       "usesCalculatedShipping" and "localPickupOnly". A listing without "uniqueID" gets a new one.
//       Amounts (prices, the services' fees) given as text are read as the program reads them
//       typed, in the locale the tool runs in: "1.234,56", "1,234.56" and "€ 1 234,56" are
//       1234.56; text that is no amount ("abc", "1,23,4") or that has more decimals than the
//       currency ("1,234" in German) is refused. Amounts given as JSON numbers are numbers in
//       every locale, rounded to two decimals (1.125 is 1.13); as text, an exponent ("1.5e3") is
//       no amount and is refused. No money amount may be below zero: one is refused naming its
//       field ("shippingOptions.domesticShippingServices[0].serviceFee"). "taxOrVatPercent" is a
//       percentage from 0 to 100 with three decimals at most; as text its one "," or "." separates
//       the decimals in every locale ("19,000" is 19).
//       A null field is nil; a null inside a list or dictionary is refused. Each of
//       "customItemSpecifics" is a text, a number or a list of them (each a value of its own);
//       another form is refused, naming the specific.
//
// Exits 1 with a message on standard error, writing nothing, when a file (the listing, a picture)
// cannot be read or written or the JSON names something a listing does not have, 2 on wrong usage.

#include "model/QMApplicationDefaults.h"
#include "model/QMCustomSpecificValues.h"
#include "model/QMEbayAttributeValue.h"
#include "model/QMEbayImage.h"
#include "model/QMEbayItem.h"
#include "model/QMEbayItemContainer.h"
#include "model/QMItemShippingOptions.h"
#include "model/QMListingAmounts.h"
#include "model/QMListingSiteFit.h"
#include "model/QMListingUUIDStore.h"
#include "model/QMPictureCodec.h"
#include "model/QMResourceDecipherer.h"
#include "model/QMStoredAmount.h"
#include "model/QMTypedAmount.h"
#include "model/QMYTVideo.h"
#include "platform/core/AllocatorTuning.h"
#include "platform/core/ConsoleLog.h"
#include "platform/core/PrintableText.h"
#include "platform/core/RegularFile.h"
#include "platform/core/UserDefaults.h"

#include "DWKit/NSString+DWExtensions.h"

#include "platform/archive/ArchiveSource.h"
#include "platform/archive/PropertyList.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibrary>
#include <algorithm>
#include <cstdio>
#include <mutex>
#include <optional>
#include <tuple>
#include <utility>

namespace {

// A listing as JSON is some kilobytes of text: far more is no listing.
constexpr qint64 kMaximumListingJsonBytes = qint64(64) << 20;

int fail(const QString& message)
{
    dw::printLine(stderr, QStringLiteral("qv-listing: ") + message);
    return 1;
}

int usage()
{
    dw::printText(stderr,
                  QStringLiteral("usage: qv-listing show DOCUMENT\n"
                                 "       qv-listing create [--format 1|2] LISTING.json DOCUMENT [PICTURE...]\n"));
    return 2;
}

// The picture decoder and the resource decipherer come from the module beside the program, loaded
// the first time a picture needs decoding or a resource deciphering: most runs need neither, and
// Qt Gui and libcrypto would cost them most of their start-up. Without the module the tool goes on
// as a program without them does, after saying so once. The module stays loaded for the rest of
// the run: the services' code lives there.
class DesktopServicesModule
{
public:
    static DesktopServicesModule& shared()
    {
        static DesktopServicesModule instance;
        return instance;
    }

    QMPictureCodec& codec()
    {
        load();
        return m_codec ? *m_codec : m_builtInCodec;
    }

    QMResourceDecipherer& decipherer()
    {
        load();
        return m_decipherer ? *m_decipherer : m_builtInDecipherer;
    }

private:
    void load()
    {
        std::call_once(m_loaded, [this] {
            QLibrary module(QCoreApplication::applicationDirPath() + QStringLiteral("/qv-listing-services"));
            using MakeCodec = QMPictureCodec* (*)();
            using MakeDecipherer = QMResourceDecipherer* (*)();
            const auto makeCodec = reinterpret_cast<MakeCodec>(module.resolve("qvListingMakePictureCodec"));
            const auto makeDecipherer =
                reinterpret_cast<MakeDecipherer>(module.resolve("qvListingMakeResourceDecipherer"));
            if (!makeCodec || !makeDecipherer) {
                dw::printLine(stderr,
                              QStringLiteral("qv-listing: warning: no picture decoder: %1").arg(module.errorString()));
                return;
            }
            m_codec.reset(makeCodec());
            m_decipherer.reset(makeDecipherer());
        });
    }

    std::once_flag m_loaded;
    std::unique_ptr<QMPictureCodec> m_codec;
    std::unique_ptr<QMResourceDecipherer> m_decipherer;
    QMPictureCodec m_builtInCodec;
    QMResourceDecipherer m_builtInDecipherer;
};

class PictureCodecOnDemand : public QMPictureCodec
{
public:
    bool recognisesPicture(const QByteArray& bytes) override { return codec().recognisesPicture(bytes); }
    QByteArray tiffOfPictureFile(const QString& path) override { return codec().tiffOfPictureFile(path); }
    std::shared_ptr<const QImage> decodeArchivedPicture(const QVariant& archived) override
    {
        return codec().decodeArchivedPicture(archived);
    }
    bool writeJPEG(const QImage& image, const QString& path, int quality) override
    {
        return codec().writeJPEG(image, path, quality);
    }
    bool isLandscape(const QMEbayImage& picture) override { return codec().isLandscape(picture); }
    QVariant stateIndicatorImage(QMEbayItem& item) override { return codec().stateIndicatorImage(item); }

private:
    static QMPictureCodec& codec() { return DesktopServicesModule::shared().codec(); }
};

class ResourceDeciphererOnDemand : public QMResourceDecipherer
{
public:
    std::optional<QByteArray> decipher(const QByteArray& privateKey, const QByteArray& enciphered) override
    {
        return DesktopServicesModule::shared().decipherer().decipher(privateKey, enciphered);
    }
};

QJsonValue text(const QString& value)
{
    return value.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(value);
}

// Listing values as JSON: attribute values with their fields, other archived objects by class.
std::optional<QJsonValue> listingValueJson(const QVariant& value)
{
    if (const auto attribute = dw::archivedObjectCast<QMEbayAttributeValue>(value)) {
        return QJsonObject{{QStringLiteral("identifier"), text(attribute->identifier())},
                           {QStringLiteral("name"), text(attribute->name())},
                           {QStringLiteral("displayName"), text(attribute->displayName())}};
    }
    if (value.typeId() == qMetaTypeId<dw::ArchivedObjectPtr>())
        return QJsonObject{{QStringLiteral("$class"), dw::archiveClassName(value)}};
    return std::nullopt;
}

QJsonValue toJson(const QVariant& value)
{
    return dw::plist::toJson(value, listingValueJson);
}

QJsonObject shippingJson(const QMItemShippingOptions& o)
{
    return {
        {QStringLiteral("usesCalculatedShipping"), o.usesCalculatedShipping()},
        {QStringLiteral("usesCalculatedShippingInternational"), o.usesCalculatedShippingInternational()},
        {QStringLiteral("domesticShippingServices"), toJson(o.domesticShippingServices())},
        {QStringLiteral("internationalShippingServices"), toJson(o.internationalShippingServices())},
        {QStringLiteral("shipToLocations"), toJson(o.shipToLocations())},
        {QStringLiteral("excludeLocations"), o.hasExcludeLocations() ? toJson(o.excludeLocations()) : QJsonValue()},
        {QStringLiteral("localPickupOnly"), o.localPickupOnly()},
        {QStringLiteral("shippingTermsInDescription"), o.shippingTermsInDescription()},
        {QStringLiteral("shippingType"), o.shippingType()},
        {QStringLiteral("shipFromZipCode"), text(o.shipFromZipCode())},
        {QStringLiteral("package"), QJsonObject{{QStringLiteral("depth"), text(o.packageDepth())},
                                                {QStringLiteral("length"), text(o.packageLength())},
                                                {QStringLiteral("width"), text(o.packageWidth())},
                                                {QStringLiteral("pounds"), text(o.packagePounds())},
                                                {QStringLiteral("ounces"), text(o.packageOunces())}}},
        {QStringLiteral("packagingHandlingCosts"), text(o.packagingHandlingCosts())},
        {QStringLiteral("packagingHandlingCostsInternational"), text(o.packagingHandlingCostsInternational())},
        {QStringLiteral("insuranceOption"), o.insuranceOption()},
        {QStringLiteral("insuranceFee"), text(o.insuranceFee())},
        {QStringLiteral("insuranceOptionInternational"), o.insuranceOptionInternational()},
        {QStringLiteral("insuranceFeeInternational"), text(o.insuranceFeeInternational())},
        {QStringLiteral("summary"), text(o.summary())},
    };
}

// The byte count and SHA-256 of an embedded picture, read a megabyte at a time, so that showing a
// document holds one piece of one picture rather than all of them; a block that can no longer be
// read whole counts as empty, with no digest.
std::pair<QJsonValue, QJsonValue> embeddedPictureJson(const dw::ArchiveBytes& file)
{
    constexpr qint64 kPiece = qint64(1) << 20;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (qint64 offset = 0; offset < file.size(); offset += kPiece) {
        const std::optional<QByteArray> piece = file.read(offset, std::min(kPiece, file.size() - offset));
        if (!piece)
            return {0, QJsonValue::Null};
        hash.addData(*piece);
    }
    if (file.isEmpty())
        return {0, QJsonValue::Null};
    return {double(file.size()), QString::fromLatin1(hash.result().toHex())};
}

QJsonArray picturesJson(const QMEbayItem& item, const QList<dw::ArchiveBytes>& embedded, bool hasEmbedded)
{
    QJsonArray pictures;
    qsizetype local = 0;
    for (const auto& picture : item.images()) {
        if (const auto& unknown = picture->unknownObject()) {
            pictures.append(QJsonObject{{QStringLiteral("$class"), unknown->archiveClassName()}});
            continue;
        }
        QJsonObject json{{QStringLiteral("name"), text(picture->name())},
                         {QStringLiteral("imageFilePath"), text(picture->storedImageFilePath())},
                         {QStringLiteral("thumbFilePath"), text(picture->storedThumbFilePath())},
                         {QStringLiteral("imageURL"), text(picture->imageURL())},
                         {QStringLiteral("isURLBased"), picture->isURLBased()},
                         {QStringLiteral("isGalleryImage"), picture->isGalleryImage()}};
        QJsonValue bytes = QJsonValue::Null;
        QJsonValue sha256 = QJsonValue::Null;
        if (picture->isFileBased() && hasEmbedded && local < embedded.size())
            std::tie(bytes, sha256) = embeddedPictureJson(embedded.at(local));
        if (picture->isFileBased())
            ++local;
        json.insert(QStringLiteral("bytes"), bytes);
        json.insert(QStringLiteral("sha256"), sha256);
        pictures.append(json);
    }
    return pictures;
}

QJsonValue fieldJson(const QMEbayItem& item, const QMEbayItemField& field, const QJsonArray& pictures)
{
    if (field.type == QLatin1String("pictures"))
        return pictures;
    if (field.type == QLatin1String("styled"))
        return item.itemDescriptionAsString();
    if (field.type == QLatin1String("shipping"))
        return item.shippingOptions() ? QJsonValue(shippingJson(*item.shippingOptions())) : QJsonValue();
    if (field.type == QLatin1String("videos")) {
        QJsonArray videos;
        for (const auto& video : item.videos()) {
            QJsonObject json{{QStringLiteral("title"), text(video->title())},
                             {QStringLiteral("description"), text(video->description())},
                             {QStringLiteral("thumbURL"), text(video->thumbURL())},
                             {QStringLiteral("uniqueID"), text(video->uniqueID())}};
            if (const auto& media = video->defaultMedia()) {
                json.insert(QStringLiteral("defaultMedia"),
                            QJsonObject{{QStringLiteral("url"), text(media->url())},
                                        {QStringLiteral("type"), text(media->type())},
                                        {QStringLiteral("format"), text(media->format())}});
            }
            videos.append(json);
        }
        return videos;
    }
    return toJson(item.valueForKey(field.name));
}

int show(const QString& path)
{
    // Read as the program reads a document: only an ordinary file of a document's size.
    QString error;
    const auto containers =
        QMEbayItemContainer::containersFromDocumentFile(path, QMEbayItemContainer::kMaximumDocumentBytes, &error);
    if (!containers)
        return fail(QStringLiteral("%1: %2").arg(path, error));
    const auto& container = containers->first();
    QMEbayItem& item = *container->item();
    // The program or a run of qv-upload ended while eBay had the listing: said as qv-upload says it.
    if (const QString notice =
            QMListingUUIDStore::answerOutstandingNotice(item.listingIdentity(), QFileInfo(path).canonicalFilePath());
        !notice.isEmpty())
        dw::printLine(stderr, QStringLiteral("qv-listing: %1: %2").arg(path, notice));
    // The country shown is not the one the file names: said, so that it is not taken for the file's.
    if (const QString& code = item.unknownCountryCodeRead(); !code.isEmpty())
        dw::printLine(stderr, QStringLiteral("qv-listing: %1: country “%2” is not known here: countryID shows the "
                                             "country the program and qv-upload put in its place")
                                  .arg(path, code));
    // Amounts an older release kept as typed show as the program and qv-upload read them, and what
    // the file holds is said.
    for (const QMListingSiteFit::Change& change : QMListingSiteFit::readAmountsKeptAsTyped(item))
        dw::printLine(stderr, QStringLiteral("qv-listing: %1: an amount an older release kept as typed shows as "
                                             "the program and qv-upload read it: %2")
                                  .arg(path, change.text));
    const bool fileDatas = container->encodingFormat() == QLatin1String("2");
    const QJsonArray pictures = picturesJson(item, container->importedPictureFiles(), fileDatas);

    QJsonObject listing;
    for (const QMEbayItemField& field : QMEbayItem::fields())
        listing.insert(field.name, fieldJson(item, field, pictures));
    const QJsonObject document{{QStringLiteral("encodingFormat"), text(container->encodingFormat())},
                               {QStringLiteral("listings"), containers->size()},
                               {QStringLiteral("embeddedPictures"),
                                fileDatas ? container->importedPictureFiles().size() : container->importedImageCount()},
                               {QStringLiteral("listing"), listing}};
    // A title or a name from outside may hold the terminal's controls: JSON escapes C0 but not C1.
    if (!dw::printText(stdout, QString::fromUtf8(QJsonDocument(document).toJson(QJsonDocument::Indented)),
                       dw::PrintableEscape::Json))
        return fail(QStringLiteral("cannot write the output"));
    return 0;
}

// A JSON value as a listing value. An archive has no nil inside a list or dictionary, so a null
// there is refused; a null field is nil.
std::optional<QVariant> listingValue(const QJsonValue& json, const QString& where, QString* error, bool nested = false)
{
    switch (json.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        if (nested) {
            *error = QStringLiteral("%1 holds null inside a list or dictionary").arg(where);
            return std::nullopt;
        }
        return QVariant();
    case QJsonValue::Array: {
        QVariantList list;
        for (const QJsonValue element : json.toArray()) {
            const std::optional<QVariant> value = listingValue(element, where, error, true);
            if (!value)
                return std::nullopt;
            list << *value;
        }
        return list;
    }
    case QJsonValue::Object: {
        QVariantMap map;
        const QJsonObject object = json.toObject();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            const std::optional<QVariant> value = listingValue(*it, where, error, true);
            if (!value)
                return std::nullopt;
            map.insert(it.key(), *value);
        }
        return map;
    }
    default:
        return json.toVariant();
    }
}

// An amount in the listing given as text is what the seller typed: read as the window reads one
// typed there, in the locale the tool runs in, grouping as grouping ("1.234,56", "1,234.56"), a
// currency sign allowed. Text that is no amount, or has more decimals than the currency, is
// refused, never stored as some other amount. A JSON number is a script's, read as a number
// whatever the locale (1.125 is never a thousand) and rounded to the currency's two decimals.
std::optional<QVariant> listingAmount(const QVariant& value, const QString& where, QString* error)
{
    if (value.typeId() != QMetaType::QString) {
        if (!value.isValid() || value.isNull())
            return value;
        const QMStoredAmount number = QMStoredAmount::read(value);
        if (!number.isReadable()) {
            *error = QStringLiteral("%1: %2 is no amount a listing can hold").arg(where, value.toString());
            return std::nullopt;
        }
        return number.text();
    }
    const QMTypedAmount amount = QMTypedAmount::read(value.toString());
    if (amount.isEmpty())
        return value;
    if (!amount.isReadable()) {
        *error = QStringLiteral("%1: %2").arg(where, amount.refusal());
        return std::nullopt;
    }
    return amount.stored();
}

// A tax or VAT rate is a percentage from 0 to 100 with three decimals at most: given as text it is
// read as a rate is typed, its one "." or "," separating the decimals in every locale ("19,000" is
// 19, never 19000); a number is a number, within the same bounds.
std::optional<QVariant> listingRate(const QVariant& value, const QString& where, QString* error)
{
    if (!value.isValid() || value.isNull())
        return value;
    if (QMStoredAmount::isNumber(value)) {
        const double rate = value.toDouble();
        if (!(rate >= 0 && rate <= 100)) {
            *error = QStringLiteral("%1: %2 is not a rate: a percentage from 0 to 100").arg(where, value.toString());
            return std::nullopt;
        }
        return value;
    }
    if (value.typeId() != QMetaType::QString) {
        *error = QStringLiteral("%1: a rate is a text or a number").arg(where);
        return std::nullopt;
    }
    const QMTypedAmount rate = QMTypedAmount::readRate(value.toString());
    if (rate.isEmpty())
        return value;
    if (!rate.isReadable()) {
        *error = QStringLiteral("%1: %2").arg(where, rate.refusal());
        return std::nullopt;
    }
    return rate.stored();
}

// The service rows with their fees read as typed amounts.
std::optional<QVariantList> shippingServiceRows(const QVariantList& rows, const QString& where, QString* error)
{
    QVariantList read;
    for (const QVariant& entry : rows) {
        const QString rowName = QStringLiteral("%1[%2]").arg(where).arg(read.size());
        // A row of another form would be kept as a service with no fields, and its fees lost.
        if (entry.typeId() != QMetaType::QVariantMap) {
            *error = QStringLiteral("%1 is not a dictionary of a service's fields").arg(rowName);
            return std::nullopt;
        }
        QVariantMap row = entry.toMap();
        // A flag of another form would be read as the model reads text ("no" as true) without a word.
        for (const char* name :
             {kQMShippingOptions_useServiceAdditionalFee, kQMShippingOptions_useSurchargeFee, kQMUsesShipToLocations}) {
            const QVariant flag = row.value(QString::fromLatin1(name));
            if (flag.isValid() && flag.typeId() != QMetaType::Bool) {
                *error = QStringLiteral("%1.%2 is not true or false").arg(rowName, QLatin1String(name));
                return std::nullopt;
            }
        }
        // A service's own locations of another form would become a text ("5") or none without a word.
        const QVariant places = row.value(QString::fromLatin1(kQMShipToLocations));
        const QVariantList placeList = places.toList();
        const bool texts = places.typeId() == QMetaType::QVariantList &&
                           std::all_of(placeList.cbegin(), placeList.cend(),
                                       [](const QVariant& place) { return place.typeId() == QMetaType::QString; });
        if (places.isValid() && places.typeId() != QMetaType::QString && !texts) {
            *error = QStringLiteral("%1.%2 is not a text or a list of texts")
                         .arg(rowName, QLatin1String(kQMShipToLocations));
            return std::nullopt;
        }
        for (const char* name : {kQMShippingOptions_serviceFee, kQMShippingOptions_serviceAdditionalFee,
                                 kQMShippingOptions_surchargeFee}) {
            const QString key = QString::fromLatin1(name);
            if (!row.contains(key))
                continue;
            const std::optional<QVariant> amount = listingAmount(row.value(key), rowName + u'.' + key, error);
            if (!amount)
                return std::nullopt;
            row.insert(key, *amount);
        }
        read << QVariant(row);
    }
    return read;
}

bool isListOfTexts(const QJsonValue& value)
{
    const QJsonArray list = value.toArray();
    return value.isArray() && std::all_of(list.begin(), list.end(), [](const QJsonValue& v) { return v.isString(); });
}

bool setShipping(QMEbayItem& item, const QJsonObject& json, QString* error)
{
    auto options = std::make_shared<QMItemShippingOptions>();
    for (auto it = json.constBegin(); it != json.constEnd(); ++it) {
        const QString& key = it.key();
        const QString field = QStringLiteral("shippingOptions.") + key;
        const std::optional<QVariant> value = listingValue(*it, field, error);
        if (!value)
            return false;
        // A field of another form would be read as nothing (an empty list, false) without a word.
        const bool services =
            key == QLatin1String("domesticShippingServices") || key == QLatin1String("internationalShippingServices");
        const bool flag = key == QLatin1String("usesCalculatedShipping") || key == QLatin1String("localPickupOnly");
        const bool locations = key == QLatin1String("shipToLocations");
        if (it->isNull() && (services || flag || locations)) {
            continue; // not given
        } else if (services && !it->isArray()) {
            *error = QStringLiteral("%1 is not a list of services").arg(field);
            return false;
        } else if (flag && !it->isBool()) {
            *error = QStringLiteral("%1 is not true or false").arg(field);
            return false;
        } else if (locations && !it->isString() && !isListOfTexts(*it)) {
            *error = QStringLiteral("%1 is not a text or a list of texts").arg(field);
            return false;
        }
        if (services) {
            const std::optional<QVariantList> rows = shippingServiceRows(value->toList(), field, error);
            if (!rows)
                return false;
            if (key == QLatin1String("domesticShippingServices"))
                options->setDomesticShippingServices(*rows);
            else
                options->setInternationalShippingServices(*rows);
        } else if (locations) {
            options->setShipToLocations(value->toStringList());
        } else if (key == QLatin1String("usesCalculatedShipping")) {
            options->setUsesCalculatedShipping(it->toBool());
        } else if (key == QLatin1String("localPickupOnly")) {
            options->setLocalPickupOnly(it->toBool());
        } else {
            *error = QStringLiteral("shippingOptions has no %1").arg(key);
            return false;
        }
    }
    item.setShippingOptions(options);
    return true;
}

bool setPictures(QMEbayItem& item, const QJsonArray& entries, const QStringList& files, QString* error)
{
    QList<std::shared_ptr<QMEbayImage>> pictures;
    for (const QJsonValue entry : entries) {
        const QJsonObject json = entry.toObject();
        std::shared_ptr<QMEbayImage> picture;
        if (json.contains(QStringLiteral("file"))) {
            picture = std::make_shared<QMEbayImage>(
                QFileInfo(json.value(QStringLiteral("file")).toString()).absoluteFilePath(), QString());
        } else if (json.contains(QStringLiteral("url"))) {
            picture = QMEbayImage::imageWithURL(json.value(QStringLiteral("url")).toString());
        } else {
            *error = QStringLiteral("a picture needs \"file\" or \"url\"");
            return false;
        }
        picture->setIsGalleryImage(json.value(QStringLiteral("gallery")).toBool());
        pictures << picture;
    }
    for (const QString& path : files)
        pictures << std::make_shared<QMEbayImage>(QFileInfo(path).absoluteFilePath(), QString());
    item.setImages(pictures);
    return true;
}

int create(const QString& format, const QString& listingPath, const QString& documentPath,
           const QStringList& pictureFiles)
{
    QString readError;
    const std::optional<QByteArray> bytes = dw::readRegularFile(listingPath, kMaximumListingJsonBytes, &readError);
    if (!bytes)
        return fail(QStringLiteral("cannot read %1: %2").arg(listingPath, readError));
    QJsonParseError parseError;
    const QJsonDocument json = QJsonDocument::fromJson(*bytes, &parseError);
    if (!json.isObject())
        return fail(QStringLiteral("%1: not a JSON object (%2)").arg(listingPath, parseError.errorString()));

    QHash<QString, QString> types;
    for (const QMEbayItemField& field : QMEbayItem::fields())
        types.insert(field.name, field.type);

    auto item = std::make_shared<QMEbayItem>();
    item->setUniqueID(dw::UUID());
    QString error;
    const QJsonObject fields = json.object();
    bool picturesSet = false;
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it) {
        const QString& name = it.key();
        const QString type = types.value(name);
        if (type.isEmpty())
            return fail(QStringLiteral("%1: a listing has no field %2").arg(listingPath, name));
        bool ok = true;
        if (type == QLatin1String("pictures")) {
            ok = setPictures(*item, it->toArray(), pictureFiles, &error);
            picturesSet = true;
        } else if (type == QLatin1String("shipping")) {
            // Another form would be read as shipping of no fields, without a word.
            if (!it->isObject() && !it->isNull()) {
                error = QStringLiteral("%1 is not a dictionary of shipping fields").arg(name);
                ok = false;
            } else {
                ok = setShipping(*item, it->toObject(), &error);
            }
        } else if (type == QLatin1String("styled")) {
            item->setItemDescriptionString(dw::StyledText(it->toString()));
        } else if (type == QLatin1String("data")) {
            item->setValueForKey(QByteArray::fromBase64(it->toString().toLatin1()), name);
        } else if (type == QLatin1String("videos") || type == QLatin1String("date")) {
            error = QStringLiteral("%1 cannot be given in JSON").arg(name);
            ok = false;
        } else if (std::optional<QVariant> value = listingValue(*it, name, &error)) {
            // The seller's own specifics go to eBay as texts: a form with no text eBay takes would
            // make a document that cannot be listed.
            if (name == QLatin1String("customItemSpecifics")) {
                if (const QString unsendable = QMCustomSpecificValues::firstUnsendable(value->toMap());
                    !unsendable.isNull()) {
                    error = QStringLiteral("customItemSpecifics: “%1” is neither a text, a number nor a list of them, "
                                           "which is all eBay takes")
                                .arg(unsendable);
                    return fail(QStringLiteral("%1: %2").arg(listingPath, error));
                }
            }
            if (type == QLatin1String("amount"))
                value = listingAmount(*value, name, &error);
            else if (name == QLatin1String("taxOrVatPercent"))
                value = listingRate(*value, name, &error);
            ok = value.has_value();
            if (ok)
                item->setValueForKey(*value, name);
        } else {
            ok = false;
        }
        if (!ok)
            return fail(QStringLiteral("%1: %2").arg(listingPath, error));
    }
    if (!picturesSet && !setPictures(*item, {}, pictureFiles, &error))
        return fail(error);
    // The window and the checks before eBay take no amount below zero; nor does a script's listing.
    if (const auto negative = QMListingAmounts::firstNegative(*item))
        return fail(QStringLiteral("%1: %2: “%3” is below zero; an amount is 0 or more")
                        .arg(listingPath, negative->key, negative->text));
    // A picture the document could not hold is refused as an unreadable listing is, before
    // anything is written: the program would record it as a picture of no bytes.
    for (const auto& picture : item->images()) {
        if (!picture->isFileBased())
            continue;
        const QString path = picture->imageFilePath();
        if (!QMEbayItemContainer::isEmbeddablePicture(path, &error))
            return fail(QStringLiteral("cannot read picture %1: %2").arg(path, error));
        // Format "1" keeps the decoded picture, so a file that does not decode is no picture there.
        if (format == QLatin1String("1") && QMPictureCodec::installed()->tiffOfPictureFile(path).isEmpty())
            return fail(QStringLiteral("cannot read picture %1: it does not decode").arg(path));
    }
    item->setWasChangedToNo();

    if (!QMEbayItemContainer::writeDocumentWithItem(item, documentPath, format, &error))
        return fail(QStringLiteral("cannot write %1: %2").arg(documentPath, error));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    dw::tuneAllocatorForPictures();
    // A tool reads "logLevel" from its environment, not from the program's settings.
    setIsNSApplication(false);
    QCoreApplication app(argc, argv);
    QMPictureCodec::install(std::make_shared<PictureCodecOnDemand>());
    QMResourceDecipherer::install(std::make_shared<ResourceDeciphererOnDemand>());
    // What the application registers, so that a listing shows here as it does there.
    QString defaultsError;
    if (!registerApplicationDefaultsAndTransformers(dw::UserDefaults::standard(), &defaultsError))
        dw::printLine(stderr, QStringLiteral("qv-listing: warning: %1").arg(defaultsError));

    const QStringList arguments = app.arguments().mid(1);
    // Input that slips past the checks above must still end in a message, never in an abort.
    try {
        if (arguments.size() == 2 && arguments.at(0) == QLatin1String("show"))
            return show(arguments.at(1));
        if (arguments.size() >= 5 && arguments.at(0) == QLatin1String("create") &&
            arguments.at(1) == QLatin1String("--format")) {
            const QString& format = arguments.at(2);
            if (format != QLatin1String("1") && format != QLatin1String("2"))
                return usage();
            return create(format, arguments.at(3), arguments.at(4), arguments.mid(5));
        }
        if (arguments.size() >= 3 && arguments.at(0) == QLatin1String("create"))
            return create(QStringLiteral("2"), arguments.at(1), arguments.at(2), arguments.mid(3));
    } catch (const std::exception& e) {
        return fail(QStringLiteral("cannot go on: %1").arg(QString::fromUtf8(e.what())));
    }
    return usage();
}
