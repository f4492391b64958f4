#include "DWEBay2/types/EBayAddItemRequestType.h"
#include "DWEBay2/types/EBayAmountType.h"
#include "DWEBay2/types/EBayBestOfferDetailsType.h"
#include "DWEBay2/types/EBayInternationalShippingServiceOptionsType.h"
#include "DWEBay2/types/EBayItemType.h"
#include "DWEBay2/types/EBayNameValueListArrayType.h"
#include "DWEBay2/types/EBayNameValueListType.h"
#include "DWEBay2/types/EBayReturnPolicyType.h"
#include "DWEBay2/types/EBayShippingDetailsType.h"
#include "DWEBay2/types/EBayShippingServiceOptionsType.h"
#include "DWEBay2/types/EBayVerifyAddItemRequestType.h"
#include "platform/core/InterProcessLock.h"
#include "platform/core/Paths.h"
#include "platform/core/UserDefaults.h"
#include "platform/text/RtfCodec.h"
#include "tests/support/AmountCases.h"
#include "tests/support/EventGuard.h"
#include "tests/support/HeldCall.h"
#include "tests/support/LockHolder.h"
#include "tests/support/OlderReleaseDocument.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/ReplyGate.h"
#include "tests/support/StoreHolder.h"
#include "tests/support/TemporaryXdg.h"
#include "tests/support/ebay/FakeTradingApi.h"
#include "tests/support/ebay/Site77Listing.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <tuple>
#include <vector>

namespace {

using dw::test::ProgramRun;

QByteArray reply(const char* call, const char* ack, const QByteArray& inner = {})
{
    return QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?><)") + call +
           R"(Response xmlns="urn:ebay:apis:eBLBaseComponents"><Ack>)" + ack + "</Ack>" + inner + "</" + call +
           "Response>";
}

// eBay's AddItem as eBay answers it: one item per UUID, and a UUID it knows answered with 488 and
// the item it listed under it (or no answer at all while `stall` says so).
class OneItemPerUUID
{
public:
    explicit OneItemPerUUID(
        dw::test::FakeTradingApi& ebay, const std::function<bool()>& stall = [] { return false; })
    {
        ebay.setResponder(QStringLiteral("AddItem"), [this, stall](const dw::test::TradingApiRequest& request) {
            const auto add = request.documentAs<EBayAddItemRequestType>();
            const QString uuid = add && add->item() ? add->item()->uUID() : QString();
            std::lock_guard lock(m_mutex);
            const bool known = m_items.contains(uuid);
            if (!known) {
                m_items.insert(uuid, QString::number(110089122715LL + m_items.size()));
                m_last = m_items.value(uuid);
            }
            const QByteArray itemID = m_items.value(uuid).toLatin1();
            if (stall())
                return dw::test::FakeHttpReply{.stall = true};
            if (known)
                return dw::test::FakeHttpReply{.body =
                                                   reply("AddItem", "Failure", dw::test::duplicateUUIDErrors(itemID))};
            return dw::test::FakeHttpReply{.body = reply("AddItem", "Success", "<ItemID>" + itemID + "</ItemID>")};
        });
    }
    int count() const
    {
        std::lock_guard lock(m_mutex);
        return int(m_items.size());
    }
    // The item listed last.
    QString last() const
    {
        std::lock_guard lock(m_mutex);
        return m_last;
    }

private:
    mutable std::mutex m_mutex;
    QMap<QString, QString> m_items; // by UUID
    QString m_last;
};

// The amounts of an AddItem request as they went on the wire: StartPrice, BuyItNowPrice,
// ShippingServiceCost.
QMap<QString, QString> sentAmounts(const QByteArray& xml)
{
    static const QRegularExpression kAmount(
        QStringLiteral("<(StartPrice|BuyItNowPrice|ShippingServiceCost)[^>]*>([^<]*)<"));
    QMap<QString, QString> amounts;
    for (const auto& match : kAmount.globalMatch(QString::fromUtf8(xml)))
        amounts.insert(match.captured(1), match.captured(2));
    return amounts;
}

// The domestic shipping costs of an AddItem request in the services' order, as numbers (a cost of
// 0 is not written, and counts 0).
QList<double> sentCosts(const dw::test::TradingApiRequest& request)
{
    QList<double> costs;
    const auto add = request.documentAs<EBayAddItemRequestType>();
    if (!add || !add->item() || !add->item()->shippingDetails() ||
        !add->item()->shippingDetails()->shippingServiceOptionss())
        return costs;
    for (const auto& service : *add->item()->shippingDetails()->shippingServiceOptionss())
        costs << (service && service->shippingServiceCost() ? service->shippingServiceCost()->contents() : 0.0);
    return costs;
}

// Domestic shipping services of site 77, one for each cost (JSON text or number).
QJsonObject shippingWithCosts(const QJsonArray& costs)
{
    QJsonArray services;
    for (const QJsonValue cost : costs)
        services.append(
            QJsonObject{{QStringLiteral("serviceID"), QStringLiteral("7701")}, {QStringLiteral("serviceFee"), cost}});
    return QJsonObject{{QStringLiteral("domesticShippingServices"), services}};
}

class QvUpload : public ::testing::Test
{
protected:
    QvUpload()
    {
        // What a seller set up in the application has: a location, an account, site 77's stores.
        auto& defaults = dw::UserDefaults::standard();
        defaults.setObject(QStringLiteral("Austin"), QStringLiteral("location"));
        defaults.setObject(QStringLiteral("seller"), QStringLiteral("defaultAccountID"));
        installSite77Stores();
        QFile token(m_dir.filePath(QStringLiteral("token")));
        EXPECT_TRUE(token.open(QIODevice::WriteOnly));
        token.write("secret-token\n");
        m_tokenFile = token.fileName();
        m_ebay.setReply(QStringLiteral("VerifyAddItem"), reply("VerifyAddItem", "Success"));
        m_ebay.setReply(QStringLiteral("AddItem"),
                        reply("AddItem", "Success",
                              "<ItemID>110089122715</ItemID><Fees><Fee><Name>InsertionFee</Name>"
                              "<Fee currencyID=\"USD\">0.35</Fee></Fee></Fees>"));
        m_pictures.setReply(QStringLiteral("UploadSiteHostedPictures"),
                            reply("UploadSiteHostedPictures", "Success",
                                  "<SiteHostedPictureDetails><FullURL>" +
                                      m_pictures.server().url(QStringLiteral("/pics/1.JPG")).toUtf8() +
                                      "</FullURL></SiteHostedPictureDetails>"));
    }

    // A listing document with one picture file (or only the pictures its fields name), made by qv-listing.
    QString document(const QString& name, const QJsonObject& fields = {}, bool withPictureFile = true)
    {
        const QString picture = m_dir.filePath(name + QStringLiteral(".jpg"));
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        EXPECT_TRUE(image.save(picture, "JPEG"));
        const QString listing = m_dir.filePath(name + QStringLiteral(".json"));
        QFile json(listing);
        EXPECT_TRUE(json.open(QIODevice::WriteOnly));
        QJsonObject values = dw::test::site77ListingFields();
        for (auto it = fields.begin(); it != fields.end(); ++it)
            values.insert(it.key(), it.value());
        json.write(QJsonDocument(values).toJson());
        json.close();
        QString path = m_dir.filePath(name + QStringLiteral(".qvlisting"));
        QStringList arguments{QStringLiteral("create"), listing, path};
        if (withPictureFile)
            arguments << picture;
        const ProgramRun created = dw::test::runProgram(dw::test::builtTool(QStringLiteral("qv-listing")), arguments);
        EXPECT_EQ(created.exitCode, 0) << created.errors.toStdString();
        return path;
    }

    ProgramRun upload(QStringList arguments, const QByteArray& input = {})
    {
        if (!arguments.contains(QStringLiteral("--token")) && !arguments.contains(QStringLiteral("--token-file")))
            arguments = QStringList{QStringLiteral("--token-file"), m_tokenFile} + arguments;
        arguments = QStringList{QStringLiteral("--api"), m_ebay.url(), QStringLiteral("--pictures"), m_pictures.url()} +
                    arguments;
        return dw::test::runProgram(dw::test::builtTool(QStringLiteral("qv-upload")), arguments, input);
    }

    // Site 77's category stores, where a download puts them.
    void installSite77Stores()
    {
        for (const char* kind : {"Categories", "Attributes"}) {
            const QString folder = m_xdg.path(QStringLiteral("data/QuillmartVodar/%1").arg(QLatin1String(kind)));
            ASSERT_TRUE(QDir().mkpath(folder));
            const QString name = QStringLiteral("%1.site77.sqlite").arg(QLatin1String(kind));
            ASSERT_TRUE(QFile::copy(QString::fromUtf8(DW_TOOLS_TEST_STORES "/") + name, folder + u'/' + name));
        }
    }

    static QList<QJsonObject> results(const QByteArray& output)
    {
        QList<QJsonObject> objects;
        for (const QByteArray& line : output.split('\n')) {
            if (line.startsWith('{'))
                objects << QJsonDocument::fromJson(line).object();
        }
        return objects;
    }

    dw::test::TemporaryXdg m_xdg;
    QTemporaryDir m_dir;
    QString m_tokenFile;
    dw::test::FakeTradingApi m_ebay;
    dw::test::FakeTradingApi m_pictures;
};

// The amounts table in one locale of eBay's sites (the tool run in it), each text or number the cost
// of a shipping service of its own, to what eBay gets.
class QvUploadAmountsTable : public QvUpload, public ::testing::WithParamInterface<dw::test::AmountLocale>
{
protected:
    QvUploadAmountsTable() : m_locale("LC_ALL", QByteArray(GetParam().process)) {}

    bool comma() const { return dw::test::commaDecimal(GetParam()); }

    // A run of qv-listing create on the listing with these costs.
    ProgramRun create(const QJsonArray& costs, const QString& path)
    {
        QJsonObject fields = dw::test::site77ListingFields();
        fields.insert(QStringLiteral("shippingOptions"), shippingWithCosts(costs));
        const QString listing = m_dir.filePath(QStringLiteral("table.json"));
        QFile json(listing);
        EXPECT_TRUE(json.open(QIODevice::WriteOnly | QIODevice::Truncate));
        json.write(QJsonDocument(fields).toJson());
        json.close();
        QFile::remove(path);
        return dw::test::runProgram(dw::test::builtTool(QStringLiteral("qv-listing")),
                                    {QStringLiteral("create"), listing, path});
    }

    // The costs of the one AddItem request listing the document.
    QList<double> listedCosts(const QString& path, QString* errors = nullptr)
    {
        const std::size_t sent = m_ebay.requests(QStringLiteral("AddItem")).size();
        const ProgramRun run = upload({path});
        EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString() << run.output.toStdString();
        if (errors)
            *errors = QString::fromUtf8(run.errors);
        const auto listed = m_ebay.requests(QStringLiteral("AddItem"));
        EXPECT_EQ(listed.size(), sent + 1);
        return listed.size() == sent + 1 ? sentCosts(listed.back()) : QList<double>();
    }

    dw::test::ScopedEnv m_locale;
};

} // namespace

TEST_F(QvUpload, ListsDocumentsAndReportsEachStatusChange)
{
    const QString lamp = document(QStringLiteral("lamp"));
    const ProgramRun run = upload({lamp});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString() << run.output.toStdString();
    const QString output = QString::fromUtf8(run.output);
    // Each status with its name: a number alone tells the reader nothing.
    for (const char* status : {"1 (verifying)", "2 (uploading pictures)", "3 (adding the item)", "6 (finished)"})
        EXPECT_TRUE(output.contains(lamp + QStringLiteral(": status ") + QLatin1String(status)))
            << status << output.toStdString();
    const auto printed = results(run.output);
    ASSERT_EQ(printed.size(), 1);
    EXPECT_EQ(printed[0][QStringLiteral("status")].toInt(), 6);
    EXPECT_EQ(printed[0][QStringLiteral("itemID")].toString(), QStringLiteral("110089122715"));
    EXPECT_EQ(printed[0][QStringLiteral("fees")][QStringLiteral("InsertionFee")].toString(), QStringLiteral("0.35"));
    EXPECT_TRUE(m_ebay.requests(QStringLiteral("AddItem")).at(0).xml.contains("secret-token"));
}

TEST_F(QvUpload, WarningsCancelTheListingUnlessToldToContinue)
{
    m_ebay.setReply(QStringLiteral("VerifyAddItem"),
                    reply("VerifyAddItem", "Warning",
                          "<Errors><ShortMessage>Check the title.</ShortMessage><LongMessage>Check the title, please."
                          "</LongMessage><ErrorCode>21916</ErrorCode><SeverityCode>Warning</SeverityCode></Errors>"));
    const QString lamp = document(QStringLiteral("lamp"));
    const ProgramRun cancelled = upload({lamp});
    EXPECT_EQ(cancelled.exitCode, 1) << cancelled.errors.toStdString();
    EXPECT_TRUE(cancelled.output.contains(": status 4 (waiting on warnings)"));
    EXPECT_TRUE(cancelled.output.contains(": status 6 (cancelled)")) << cancelled.output.toStdString();
    auto printed = results(cancelled.output);
    ASSERT_EQ(printed.size(), 1);
    EXPECT_TRUE(printed[0][QStringLiteral("itemID")].isNull());
    const QJsonObject warning = printed[0][QStringLiteral("errors")][0].toObject();
    EXPECT_EQ(warning[QStringLiteral("code")].toString(), QStringLiteral("21916"));
    EXPECT_EQ(warning[QStringLiteral("level")].toString(), QStringLiteral("warning"));
    EXPECT_EQ(warning[QStringLiteral("message")].toString(), QStringLiteral("Check the title, please."));
    EXPECT_TRUE(m_ebay.requests(QStringLiteral("AddItem")).empty());

    const ProgramRun continued = upload({QStringLiteral("--continue-on-warnings"), lamp});
    EXPECT_EQ(continued.exitCode, 0) << continued.errors.toStdString();
    EXPECT_EQ(m_ebay.requests(QStringLiteral("AddItem")).size(), 1u);

    const ProgramRun verified = upload({QStringLiteral("--verify-only"), lamp});
    EXPECT_EQ(verified.exitCode, 0) << verified.errors.toStdString();
    EXPECT_EQ(m_ebay.requests(QStringLiteral("AddItem")).size(), 1u);
}

TEST_F(QvUpload, SendsWhatTheApplicationSendsAndLeavesNothingBehind)
{
    const QString lamp =
        document(QStringLiteral("lamp"),
                 {{QStringLiteral("useDesignTemplate"), true},
                  {QStringLiteral("designTemplateIdentifier"), QStringLiteral("com.quillmart.design.harbour-blue")}});
    const ProgramRun run = upload({lamp});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString() << run.output.toStdString();

    const auto listed = m_ebay.requests(QStringLiteral("AddItem"));
    ASSERT_EQ(listed.size(), 1u);
    const auto request = listed.at(0).documentAs<EBayAddItemRequestType>();
    ASSERT_TRUE(request && request->item()) << listed.at(0).parseError.toStdString();
    EXPECT_EQ(request->item()->conditionID(), 1000) << "the category store says the category has conditions";
    EXPECT_TRUE(request->item()->description().contains(QLatin1String("qvhb-card")))
        << "the design's description, not the bare text: " << request->item()->description().toStdString();

    // The pictures taken out of the document, their copies, their upload copies and their records
    // are gone: what stays is the stores the test put there, the category path cache, and the
    // listing's record of the item eBay listed, which the document does not hold yet.
    QStringList left;
    for (const char* folder : {"tmp", "data"}) {
        QDirIterator files(m_xdg.path(QLatin1String(folder)), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString file = files.next();
            if (!file.startsWith(m_dir.path() + u'/') && !file.endsWith(QStringLiteral(".site77.sqlite")) &&
                !file.contains(QStringLiteral("CategoryCache")) &&
                !file.contains(QStringLiteral("/QuillmartVodar/ListingRecords/")))
                left << file;
        }
    }
    EXPECT_EQ(left, QStringList());
}

// A document of another machine holds a value of every kind site 77 does not offer (a service, a
// payment option, an upgrade, a duration, a currency): the tool takes them out or changes them as
// the application does when it opens the document, names each on standard error, and the request
// eBay reads holds what the listing holds now. Its return period is one the
// site's list lacks, which eBay may take: it goes as the seller keeps it. Its kind of refund, which
// the site has no term for, never showed on the site and is kept unsent, as the application keeps it.
// A document of an older release beside it holds a duration eBay dropped and names its country by a
// code the program does not know: both change as the application changes them, named too.
TEST_F(QvUpload, NamesWhatTheSiteDoesNotOfferOnStandardErrorBeforeSending)
{
    dw::UserDefaults::standard().setObject(77, QStringLiteral("countryID"));
    const QString older =
        document(QStringLiteral("older"), {{QStringLiteral("title"), QStringLiteral("Brass lamp")},
                                           {QStringLiteral("duration"), 90},
                                           {QStringLiteral("useStartingBid"), false},
                                           {QStringLiteral("buyItNow"), true},
                                           {QStringLiteral("buyItNowPrice"), QStringLiteral("20.00")}});
    dw::test::nameCountryByCode(older, QStringLiteral("XK"));
    QJsonObject shipping = dw::test::site77ListingFields().value(QStringLiteral("shippingOptions")).toObject();
    shipping.insert(QStringLiteral("internationalShippingServices"),
                    QJsonArray{QJsonObject{{QStringLiteral("serviceID"), QStringLiteral("50001")},
                                           {QStringLiteral("serviceFee"), QStringLiteral("31.00")}}});
    shipping.insert(QStringLiteral("shipToLocations"), QJsonArray{QStringLiteral("Worldwide")});
    const QString lamp = document(QStringLiteral("lamp"),
                                  {{QStringLiteral("paymentOptions"),
                                    QJsonArray{QStringLiteral("MoneyXferAccepted"), QStringLiteral("VisaMaster")}},
                                   {QStringLiteral("shippingOptions"), shipping},
                                   {QStringLiteral("listingEnhancements"), QJsonArray{QStringLiteral("Sparkle")}},
                                   {QStringLiteral("duration"), 4},
                                   {QStringLiteral("currency"), 1},
                                   {QStringLiteral("returnPolicyAccepted"), true},
                                   {QStringLiteral("returnPolicyReturnsWithinOption"), QStringLiteral("Days_30")},
                                   {QStringLiteral("returnPolicyRefundOption"), QStringLiteral("MoneyBack")}});
    const ProgramRun run = upload({lamp, older});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString() << run.output.toStdString();
    const std::pair<QString, QString> lines[] = {
        {lamp, QStringLiteral("removed the shipping service its eBay site does not offer: “Oak lamp”: UPS Worldwide "
                              "Express Plus at 31.00 (international)")},
        {lamp, QStringLiteral("removed the payment option its eBay site does not offer: “Oak lamp”: Visa/MasterCard")},
        {lamp, QStringLiteral("removed the listing upgrade its eBay site does not offer: “Oak lamp”: Sparkle")},
        {lamp, QStringLiteral("changed the duration its eBay site does not offer: “Oak lamp”: 4 days, now ")},
        {lamp,
         QStringLiteral("changed the currency its eBay site does not offer: “Oak lamp”: US Dollar before, Euro now")},
        {older, QStringLiteral("changed the duration its eBay site does not offer: “Brass lamp”: 90 days, now 30 ")},
        {older, QStringLiteral("changed the country: “Brass lamp”: country “XK” is not known here, now Germany")},
    };
    for (const auto& [path, line] : lines)
        EXPECT_TRUE(QString::fromUtf8(run.errors).contains(path + QStringLiteral(": ") + line))
            << run.errors.toStdString();

    const auto listed = m_ebay.requests(QStringLiteral("AddItem"));
    ASSERT_EQ(listed.size(), 2u);
    std::shared_ptr<EBayAddItemRequestType> request;
    for (const auto& call : listed) {
        const auto add = call.documentAs<EBayAddItemRequestType>();
        ASSERT_TRUE(add && add->item());
        if (add->item()->title().contains(QLatin1String("Brass lamp"))) {
            EXPECT_EQ(add->item()->listingDuration(), QStringLiteral("Days_30"));
            EXPECT_EQ(add->item()->country(), QStringLiteral("DE"));
        } else {
            request = add;
        }
    }
    ASSERT_TRUE(request && request->item());
    ASSERT_TRUE(request->item()->paymentMethodss() && request->item()->shippingDetails());
    EXPECT_EQ(*request->item()->paymentMethodss(), QStringList{QStringLiteral("MoneyXferAccepted")});
    EXPECT_EQ(request->item()->currency(), QStringLiteral("EUR"));
    EXPECT_NE(request->item()->listingDuration(), QStringLiteral("Days_4"));
    const auto& upgrades = request->item()->listingEnhancements();
    EXPECT_TRUE(!upgrades || !upgrades->contains(QStringLiteral("Sparkle")));
    const auto& international = request->item()->shippingDetails()->internationalShippingServiceOptions();
    EXPECT_TRUE(!international || international->isEmpty());
    EXPECT_FALSE(QString::fromUtf8(run.errors).contains(QStringLiteral("return term"))) << run.errors.toStdString();
    const auto& policy = request->item()->returnPolicy();
    ASSERT_TRUE(policy);
    EXPECT_EQ(policy->returnsAcceptedOption(), QStringLiteral("ReturnsAccepted"));
    EXPECT_EQ(policy->returnsWithinOption(), QStringLiteral("Days_30"));
    EXPECT_TRUE(policy->refundOption().isEmpty());
}

// Specifics held as lists (as qv-listing create takes them) and as texts reach eBay with every value.
TEST_F(QvUpload, SendsEveryValueOfTheSellersSpecifics)
{
    const QString lamp = document(
        QStringLiteral("lamp"),
        {{QStringLiteral("customItemSpecifics"),
          QJsonObject{{QStringLiteral("Brand"), QJsonArray{QStringLiteral("Leica")}},
                      {QStringLiteral("Lens"), QJsonArray{QStringLiteral("Summicron"), QStringLiteral("Elmar")}},
                      {QStringLiteral("Material"), QStringLiteral("Brass")}}}});
    const ProgramRun run = upload({lamp});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString() << run.output.toStdString();
    const auto listed = m_ebay.requests(QStringLiteral("AddItem"));
    ASSERT_EQ(listed.size(), 1u);
    const auto request = listed.at(0).documentAs<EBayAddItemRequestType>();
    ASSERT_TRUE(request && request->item() && request->item()->itemSpecifics() &&
                request->item()->itemSpecifics()->nameValueLists());
    QMap<QString, QStringList> sent;
    for (const auto& list : *request->item()->itemSpecifics()->nameValueLists())
        sent.insert(list->name(), list->values() ? *list->values() : QStringList());
    EXPECT_EQ(sent, (QMap<QString, QStringList>{
                        {QStringLiteral("Brand"), {QStringLiteral("Leica")}},
                        {QStringLiteral("Lens"), {QStringLiteral("Summicron"), QStringLiteral("Elmar")}},
                        {QStringLiteral("Material"), {QStringLiteral("Brass")}}}));
}

// Amounts of a listing made by qv-listing as text are read as the seller typed them in the tool's
// locale, grouping as grouping and with currency signs, and reach eBay so; text that is no amount,
// or that has more decimals than the currency, is refused naming its field, and no document is
// made of it. Amounts given as JSON numbers are a script's: numbers in every locale, rounded to
// the currency's two decimals.
TEST_F(QvUpload, AmountsOfAListingReachEBayAsTheSellerMeantThem)
{
    const struct
    {
        const char* name;
        const char* locale;
        QJsonValue start;
        QJsonValue buyItNow;
        QJsonValue fee;
        const char* sentStart; // null: refused
        const char* sentBuyItNow;
        const char* sentFee;
    } rows[] = {
        {"C", "C", QStringLiteral("1,000"), QStringLiteral("1,234.56"), QStringLiteral("4.90"), "1000", "1234.56",
         "4.9"},
        {"US", "en_US.UTF-8", QStringLiteral("1,000"), QStringLiteral("$1,234.56"), QStringLiteral("1,234.50"), "1000",
         "1234.56", "1234.5"},
        {"German", "de_DE.UTF-8", QStringLiteral("1.000"), QStringLiteral("1.234,56 €"), QStringLiteral("4,90"), "1000",
         "1234.56", "4.9"},
        {"French", "fr_FR.UTF-8", QStringLiteral("1\u202F000"), QStringLiteral("1 234,56 €"),
         QStringLiteral("1\u00A0234,5"), "1000", "1234.56", "1234.5"},
        {"Swiss", "de_CH.UTF-8", QStringLiteral("1'000"), QStringLiteral("CHF 1'234.56"), QStringLiteral("Fr. 7.50"),
         "1000", "1234.56", "7.5"},
        {"Indian", "en_IN.UTF-8", QStringLiteral("1,00,000"), QStringLiteral("\u20B91,23,456.78"),
         QStringLiteral("Rs. 1,234"), "100000", "123456.78", "1234"},
        {"numbers in C", "C", 11.899, 1.125, 0.125, "11.9", "1.13", "0.13"},
        {"numbers in the US", "en_US.UTF-8", 11.899, 1.125, 0.125, "11.9", "1.13", "0.13"},
        {"numbers in German", "de_DE.UTF-8", 11.899, 1.125, 0.125, "11.9", "1.13", "0.13"},
        {"numbers in French", "fr_FR.UTF-8", 11.899, 1.125, 0.125, "11.9", "1.13", "0.13"},
        {"numbers in Swiss German", "de_CH.UTF-8", 11.899, 1.125, 0.125, "11.9", "1.13", "0.13"},
        {"a German's third decimal", "de_DE.UTF-8", QStringLiteral("1,234"), QStringLiteral("2"), QStringLiteral("0"),
         nullptr, nullptr, nullptr},
        {"a third decimal typed in C", "C", QStringLiteral("1"), QStringLiteral("0.125"), QStringLiteral("0"), nullptr,
         nullptr, nullptr},
        {"a Frenchman's third decimal in a fee", "fr_FR.UTF-8", QStringLiteral("1"), QStringLiteral("2"),
         QStringLiteral("0,125"), nullptr, nullptr, nullptr},
        {"letters", "en_US.UTF-8", QStringLiteral("abc"), QStringLiteral("2"), QStringLiteral("0"), nullptr, nullptr,
         nullptr},
        {"groups of two, then one", "en_US.UTF-8", QStringLiteral("1"), QStringLiteral("1,23,4"), QStringLiteral("0"),
         nullptr, nullptr, nullptr},
        {"a fee with two decimal separators", "de_DE.UTF-8", QStringLiteral("1"), QStringLiteral("2"),
         QStringLiteral("1,5,0"), nullptr, nullptr, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const dw::test::ScopedEnv locale("LC_ALL", QByteArray(row.locale));
        QJsonObject shipping{{QStringLiteral("serviceID"), QStringLiteral("7701")},
                             {QStringLiteral("serviceFee"), row.fee}};
        QJsonObject fields = dw::test::site77ListingFields();
        fields.insert(QStringLiteral("minimumBid"), row.start);
        fields.insert(QStringLiteral("buyItNow"), true);
        fields.insert(QStringLiteral("buyItNowPrice"), row.buyItNow);
        fields.insert(QStringLiteral("shippingOptions"),
                      QJsonObject{{QStringLiteral("domesticShippingServices"), QJsonArray{shipping}}});
        const QString listing = m_dir.filePath(QStringLiteral("amounts.json"));
        QFile json(listing);
        ASSERT_TRUE(json.open(QIODevice::WriteOnly | QIODevice::Truncate));
        json.write(QJsonDocument(fields).toJson());
        json.close();
        const QString path = m_dir.filePath(QStringLiteral("amounts-%1.qvlisting").arg(QLatin1String(row.name)));
        QFile::remove(path);
        const ProgramRun created = dw::test::runProgram(dw::test::builtTool(QStringLiteral("qv-listing")),
                                                        {QStringLiteral("create"), listing, path});
        if (!row.sentStart) {
            EXPECT_EQ(created.exitCode, 1);
            EXPECT_FALSE(QFile::exists(path)) << "nothing is made of an amount that cannot be read";
            EXPECT_TRUE(created.errors.contains("is not an amount") || created.errors.contains("grouped wrongly") ||
                        created.errors.contains("two decimal separators") ||
                        created.errors.contains("more decimals than the currency has"))
                << created.errors.toStdString();
            continue;
        }
        ASSERT_EQ(created.exitCode, 0) << created.errors.toStdString();
        const std::size_t sent = m_ebay.requests(QStringLiteral("AddItem")).size();
        const ProgramRun run = upload({path});
        ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString() << run.output.toStdString();
        const auto listed = m_ebay.requests(QStringLiteral("AddItem"));
        ASSERT_EQ(listed.size(), sent + 1);
        const auto amounts = sentAmounts(listed.back().xml);
        EXPECT_EQ(amounts.value(QStringLiteral("StartPrice")), QLatin1String(row.sentStart));
        EXPECT_EQ(amounts.value(QStringLiteral("BuyItNowPrice")), QLatin1String(row.sentBuyItNow));
        EXPECT_EQ(amounts.value(QStringLiteral("ShippingServiceCost")), QLatin1String(row.sentFee));
    }
}

// A document's amounts reach eBay as the document holds them in every locale: this release's
// stored form the same everywhere (never "1.13" as typed), an older release's typed shapes read as
// typed in the tool's locale, and each of those named on standard error with what it became.
TEST_F(QvUpload, DocumentsAmountsReachEBayAsStoredOrAsTheOlderReleaseKeptThemTyped)
{
    const QJsonObject shipping{{QStringLiteral("domesticShippingServices"),
                                QJsonArray{QJsonObject{{QStringLiteral("serviceID"), QStringLiteral("7701")},
                                                       {QStringLiteral("serviceFee"), 1.125}}}}};
    const QJsonObject amounts{{QStringLiteral("minimumBid"), 1.125},
                              {QStringLiteral("buyItNow"), true},
                              {QStringLiteral("buyItNowPrice"), 2500},
                              {QStringLiteral("shippingOptions"), shipping}};
    const auto made = [&](const QString& name) {
        QJsonObject fields = amounts;
        fields.insert(QStringLiteral("title"), name);
        return document(name, fields);
    };
    const struct
    {
        const char* locale;
        const char* thousand; // "1,000" typed in the locale
    } locales[] = {
        {"C", "1000"}, {"en_US.UTF-8", "1000"}, {"de_DE.UTF-8", "1"}, {"fr_FR.UTF-8", "1"}, {"de_CH.UTF-8", "1000"}};
    for (const auto& locale : locales) {
        SCOPED_TRACE(locale.locale);
        const dw::test::ScopedEnv environment("LC_ALL", QByteArray(locale.locale));
        // As the tool stored a script's numbers: 1.13, 2500.00, 1.13.
        const QString stored = made(QStringLiteral("Stored lamp"));
        const QString older = made(QStringLiteral("Older lamp"));
        dw::test::keepAmountsAsTyped(older, {{QStringLiteral("minimumBid"), QStringLiteral("1.234,56")},
                                             {QStringLiteral("buyItNowPrice"), QStringLiteral("2.500,00")},
                                             {QStringLiteral("serviceFee"), QStringLiteral("4,90")}});
        const QString oldest = made(QStringLiteral("Oldest lamp"));
        dw::test::keepAmountsAsTyped(oldest, {{QStringLiteral("minimumBid"), QStringLiteral("12,5")},
                                              {QStringLiteral("buyItNowPrice"), QStringLiteral("1,000")},
                                              {QStringLiteral("serviceFee"), QStringLiteral("1.234,56")}});
        const std::size_t sent = m_ebay.requests(QStringLiteral("AddItem")).size();
        const ProgramRun run = upload({stored, older, oldest});
        ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString() << run.output.toStdString();
        const QString errors = QString::fromUtf8(run.errors);
        EXPECT_FALSE(errors.contains(stored + QStringLiteral(": read the amount"))) << errors.toStdString();
        const std::pair<QString, QString> told[] = {
            {older, QStringLiteral("“Older lamp”: starting bid “1.234,56”, now 1234.56")},
            {older, QStringLiteral("“Older lamp”: Buy It Now price “2.500,00”, now 2500.00")},
            {older, QStringLiteral("“Older lamp”: shipping cost of DHL Paket “4,90”, now 4.90")},
            {oldest, QStringLiteral("“Oldest lamp”: starting bid “12,5”, now 12.50")},
            {oldest,
             QStringLiteral("“Oldest lamp”: Buy It Now price “1,000”, now %1.00").arg(QLatin1String(locale.thousand))},
        };
        for (const auto& [path, line] : told)
            EXPECT_TRUE(
                errors.contains(path + QStringLiteral(": read the amount an older release kept as typed: ") + line))
                << line.toStdString() << "\n"
                << errors.toStdString();

        const auto listed = m_ebay.requests(QStringLiteral("AddItem"));
        ASSERT_EQ(listed.size(), sent + 3);
        std::map<QString, QMap<QString, QString>> byTitle;
        for (std::size_t index = sent; index < listed.size(); ++index) {
            const auto add = listed.at(index).documentAs<EBayAddItemRequestType>();
            ASSERT_TRUE(add && add->item());
            byTitle[add->item()->title()] = sentAmounts(listed.at(index).xml);
        }
        const auto expect = [&](const char* title, const char* start, const char* buyItNow, const char* fee) {
            SCOPED_TRACE(title);
            const auto found = std::find_if(byTitle.begin(), byTitle.end(), [&](const auto& entry) {
                return entry.first.contains(QLatin1String(title));
            });
            ASSERT_NE(found, byTitle.end());
            EXPECT_EQ(found->second.value(QStringLiteral("StartPrice")), QLatin1String(start));
            EXPECT_EQ(found->second.value(QStringLiteral("BuyItNowPrice")), QLatin1String(buyItNow));
            EXPECT_EQ(found->second.value(QStringLiteral("ShippingServiceCost")), QLatin1String(fee));
        };
        expect("Stored lamp", "1.13", "2500", "1.13");
        expect("Older lamp", "1234.56", "2500", "4.9");
        expect("Oldest lamp", "12.5", locale.thousand, "1234.56");
    }
}

// JSON text is read as the seller typed it in the tool's locale ("0.125" is refused everywhere,
// never 125; "1.500" is fifteen hundred where "," is the decimal separator), refused with its word
// and no document where the seller must type it again; JSON numbers are numbers everywhere. What
// eBay gets is what the seller meant.
TEST_P(QvUploadAmountsTable, EveryAmountGivenAsJsonReachesEBayAsMeant)
{
    QJsonArray costs;
    QStringList meant;
    for (const dw::test::TypedAmountCase& row : dw::test::kTypedAmounts) {
        if (!row.read(comma()).isNull()) {
            costs << row.typed();
            meant << row.read(comma());
            continue;
        }
        SCOPED_TRACE(row.name);
        const QString refused = m_dir.filePath(QStringLiteral("refused.qvlisting"));
        const ProgramRun created = create({row.typed()}, refused);
        EXPECT_EQ(created.exitCode, 1);
        EXPECT_TRUE(QString::fromUtf8(created.errors).contains(row.typed())) << created.errors.toStdString();
        EXPECT_FALSE(QFile::exists(refused)) << "nothing is made of an amount that cannot be read";
    }
    for (const dw::test::NumberAmountCase& row : dw::test::kNumberAmounts) {
        costs << row.number;
        meant << QLatin1String(row.stored);
    }
    const QString path = m_dir.filePath(QStringLiteral("table.qvlisting"));
    const ProgramRun created = create(costs, path);
    ASSERT_EQ(created.exitCode, 0) << created.errors.toStdString();
    const QList<double> sent = listedCosts(path);
    ASSERT_EQ(sent.size(), meant.size());
    for (qsizetype index = 0; index < meant.size(); ++index)
        EXPECT_EQ(sent.at(index), QLocale::c().toDouble(meant.at(index)))
            << costs.at(index).toVariant().toString().toStdString() << " meant as " << meant.at(index).toStdString();
}

// Each text as an older release kept it in a document: read as typed in the tool's locale, more
// decimals than two rounded and named, never taken for this release's stored form ("1.500",
// "1.125"), what no grouping makes read alike in every locale ("1.5000"); eBay gets what each is
// named as. Text that is no amount is no price to send 0.00 in place of: the document is not
// listed, each such text named.
TEST_P(QvUploadAmountsTable, EveryAmountAnOlderReleaseKeptReachesEBayAsNamed)
{
    // What this release and the older forms of its documents write: two decimals at most.
    static const QRegularExpression kStoredShape(QStringLiteral("^[0-9]+(\\.[0-9]{1,2})?$"));
    struct Row
    {
        const char* name;
        QString text;
        QString kept; // empty: no amount
    };
    std::vector<Row> rows;
    QStringList noAmounts;
    for (const dw::test::TypedAmountCase& row : dw::test::kTypedAmounts) {
        if (row.kept(comma()).isEmpty())
            noAmounts << row.typed();
        else
            rows.push_back({row.name, row.typed(), row.kept(comma())});
    }
    for (const dw::test::KeptAmountCase& row : dw::test::kKeptAmounts)
        rows.push_back({row.name, row.typed(), QLatin1String(row.kept)});
    QStringList texts;
    QJsonArray placeholders;
    for (const Row& row : rows) {
        texts << row.text;
        placeholders << QStringLiteral("0.00");
    }
    const QString path = m_dir.filePath(QStringLiteral("older.qvlisting"));
    const ProgramRun created = create(placeholders, path);
    ASSERT_EQ(created.exitCode, 0) << created.errors.toStdString();
    dw::test::keepServiceFeesAsTyped(path, texts);
    QString errors;
    const QList<double> costs = listedCosts(path, &errors);
    ASSERT_EQ(costs.size(), qsizetype(rows.size()));
    for (qsizetype index = 0; index < costs.size(); ++index) {
        const Row& row = rows.at(std::size_t(index));
        SCOPED_TRACE(row.name);
        const QString& kept = row.kept;
        const QString now = kept.isEmpty() ? QStringLiteral("0.00") : kept;
        EXPECT_EQ(costs.at(index), QLocale::c().toDouble(now));
        const QString cost = QStringLiteral("shipping cost of DHL Paket “%1”").arg(row.text);
        if (kStoredShape.match(row.text).hasMatch()) {
            EXPECT_FALSE(errors.contains(cost)) << "this release's stored form is not named";
            continue;
        }
        const QString named = QStringLiteral("“Oak lamp”: %1, now %2").arg(cost, now);
        EXPECT_TRUE(errors.contains(named)) << named.toStdString() << "\n" << errors.toStdString();
    }

    noAmounts << QStringLiteral("1.5e3") << QStringLiteral("abc");
    QJsonArray zeros;
    for (qsizetype index = 0; index < noAmounts.size(); ++index)
        zeros << QStringLiteral("0.00");
    const QString unreadable = m_dir.filePath(QStringLiteral("unreadable.qvlisting"));
    ASSERT_EQ(create(zeros, unreadable).exitCode, 0);
    dw::test::keepServiceFeesAsTyped(unreadable, noAmounts);
    const std::size_t sent = m_ebay.requests(QStringLiteral("AddItem")).size();
    const std::size_t verified = m_ebay.requests(QStringLiteral("VerifyAddItem")).size();
    const ProgramRun run = upload({unreadable});
    EXPECT_EQ(run.exitCode, 1) << run.errors.toStdString();
    EXPECT_EQ(m_ebay.requests(QStringLiteral("AddItem")).size(), sent) << "nothing is listed with 0.00 in its place";
    EXPECT_EQ(m_ebay.requests(QStringLiteral("VerifyAddItem")).size(), verified) << "nor verified";
    const QString errors2 = QString::fromUtf8(run.errors);
    EXPECT_TRUE(errors2.contains(unreadable + QStringLiteral(": not listed: “Oak lamp”: shipping cost of DHL Paket “") +
                                 noAmounts.first() + QStringLiteral("” is no amount")))
        << errors2.toStdString();
    for (const QString& text : std::as_const(noAmounts)) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_TRUE(errors2.contains(QStringLiteral("shipping cost of DHL Paket “%1” is no amount").arg(text)));
        EXPECT_FALSE(errors2.contains(QStringLiteral("“%1” is no amount, now 0.00").arg(text)))
            << "never said as sent as 0.00";
    }
}

INSTANTIATE_TEST_SUITE_P(Locales, QvUploadAmountsTable, ::testing::ValuesIn(dw::test::kSiteLocales),
                         [](const ::testing::TestParamInfo<dw::test::AmountLocale>& row) {
                             return std::string(row.param.name);
                         });

TEST_F(QvUpload, QmDescribePrintsTheDescriptionTheListingIsSentWith)
{
    // A designed listing with pictures on the web, in a category whose store is in place, and a
    // footer in the seller's settings: the design, the pictures and the footer of the description
    // depend on the services set up.
    auto& defaults = dw::UserDefaults::standard();
    defaults.setObject(dw::rtf::write(dw::StyledText(QStringLiteral("Posted within a day."))),
                       QStringLiteral("footerData"));
    defaults.setBool(true, QStringLiteral("includeFooterInDescription"));
    QJsonArray pictures;
    for (const char* name : {"front", "side", "back"})
        pictures << QJsonObject{
            {QStringLiteral("url"), QStringLiteral("http://127.0.0.1:9/lamp-%1.jpg").arg(QLatin1String(name))}};
    const QString lamp =
        document(QStringLiteral("lamp"),
                 {{QStringLiteral("images"), pictures},
                  {QStringLiteral("itemDescriptionString"),
                   QStringLiteral("Solid oak, [[item.title]], in [[item.categoryName]].")},
                  {QStringLiteral("useDesignTemplate"), true},
                  {QStringLiteral("designTemplateIdentifier"), QStringLiteral("com.quillmart.design.harbour-blue")}},
                 false);
    const ProgramRun run = upload({lamp});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString() << run.output.toStdString();
    const auto listed = m_ebay.requests(QStringLiteral("AddItem"));
    ASSERT_EQ(listed.size(), 1u);
    const auto request = listed.at(0).documentAs<EBayAddItemRequestType>();
    ASSERT_TRUE(request && request->item()) << listed.at(0).parseError.toStdString();
    const QString sent = request->item()->description();
    // The first picture is the listing's own (eBay shows it); the others follow the text.
    for (const char* part :
         {"qvhb-card", "lamp-side.jpg", "lamp-back.jpg", "Solid oak, Oak lamp, in B.", "Posted within"})
        EXPECT_TRUE(sent.contains(QLatin1String(part))) << part << " in " << sent.toStdString();

    const ProgramRun described = dw::test::runProgram(dw::test::builtTool(QStringLiteral("qm-describe")),
                                                      {QStringLiteral("--resolve-secondary"), lamp});
    ASSERT_EQ(described.exitCode, 0) << described.errors.toStdString();
    EXPECT_EQ(QString::fromUtf8(described.output).toStdString(), sent.toStdString());
}

// qm-describe asks the category data as a request's description does: while another program
// writes a store (running, or stopped in its hold) it waits within the bound, then says the data is
// busy and that no description was made (a describing tool sends nothing, and says nothing of
// sending); with the program gone, the description is printed.
TEST_F(QvUpload, QmDescribeSaysBusyAndMakesNoDescriptionWhileAStoreIsHeld)
{
    const QString lamp = document(
        QStringLiteral("lamp"),
        {{QStringLiteral("itemDescriptionString"), QStringLiteral("Solid oak, in [[item.categoryName]].")}}, false);
    const auto describe = [&] {
        return dw::test::runProgram(dw::test::builtTool(QStringLiteral("qm-describe")), {lamp});
    };
    for (const bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "held by a stopped program" : "held by a running program");
        dw::test::StoreHolder holder(
            m_xdg.path(QStringLiteral("data/QuillmartVodar/Categories/Categories.site77.sqlite")));
        ASSERT_TRUE(holder.holds());
        if (stopped)
            holder.stop();
        ProgramRun run;
        ASSERT_TRUE(dw::test::returnsByItself([&] { run = describe(); }, [&] { holder.release(); }))
            << "the tool waited for the holder without a bound";
        EXPECT_EQ(run.exitCode, 1) << run.errors.toStdString();
        EXPECT_TRUE(run.output.isEmpty()) << run.output.toStdString();
        EXPECT_TRUE(run.errors.contains("Category Data Busy")) << run.errors.toStdString();
        EXPECT_TRUE(run.errors.contains("No description was made; try again in a moment")) << run.errors.toStdString();
        EXPECT_FALSE(run.errors.contains("sent")) << run.errors.toStdString();
        EXPECT_FALSE(run.errors.contains("Assertion failure")) << run.errors.toStdString();
    }
    const ProgramRun described = describe();
    ASSERT_EQ(described.exitCode, 0) << described.errors.toStdString();
    EXPECT_TRUE(described.output.startsWith("Solid oak, in B.")) << described.output.toStdString();
}

// The seller's words are data in the page that is sent: template commands in the description run
// over the description alone, and markup in a title, subtitle or location is text. The design and
// the seller's footer stay in the page once each; qm-describe prints the very page; a description
// that comes to nothing, or that its own styles hide, is refused before anything is sent, and one
// every browser shows (transparent text painted by a shadow, a stroke, a gradient) is sent.
TEST_F(QvUpload, TheSellersWordsNeverChangeTheDesignAroundThem)
{
    auto& defaults = dw::UserDefaults::standard();
    defaults.setObject(dw::rtf::write(dw::StyledText(QStringLiteral("Posted within a day."))),
                       QStringLiteral("footerData"));
    defaults.setBool(true, QStringLiteral("includeFooterInDescription"));
    const auto fields = [](const char* markup) {
        const QString text = QStringLiteral(" %1 brass").arg(QString::fromUtf8(markup));
        return QJsonObject{{QStringLiteral("title"), QString(QStringLiteral("Oak lamp") + text)},
                           {QStringLiteral("subTitle"), QString(QStringLiteral("Restored") + text)},
                           {QStringLiteral("location"), QString(QStringLiteral("Austin") + text)}};
    };
    const struct
    {
        const char* name;
        QJsonObject fields;
        const char* shown; // in the page sent, or null when the listing is refused
    } rows[] = {
        {"[[while 1 == 1]]",
         {{QStringLiteral("itemDescriptionString"), QStringLiteral("<p>Brass lamp</p>[[while 1 == 1]]")}},
         "<p>Brass lamp</p>"},
        {"[[if 1 == 2]]",
         {{QStringLiteral("itemDescriptionString"), QStringLiteral("<p>Brass lamp</p>[[if 1 == 2]]")}},
         "<p>Brass lamp</p>"},
        {"[[foreach …]]",
         {{QStringLiteral("itemDescriptionString"), QStringLiteral("<p>Brass lamp</p>[[foreach x item.images]]")}},
         "<p>Brass lamp</p>"},
        {"[[procedure …]]",
         {{QStringLiteral("itemDescriptionString"), QStringLiteral("<p>Brass lamp</p>[[procedure p]]")}},
         "<p>Brass lamp</p>"},
        {"{{if 1 == 2}}",
         {{QStringLiteral("itemDescriptionString"), QStringLiteral("<p>Brass lamp</p>{{if 1 == 2}}")}},
         "<p>Brass lamp</p>"},
        {"[[omit]]", {{QStringLiteral("itemDescriptionString"), QStringLiteral("[[omit]]<p>Brass lamp</p>")}}, nullptr},
        {"{{omit}}", {{QStringLiteral("itemDescriptionString"), QStringLiteral("{{omit}}<p>Brass lamp</p>")}}, nullptr},
        {"[[while]] in a link's address",
         {{QStringLiteral("itemDescriptionString"),
           QStringLiteral("<p><a href=\"https://shop.example/lamp?[[while 1 == 1]]x\">Brass lamp</a></p>")}},
         "[[while 1 == 1]]x\">Brass lamp</a>"},
        {"[[item.title]] in an attribute",
         {{QStringLiteral("itemDescriptionString"), QStringLiteral("<p title=\"[[item.title]]\">Brass lamp</p>")}},
         "<p title=\"[[item.title]]\">Brass lamp</p>"},
        {"a description that shows nothing",
         {{QStringLiteral("itemDescriptionString"), QStringLiteral("<p>&nbsp;</p><br>\u200b")}},
         nullptr},
        {"a description its own style hides",
         {{QStringLiteral("itemDescriptionString"),
           QStringLiteral("<div style=\"display:none\"><p>Brass lamp</p></div><p style=\"opacity:0\">Oak</p>")}},
         nullptr},
        {"transparent text with a shadow",
         {{QStringLiteral("itemDescriptionString"),
           QStringLiteral("<p style=\"color:transparent; text-shadow:0 0 2px #333\">Brass lamp</p>")}},
         "Brass lamp"},
        {"transparent text with a stroke",
         {{QStringLiteral("itemDescriptionString"),
           QStringLiteral("<p style=\"color:transparent; -webkit-text-stroke:1px #333\">Brass lamp</p>")}},
         "Brass lamp"},
        {"gradient text",
         {{QStringLiteral("itemDescriptionString"),
           QStringLiteral("<style>.g{background:linear-gradient(90deg,#c33,#33c); -webkit-background-clip:text; "
                          "background-clip:text; color:transparent}</style><h2 class=\"g\">Brass lamp</h2>")}},
         "Brass lamp"},
        {"<textarea> in the fields", fields("<textarea>"), "&lt;textarea&gt; brass"},
        {"<!-- in the fields", fields("<!--"), "&lt;!-- brass"},
        {"<script> in the fields", fields("<script>"), "&lt;script&gt; brass"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QJsonObject values = row.fields;
        // Listing copies the seller's location settings into the listing, as the application does.
        defaults.setObject(values.value(QStringLiteral("location")).toString(QStringLiteral("Austin")),
                           QStringLiteral("location"));
        values.insert(QStringLiteral("useDesignTemplate"), true);
        values.insert(QStringLiteral("designTemplateIdentifier"), QStringLiteral("com.quillmart.design.harbour-blue"));
        const QString lamp = document(QStringLiteral("lamp"), values, false);
        const std::size_t sentBefore = m_ebay.requests(QStringLiteral("AddItem")).size();
        const ProgramRun run = upload({lamp});
        const ProgramRun described = dw::test::runProgram(dw::test::builtTool(QStringLiteral("qm-describe")),
                                                          {QStringLiteral("--resolve-secondary"), lamp});
        ASSERT_EQ(described.exitCode, 0) << described.errors.toStdString();
        const QString page = QString::fromUtf8(described.output);
        EXPECT_LT(page.size(), 64 * 1024) << "no command ran without end";
        EXPECT_EQ(page.count(QStringLiteral("<div class=\"qvhb-foot\">")), 1) << page.toStdString();
        EXPECT_EQ(page.count(QStringLiteral("Posted within a day.")), 1) << page.toStdString();
        if (!row.shown) {
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_TRUE(run.errors.contains("Missing Auction Description")) << run.errors.toStdString();
            EXPECT_EQ(m_ebay.requests(QStringLiteral("AddItem")).size(), sentBefore);
            continue;
        }
        ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString() << run.output.toStdString();
        const auto listed = m_ebay.requests(QStringLiteral("AddItem"));
        ASSERT_EQ(listed.size(), sentBefore + 1);
        const auto request = listed.back().documentAs<EBayAddItemRequestType>();
        ASSERT_TRUE(request && request->item()) << listed.back().parseError.toStdString();
        const QString sent = request->item()->description();
        EXPECT_EQ(sent.toStdString(), page.toStdString()) << "qm-describe prints the page that is sent";
        EXPECT_EQ(sent.count(QString::fromUtf8(row.shown)), row.fields.contains(QStringLiteral("title")) ? 3 : 1)
            << sent.toStdString();
    }
}

TEST_F(QvUpload, RefusesWhatTheApplicationRefusesWithTheValidatorsTextAndSendsNothing)
{
    // Verifying copies the location defaults in first, as the application does; listing checks
    // the listing as it is.
    const struct
    {
        const char* name;
        QJsonObject fields;
        const char* text;
        bool whenVerifying;
    } rows[] = {
        // A service or an option the site does not offer is taken out, named, as the application
        // takes it out of a document it opens; a listing left without what it needs is refused.
        {"only a payment option the site does not offer",
         {{QStringLiteral("paymentOptions"), QJsonArray{QStringLiteral("MOCashiers")}}},
         "Please specify at least one payment method for auction “Oak lamp”.",
         true},
        {"no location",
         {{QStringLiteral("location"), QString()}},
         "Incomplete Location: Please enter either a city or a ZIP code for auction “Oak lamp”.",
         false},
        {"no category", {{QStringLiteral("category"), 0}}, "No Category Specified", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString lamp = document(QStringLiteral("lamp"), row.fields, false);
        for (const QStringList& mode : {QStringList(), QStringList{QStringLiteral("--verify-only")}}) {
            if (!mode.isEmpty() && !row.whenVerifying)
                continue;
            const ProgramRun run = upload(mode + QStringList{lamp});
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_TRUE(run.errors.contains((lamp + QStringLiteral(": ")).toUtf8())) << "names the document";
            EXPECT_TRUE(QString::fromUtf8(run.errors).contains(QString::fromUtf8(row.text)))
                << run.errors.toStdString();
        }
    }
    // Refused after documents whose pictures were being written already: nothing of it is sent,
    // the documents before it are listed all the same, and nothing of the run stays in the
    // temporary folder.
    const QString first = document(QStringLiteral("chair"));
    const QString second = document(QStringLiteral("table"));
    const QString refused = document(QStringLiteral("stool"), {{QStringLiteral("category"), 0}}, false);
    const ProgramRun run = upload({first, second, refused});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.errors.contains((refused + QStringLiteral(": ")).toUtf8())) << run.errors.toStdString();
    const auto printed = results(run.output);
    ASSERT_EQ(printed.size(), 3) << run.output.toStdString();
    EXPECT_TRUE(printed[0][QStringLiteral("listed")].toBool());
    EXPECT_TRUE(printed[1][QStringLiteral("listed")].toBool());
    EXPECT_FALSE(printed[2][QStringLiteral("listed")].toBool());
    EXPECT_EQ(m_ebay.requests(QStringLiteral("AddItem")).size(), 2u) << "the refused one sends nothing";
    EXPECT_EQ(m_pictures.requestCount(), 2u);
    EXPECT_EQ(QDir(m_xdg.path(QStringLiteral("tmp"))).entryList({QStringLiteral("qv-upload-*")}, QDir::Dirs),
              QStringList());
}

// A description far beyond eBay's bound (660,000 characters of many paragraphs) is refused, as the
// application refuses it, with the length of the page eBay would count; nothing is sent, nothing
// cut, and the document keeps it whole.
// A document holding an amount below zero (an older release kept the seller's "-4,90", another
// program wrote "-4.90") is refused with the application's words naming the amount, listing and
// verifying nothing; with --verify-only too.
TEST_F(QvUpload, AnAmountBelowZeroADocumentHoldsIsRefusedAndNothingIsSent)
{
    const struct
    {
        const char* key;
        const char* text;
        const char* told;
    } rows[] = {
        // Read as the older release's typing first, and named so.
        {"serviceFee", "-4,90",
         "Amount Below Zero: The shipping cost of domestic shipping option 1 of auction “Oak lamp” "
         "is “-4.90”, below zero."},
        {"minimumBid", "-4.90", "Amount Below Zero: The starting bid of auction “Oak lamp” is “-4.90”, below zero."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        const QString lamp = document(QStringLiteral("lamp"), {}, false);
        dw::test::keepAmountsAsTyped(lamp, {{QLatin1String(row.key), QString::fromUtf8(row.text)}});
        for (const QStringList& mode : {QStringList(), QStringList{QStringLiteral("--verify-only")}}) {
            const std::size_t verified = m_ebay.requests(QStringLiteral("VerifyAddItem")).size();
            const ProgramRun run = upload(mode + QStringList{lamp});
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_TRUE(
                QString::fromUtf8(run.errors).contains(lamp + QStringLiteral(": ") + QString::fromUtf8(row.told)))
                << run.errors.toStdString();
            EXPECT_EQ(m_ebay.requests(QStringLiteral("VerifyAddItem")).size(), verified);
        }
    }
    EXPECT_TRUE(m_ebay.requests(QStringLiteral("AddItem")).empty());
}

TEST_F(QvUpload, ADescriptionBeyondEBaysBoundIsRefusedWithItsLength)
{
    QString description;
    for (int index = 1; description.size() < 660000; ++index)
        description += QStringLiteral("<p>Paragraph %1 of the description.</p>").arg(index);
    const QString lamp = document(QStringLiteral("lamp"), {{QStringLiteral("itemDescriptionString"), description}});
    QFile file(lamp);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    file.close();
    for (const QStringList& mode : {QStringList(), QStringList{QStringLiteral("--verify-only")}}) {
        SCOPED_TRACE(mode.join(u' ').toStdString());
        const ProgramRun run = upload(mode + QStringList{lamp});
        EXPECT_EQ(run.exitCode, 1);
        const QRegularExpression told(QStringLiteral("Description too long: The description of auction “Oak lamp” is "
                                                     "(\\d+) characters long"));
        const auto match = told.match(QString::fromUtf8(run.errors));
        ASSERT_TRUE(match.hasMatch()) << run.errors.toStdString();
        EXPECT_GT(match.captured(1).toLongLong(), 660000) << "the page's whole length, design and all";
    }
    EXPECT_EQ(m_ebay.requestCount(), 0u);
    EXPECT_EQ(m_pictures.requestCount(), 0u);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll() == written) << "the document as it was";
}

// What the tool prints quotes the listing's title and eBay's texts: a terminal shows their control
// characters as escapes and obeys none of them.
TEST_F(QvUpload, ControlCharactersInWhatItPrintsAreShownAsEscapes)
{
    const QString lamp = document(QStringLiteral("lamp"),
                                  {{QStringLiteral("title"), QStringLiteral("Oak \x1b]0;owned\x07lamp\x1b[2J")},
                                   {QStringLiteral("location"), QString()}},
                                  false);
    const ProgramRun run = upload({lamp});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_FALSE(run.errors.contains('\x1b') || run.errors.contains('\x07')) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains("Oak \\x1b]0;owned\\x07lamp\\x1b[2J")) << run.errors.toStdString();
    EXPECT_FALSE(run.output.contains('\x1b')) << run.output.toStdString();
}

// A reply that is no answer to the verification (eBay's SOAP fault, another call's reply, one
// without an acknowledgement) is a failure that says what arrived, whether the tool only verifies
// or lists: never verified, never an empty error list, and nothing listed.
TEST_F(QvUpload, AVerificationThatGetsNoAnswerFailsWithWhatArrived)
{
    const QByteArray fault =
        R"(<?xml version="1.0" encoding="UTF-8"?><soapenv:Envelope xmlns:soapenv="http://schemas.xmlsoap.org/soap/)"
        R"(envelope/"><soapenv:Body><soapenv:Fault><faultcode>soapenv:Server.userException</faultcode>)"
        "<faultstring>Auth token is hard expired.</faultstring></soapenv:Fault></soapenv:Body></soapenv:Envelope>";
    const struct
    {
        const char* name;
        int status;
        QByteArray reply;
        bool verifyOnly;
        const char* shown;
    } rows[] = {
        {"a SOAP fault when verifying", 500, fault, true, "eBay answered with a fault: Auth token is hard expired."},
        {"another call's reply when verifying", 200, reply("GetUser", "Success"), true, "“GetUserResponse”"},
        {"no acknowledgement when verifying", 200, reply("VerifyAddItem", ""), true,
         "neither that the call succeeded nor that it failed"},
        {"a SOAP fault when listing", 200, fault, false, "eBay answered with a fault: Auth token is hard expired."},
    };
    const QString lamp = document(QStringLiteral("lamp"), {}, false);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        m_ebay.setReply(QStringLiteral("VerifyAddItem"), row.reply, row.status);
        const ProgramRun run =
            upload(row.verifyOnly ? QStringList{QStringLiteral("--verify-only"), lamp} : QStringList{lamp});
        EXPECT_EQ(run.exitCode, 1) << run.output.toStdString();
        const auto printed = results(run.output);
        ASSERT_EQ(printed.size(), 1) << run.output.toStdString();
        if (row.verifyOnly) {
            EXPECT_FALSE(printed[0][QStringLiteral("verified")].toBool());
        } else {
            EXPECT_FALSE(printed[0][QStringLiteral("listed")].toBool());
        }
        const QJsonArray errors = printed[0][QStringLiteral("errors")].toArray();
        ASSERT_FALSE(errors.isEmpty()) << run.output.toStdString();
        const QString message = errors.at(0).toObject()[QStringLiteral("message")].toString();
        EXPECT_TRUE(message.contains(QString::fromUtf8(row.shown))) << message.toStdString();
    }
    EXPECT_TRUE(m_ebay.requests(QStringLiteral("AddItem")).empty());
}

// A device, a named pipe or an over-size file named as a document is refused at once, as the
// application refuses it, and nothing is sent.
TEST_F(QvUpload, RefusesWhatTheApplicationWouldNotOpenAsADocument)
{
    const QString fifo = m_dir.filePath(QStringLiteral("pipe.qvlisting"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString oversize = m_dir.filePath(QStringLiteral("big.qvlisting"));
    QFile big(oversize);
    ASSERT_TRUE(big.open(QIODevice::WriteOnly) && big.resize((qint64(1) << 30) + 1));
    big.close();
    for (const QString& path : {QStringLiteral("/dev/zero"), fifo, oversize}) {
        SCOPED_TRACE(path.toStdString());
        const ProgramRun run = upload({path});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.errors.contains("not an ordinary file") || run.errors.contains("The file is larger than"))
            << run.errors.toStdString();
    }
    EXPECT_EQ(m_ebay.requestCount(), 0u);
}

TEST_F(QvUpload, WithoutTheStoresModelFilesNothingIsSent)
{
    // The program's resources without the category stores' models.
    const QString resources = m_dir.filePath(QStringLiteral("resources"));
    ASSERT_TRUE(QDir().mkpath(resources));
    const QDir installed(QStringLiteral(DW_RESOURCES_DIR));
    for (const QString& entry : installed.entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        if (entry != QLatin1String("models")) {
            ASSERT_TRUE(QFile::link(installed.filePath(entry), resources + u'/' + entry));
        }
    }
    const QString lamp = document(QStringLiteral("lamp"));
    const dw::test::ScopedEnv withoutModels("QV_RESOURCES_DIR", QFile::encodeName(resources));
    const ProgramRun run = upload({lamp});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.errors.contains("model files are missing")) << run.errors.toStdString();
    EXPECT_EQ(m_ebay.requestCount(), 0u);
}

TEST_F(QvUpload, TakesItsTokenFromAFileOrStandardInputAndWarnsOfOneOnTheCommandLine)
{
    const struct
    {
        const char* name;
        QStringList arguments;
        QByteArray input;
        int exitCode;
        const char* errors;
    } rows[] = {
        {"a file", {QStringLiteral("--token-file"), m_tokenFile}, {}, 0, nullptr},
        {"standard input", {QStringLiteral("--token-file"), QStringLiteral("-")}, "from-stdin\n", 0, nullptr},
        {"the command line", {QStringLiteral("--token"), QStringLiteral("on-the-line")}, {}, 0, "other users"},
        {"an empty file", {QStringLiteral("--token-file"), QStringLiteral("-")}, "\n", 1, "holds no token"},
        {"a file that cannot be read",
         {QStringLiteral("--token-file"), QStringLiteral("/nonexistent")},
         {},
         1,
         "cannot read the token file"},
    };
    const char* sent[] = {"secret-token", "from-stdin", "on-the-line"};
    for (std::size_t index = 0; index < std::size(rows); ++index) {
        const auto& row = rows[index];
        SCOPED_TRACE(row.name);
        // A document of its own for each run: one that was listed is not listed again.
        const QString lamp = document(QStringLiteral("lamp%1").arg(index), {}, false);
        const std::size_t before = m_ebay.requests(QStringLiteral("AddItem")).size();
        const ProgramRun run = upload(row.arguments + QStringList{lamp}, row.input);
        EXPECT_EQ(run.exitCode, row.exitCode) << run.errors.toStdString();
        if (row.errors) {
            EXPECT_TRUE(run.errors.contains(row.errors)) << run.errors.toStdString();
        } else {
            EXPECT_TRUE(run.errors.isEmpty()) << run.errors.toStdString();
        }
        const auto listed = m_ebay.requests(QStringLiteral("AddItem"));
        if (row.exitCode == 0) {
            ASSERT_EQ(listed.size(), before + 1);
            EXPECT_TRUE(listed.back().xml.contains(sent[index]));
        } else {
            EXPECT_EQ(listed.size(), before);
        }
    }
}

TEST_F(QvUpload, AKilledRunsFolderGoesAtTheNextStartAndANewerStoreIsKeptAsItIs)
{
    // A run killed while eBay keeps it waiting leaves its folder behind.
    m_ebay.setReplies(QStringLiteral("VerifyAddItem"), {{.stall = true}});
    const QString lamp = document(QStringLiteral("lamp"), {}, false);
    QProcess killed;
    killed.start(dw::test::builtTool(QStringLiteral("qv-upload")),
                 {QStringLiteral("--api"), m_ebay.url(), QStringLiteral("--token-file"), m_tokenFile, lamp});
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_ebay.requestCount() >= 1; }, dw::test::kEventGuardMilliseconds));
    killed.kill();
    ASSERT_TRUE(killed.waitForFinished(dw::test::kEventGuardMilliseconds));
    const QDir temporary(m_xdg.path(QStringLiteral("tmp")));
    const QStringList left = temporary.entryList({QStringLiteral("qv-upload-*")}, QDir::Dirs);
    ASSERT_EQ(left.size(), 1);
    m_ebay.setReply(QStringLiteral("VerifyAddItem"), reply("VerifyAddItem", "Success"));

    // Site 77's categories store as a newer release writes it.
    const QString store = m_xdg.path(QStringLiteral("data/QuillmartVodar/Categories/Categories.site77.sqlite"));
    const ProgramRun newer = dw::test::runProgram(
        QStringLiteral(DW_PYTHON), {QStringLiteral("-c"),
                                    QStringLiteral("import sqlite3, sys; c = sqlite3.connect(sys.argv[1]); "
                                                   "c.execute(\"UPDATE dw_metadata SET value = '5' WHERE key = "
                                                   "'schemaVersion'\"); c.commit()"),
                                    store});
    ASSERT_EQ(newer.exitCode, 0) << newer.errors.toStdString();
    QFile storeFile(store);
    ASSERT_TRUE(storeFile.open(QIODevice::ReadOnly));
    const QByteArray before = storeFile.readAll();
    storeFile.close();

    const ProgramRun run = upload({lamp});
    EXPECT_EQ(run.exitCode, 1) << "this program cannot read the newer store";
    EXPECT_TRUE(run.errors.contains("Category Data of a Newer Version")) << run.errors.toStdString();
    EXPECT_FALSE(run.errors.contains("Invalid Category")) << "its categories are unknown here, not gone";
    EXPECT_FALSE(temporary.exists(left.first())) << "the next run removed what the killed one left";
    ASSERT_TRUE(storeFile.open(QIODevice::ReadOnly));
    EXPECT_TRUE(storeFile.readAll() == before) << "the newer store is unchanged";
}

// Killed at any moment before eBay's answer reached it (while its listing is verified, while its
// picture goes up, while eBay lists it), the tool run again lists each document once: eBay, which
// keeps one item per UUID and answers a UUID it knows with 488 and that item, holds one item per
// document, and the second run names it.
TEST_F(QvUpload, KilledBeforeEbaysAnswerAndRunAgainItListsEachDocumentOnce)
{
    enum class Hold { Nothing, Verification, Picture, Listing };
    std::atomic<Hold> hold = Hold::Nothing;
    const auto holdIf = [&](Hold at, const QByteArray& answer) {
        return [&hold, at, answer](const dw::test::TradingApiRequest&) {
            return hold == at ? dw::test::FakeHttpReply{.stall = true} : dw::test::FakeHttpReply{.body = answer};
        };
    };
    m_ebay.setResponder(QStringLiteral("VerifyAddItem"), holdIf(Hold::Verification, reply("VerifyAddItem", "Success")));
    m_pictures.setResponder(QStringLiteral("UploadSiteHostedPictures"),
                            holdIf(Hold::Picture, reply("UploadSiteHostedPictures", "Success",
                                                        "<SiteHostedPictureDetails><FullURL>" +
                                                            m_pictures.server().url(QStringLiteral("/p.JPG")).toUtf8() +
                                                            "</FullURL></SiteHostedPictureDetails>")));
    OneItemPerUUID items(m_ebay, [&hold] { return hold == Hold::Listing; });
    const struct
    {
        const char* name;
        Hold at;
        dw::test::FakeTradingApi* server;
        const char* call;
    } moments[] = {
        {"while it is verified", Hold::Verification, &m_ebay, "VerifyAddItem"},
        {"while its picture goes up", Hold::Picture, &m_pictures, "UploadSiteHostedPictures"},
        {"while eBay lists it", Hold::Listing, &m_ebay, "AddItem"},
    };
    int documents = 0;
    for (int round = 0; round < 7; ++round) {
        for (const auto& moment : moments) {
            SCOPED_TRACE(std::string(moment.name) + ", round " + std::to_string(round));
            const QString path = document(QStringLiteral("listing%1").arg(++documents));
            const std::size_t before = moment.server->requests(QString::fromUtf8(moment.call)).size();
            hold = moment.at;
            QProcess killed;
            killed.start(dw::test::builtTool(QStringLiteral("qv-upload")),
                         {QStringLiteral("--api"), m_ebay.url(), QStringLiteral("--pictures"), m_pictures.url(),
                          QStringLiteral("--token-file"), m_tokenFile, path});
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return moment.server->requests(QString::fromUtf8(moment.call)).size() > before; },
                                dw::test::kEventGuardMilliseconds));
            killed.kill();
            ASSERT_TRUE(killed.waitForFinished(dw::test::kEventGuardMilliseconds));
            hold = Hold::Nothing;

            const ProgramRun again = upload({path});
            ASSERT_EQ(again.exitCode, 0) << again.errors.toStdString();
            // Killed while eBay had the listing, the run said so as it read the document.
            EXPECT_EQ(again.errors.contains(QByteArray(path.toUtf8() + ": may already be listed: an earlier attempt "
                                                                       "went to eBay and its answer never came.")),
                      moment.at == Hold::Listing)
                << again.errors.toStdString();
            const auto result = results(again.output);
            ASSERT_EQ(result.size(), 1);
            ASSERT_EQ(items.count(), documents) << "one item per document";
            EXPECT_EQ(result.first().value(QStringLiteral("itemID")).toString(), items.last());
        }
    }
}

// Two runs of one document started at once, as a seller's script and a second terminal may: the
// UUID is kept whole between the two programs, so eBay sees one UUID and lists one item; the run
// that comes second is told eBay's item, either by eBay's answer to the same UUID or, once the
// first run settled it, by the kept record before anything is sent.
TEST_F(QvUpload, TwoRunsOfOneDocumentStartedTogetherListItOnce)
{
    OneItemPerUUID items(m_ebay);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const QString path = document(QStringLiteral("together%1").arg(round));
        QProcess runs[2];
        for (QProcess& run : runs)
            run.start(dw::test::builtTool(QStringLiteral("qv-upload")),
                      {QStringLiteral("--api"), m_ebay.url(), QStringLiteral("--pictures"), m_pictures.url(),
                       QStringLiteral("--token-file"), m_tokenFile, path});
        for (QProcess& run : runs)
            ASSERT_TRUE(run.waitForFinished(120000));
        ASSERT_EQ(items.count(), round + 1) << "one item per document";
        const QString itemID = items.last();
        for (QProcess& run : runs) {
            const QByteArray output = run.readAllStandardOutput();
            const QByteArray errors = run.readAllStandardError();
            EXPECT_TRUE(output.contains(itemID.toLatin1()) || errors.contains(itemID.toLatin1()))
                << "each run names eBay's item: " << output.toStdString() << errors.toStdString();
        }
    }
}

// Documents whose pictures hold the same bytes share the run's copy of it, and each listing's files
// go once it is done while the others are still being sent: every document is listed with its
// picture, in one run and in two runs at once.
TEST_F(QvUpload, TwoRunsOrOneOfManyDocumentsOfOnePictureListEachWithIt)
{
    const struct
    {
        const char* name;
        int runs;
        int documentsPerRun;
    } rows[] = {{"one run", 1, 12}, {"two runs at once", 2, 6}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::size_t uploaded = m_pictures.requests(QStringLiteral("UploadSiteHostedPictures")).size();
        const std::size_t listed = m_ebay.requests(QStringLiteral("AddItem")).size();
        std::vector<std::unique_ptr<QProcess>> runs;
        for (int run = 0; run < row.runs; ++run) {
            QStringList arguments{QStringLiteral("--api"),        m_ebay.url(),
                                  QStringLiteral("--pictures"),   m_pictures.url(),
                                  QStringLiteral("--token-file"), m_tokenFile};
            for (int index = 0; index < row.documentsPerRun; ++index) {
                const QString name = QStringLiteral("%1 lamp %2 %3").arg(QLatin1String(row.name)).arg(run).arg(index);
                arguments << document(name, {{QStringLiteral("title"), name}});
            }
            runs.push_back(std::make_unique<QProcess>());
            runs.back()->start(dw::test::builtTool(QStringLiteral("qv-upload")), arguments);
        }
        for (const auto& run : runs) {
            ASSERT_TRUE(run->waitForFinished(120000));
            const QByteArray output = run->readAllStandardOutput();
            EXPECT_EQ(run->exitCode(), 0) << output.toStdString() << run->readAllStandardError().toStdString();
            const auto printed = results(output);
            EXPECT_EQ(printed.size(), qsizetype(row.documentsPerRun));
            for (const QJsonObject& result : printed)
                EXPECT_TRUE(result[QStringLiteral("listed")].toBool()) << QJsonDocument(result).toJson().toStdString();
        }
        const std::size_t documents = std::size_t(row.runs) * std::size_t(row.documentsPerRun);
        EXPECT_EQ(m_pictures.requests(QStringLiteral("UploadSiteHostedPictures")).size(), uploaded + documents);
        EXPECT_EQ(m_ebay.requests(QStringLiteral("AddItem")).size(), listed + documents);
    }
}

// Two runs of one document started at once, the first since an older version that kept its records
// in another folder, beside a lock file of every listing it sent, and lost the answer to its
// attempt: both move what it left at the same time, and the record is taken once, whole. The
// seller is told that the item may be listed, eBay sees only that attempt's UUID and lists one
// item, and the older folder is gone.
TEST_F(QvUpload, TwoRunsBesideWhatAnOlderVersionLeftSendItsUUIDAndListOnce)
{
    OneItemPerUUID items(m_ebay);
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const QString identity = QStringLiteral("older-%1").arg(round);
        const QString path = document(identity, {{QStringLiteral("uniqueID"), identity}});
        const QString uuid = QStringLiteral("0123456789ABCDEF0123456789ABCD%1").arg(round, 2, 10, QLatin1Char('0'));
        const QDir older(dw::paths::applicationSupportFolder() + QStringLiteral("ListingUUIDs"));
        ASSERT_TRUE(older.mkpath(QStringLiteral(".")));
        for (int listing = 0; listing < 300; ++listing) {
            QFile lock(older.filePath(QStringLiteral(".ended-%1.lock").arg(listing)));
            ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        }
        QFile record(older.filePath(identity));
        ASSERT_TRUE(record.open(QIODevice::WriteOnly));
        // What went out (its digest and title), no item listed, not settled: its answer awaited.
        static const char kAwaiting[] = "\0ab12\0Lamp\0\0\0\0awaiting";
        record.write(uuid.toLatin1() + '\n' + QByteArray(kAwaiting, sizeof(kAwaiting) - 1));
        record.close();

        const std::size_t sentBefore = m_ebay.requests(QStringLiteral("AddItem")).size();
        QProcess runs[2];
        for (QProcess& run : runs)
            run.start(dw::test::builtTool(QStringLiteral("qv-upload")),
                      {QStringLiteral("--api"), m_ebay.url(), QStringLiteral("--pictures"), m_pictures.url(),
                       QStringLiteral("--token-file"), m_tokenFile, path});
        QByteArray said;
        for (QProcess& run : runs) {
            ASSERT_TRUE(run.waitForFinished(120000));
            said += run.readAllStandardOutput() + run.readAllStandardError();
        }
        EXPECT_TRUE(said.contains("may already be listed")) << said.toStdString();
        ASSERT_EQ(items.count(), round + 1) << "one item per document";
        const auto sent = m_ebay.requests(QStringLiteral("AddItem"));
        ASSERT_GT(sent.size(), sentBefore);
        for (std::size_t call = sentBefore; call < sent.size(); ++call) {
            const auto add = sent[call].documentAs<EBayAddItemRequestType>();
            EXPECT_EQ(add && add->item() ? add->item()->uUID() : QString(), uuid);
        }
        EXPECT_FALSE(older.exists());
        EXPECT_EQ(QDir(dw::paths::applicationSupportFolder() + QStringLiteral("ListingRecords"))
                      .entryList(QDir::Files)
                      .filter(identity),
                  QStringList{identity});
    }
}

// A document whose record holds the item a run listed (the tool never writes the document) is
// refused by the next run, naming that item, and nothing is sent: a rerun after a good listing,
// an older copy of the file restored over it. --as-new-item lists it as a new item all the same.
TEST_F(QvUpload, ARunOnADocumentEbayListedAlreadyIsRefusedNamingTheItem)
{
    OneItemPerUUID items(m_ebay);
    const QString lamp = document(QStringLiteral("lamp"));
    QFile original(lamp);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray backup = original.readAll();
    original.close();
    ASSERT_EQ(upload({lamp}).exitCode, 0);
    ASSERT_EQ(items.count(), 1);

    const struct
    {
        const char* name;
        std::function<void()> before;
    } reruns[] = {
        {"run again", [] {}},
        {"an older copy restored over the file",
         [&] {
             QFile restored(lamp);
             ASSERT_TRUE(restored.open(QIODevice::WriteOnly | QIODevice::Truncate));
             restored.write(backup);
         }},
    };
    for (const auto& rerun : reruns) {
        SCOPED_TRACE(rerun.name);
        rerun.before();
        const std::size_t sent = m_ebay.requests(QStringLiteral("AddItem")).size();
        const ProgramRun again = upload({lamp});
        EXPECT_EQ(again.exitCode, 1);
        EXPECT_TRUE(again.errors.contains(items.last().toLatin1())) << again.errors.toStdString();
        EXPECT_TRUE(again.errors.contains("--as-new-item")) << again.errors.toStdString();
        EXPECT_EQ(m_ebay.requests(QStringLiteral("AddItem")).size(), sent);
    }
    const ProgramRun asNew = upload({QStringLiteral("--as-new-item"), lamp});
    EXPECT_EQ(asNew.exitCode, 0) << asNew.errors.toStdString();
    EXPECT_EQ(items.count(), 2);
    // Without the option again, the document is a listing eBay holds: refused, nothing sent.
    const ProgramRun withoutOption = upload({lamp});
    EXPECT_EQ(withoutOption.exitCode, 1);
    EXPECT_TRUE(withoutOption.errors.contains("--as-new-item")) << withoutOption.errors.toStdString();
    EXPECT_EQ(items.count(), 2);
}

// Several documents in one run: each has its own outcome, printed in the order given, whatever
// became of the ones before it. One that eBay listed before (refused, naming its item), one that
// is no document, one the checks refuse and one eBay refuses do not keep the last from being
// listed; only what went out reached eBay, and the run ends with 1, since not every document was
// listed. Verifying only, the same: each one verified or not, on its own.
TEST_F(QvUpload, SeveralDocumentsEachHaveTheirOwnOutcome)
{
    OneItemPerUUID items(m_ebay);
    const QString listedBefore = document(QStringLiteral("listed"));
    ASSERT_EQ(upload({listedBefore}).exitCode, 0);
    const QString itemListedBefore = items.last();
    const QString notADocument = m_dir.filePath(QStringLiteral("notes.qvlisting"));
    QFile notes(notADocument);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("shopping list\n");
    notes.close();
    const QString refused = document(QStringLiteral("refused"), {{QStringLiteral("category"), 0}}, false);
    const QString ebayRefuses =
        document(QStringLiteral("ebayRefuses"), {{QStringLiteral("title"), QStringLiteral("Oak lamp, chipped")}});
    const QString lamp = document(QStringLiteral("lamp"));
    std::atomic<int> listedNow = 0;
    m_ebay.setResponder(QStringLiteral("AddItem"), [&](const dw::test::TradingApiRequest& request) {
        const auto add = request.documentAs<EBayAddItemRequestType>();
        if (add && add->item() && add->item()->title().contains(QLatin1String("chipped")))
            return dw::test::FakeHttpReply{
                .body = reply("AddItem", "Failure",
                              "<Errors><ShortMessage>Invalid category.</ShortMessage><LongMessage>The category "
                              "selected is not a leaf category.</LongMessage><ErrorCode>87</ErrorCode>"
                              "<SeverityCode>Error</SeverityCode></Errors>")};
        ++listedNow;
        return dw::test::FakeHttpReply{.body = reply("AddItem", "Success", "<ItemID>110089122799</ItemID>")};
    });
    const QStringList given{listedBefore, notADocument, refused, ebayRefuses, lamp};
    const auto errorOf = [](const QJsonObject& result) {
        return result[QStringLiteral("errors")].toArray().at(0)[QStringLiteral("message")].toString();
    };

    const ProgramRun run = upload(given);
    EXPECT_EQ(run.exitCode, 1) << run.errors.toStdString();
    auto printed = results(run.output);
    ASSERT_EQ(printed.size(), given.size()) << run.output.toStdString() << run.errors.toStdString();
    for (qsizetype index = 0; index < given.size(); ++index) {
        SCOPED_TRACE(given.at(index).toStdString());
        EXPECT_EQ(printed[index][QStringLiteral("document")].toString(), given.at(index));
        EXPECT_EQ(printed[index][QStringLiteral("listed")].toBool(), index == 4);
        if (index < 3) {
            EXPECT_TRUE(run.errors.contains((given.at(index) + QStringLiteral(": ")).toUtf8()))
                << run.errors.toStdString();
        }
    }
    EXPECT_TRUE(errorOf(printed[0]).contains(itemListedBefore)) << errorOf(printed[0]).toStdString();
    EXPECT_TRUE(errorOf(printed[0]).contains(QLatin1String("--as-new-item")));
    EXPECT_EQ(errorOf(printed[1]), QStringLiteral("The file is damaged or is not a listing document."));
    EXPECT_TRUE(errorOf(printed[2]).contains(QLatin1String("No Category Specified")))
        << errorOf(printed[2]).toStdString();
    EXPECT_EQ(printed[3][QStringLiteral("status")].toInt(), 5);
    EXPECT_TRUE(QJsonDocument(printed[3]).toJson().contains("87")) << QJsonDocument(printed[3]).toJson().toStdString();
    EXPECT_EQ(printed[4][QStringLiteral("itemID")].toString(), QStringLiteral("110089122799"));
    EXPECT_EQ(m_ebay.requests(QStringLiteral("AddItem")).size(), 3u) << "the first run's, eBay's refusal and the lamp";
    EXPECT_EQ(listedNow.load(), 1);

    const ProgramRun verified = upload(QStringList{QStringLiteral("--verify-only")} + given);
    EXPECT_EQ(verified.exitCode, 1) << verified.errors.toStdString();
    printed = results(verified.output);
    ASSERT_EQ(printed.size(), given.size()) << verified.output.toStdString() << verified.errors.toStdString();
    for (qsizetype index = 0; index < given.size(); ++index) {
        SCOPED_TRACE(given.at(index).toStdString());
        EXPECT_EQ(printed[index][QStringLiteral("document")].toString(), given.at(index));
        // Verifying lists nothing: what eBay listed before, and what it refuses to list, verify.
        EXPECT_EQ(printed[index][QStringLiteral("verified")].toBool(), index == 0 || index >= 3);
    }
    EXPECT_TRUE(errorOf(printed[2]).contains(QLatin1String("No Category Specified")));
    EXPECT_EQ(m_ebay.requests(QStringLiteral("AddItem")).size(), 3u) << "nothing listed by verifying";
}

// A document given twice in one run, by any name that leads to its file, is one document: it goes
// once, and the repeat says it was given already, naming the first mention, never some other
// reason; a copy of the file given after it holds the same listing and is refused likewise, also
// as a new item, whose identity its bytes make; two documents as new items both go.
TEST_F(QvUpload, ADocumentGivenTwiceGoesOnceAndTheRepeatSaysSo)
{
    OneItemPerUUID items(m_ebay);
    enum class Again { SamePath, OtherPath, Link, Copy, Other };
    const struct
    {
        const char* name;
        Again again;
        QStringList options;
        const char* reason; // null: both are listed
    } rows[] = {
        {"the same name", Again::SamePath, {}, "not listed again: it was given already in this run, as “%1”"},
        {"another name of the file",
         Again::OtherPath,
         {},
         "not listed again: it was given already in this run, as “%1”"},
        {"a link to it", Again::Link, {}, "not listed again: it was given already in this run, as “%1”"},
        // Only the copy may go as a new item: --as-new-item would list the first as one too.
        {"a copy of the file",
         Again::Copy,
         {},
         "not listed: it holds the same listing as “%1”, given before it in this run; run again with --as-new-item "
         "naming only this copy"},
        {"a copy of the same bytes, as new items",
         Again::Copy,
         {QStringLiteral("--as-new-item")},
         "not listed: it holds the same bytes as “%1”, given before it"},
        {"another document, as new items", Again::Other, {QStringLiteral("--as-new-item")}, nullptr},
        {"verified, the same name",
         Again::SamePath,
         {QStringLiteral("--verify-only")},
         "not verified again: it was given already in this run, as “%1”"},
    };
    int round = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = document(QStringLiteral("twice%1").arg(round++));
        QString again = path;
        if (row.again == Again::OtherPath) {
            again = m_dir.path() + QStringLiteral("/./") + QFileInfo(path).fileName();
        } else if (row.again == Again::Link) {
            again = path + QStringLiteral(".link.qvlisting");
            ASSERT_TRUE(QFile::link(path, again));
        } else if (row.again == Again::Copy) {
            again = path + QStringLiteral(".copy.qvlisting");
            ASSERT_TRUE(QFile::copy(path, again));
        } else if (row.again == Again::Other) {
            again = document(QStringLiteral("twice%1").arg(round++));
        }
        const bool verify = row.options.contains(QStringLiteral("--verify-only"));
        const QString outcome = verify ? QStringLiteral("verified") : QStringLiteral("listed");
        const int listedBefore = items.count();
        const ProgramRun run = upload(row.options + QStringList{path, again});
        const auto printed = results(run.output);
        ASSERT_EQ(printed.size(), 2) << run.output.toStdString() << run.errors.toStdString();
        EXPECT_EQ(printed[0][QStringLiteral("document")].toString(), path);
        EXPECT_TRUE(printed[0][outcome].toBool()) << QJsonDocument(printed[0]).toJson().toStdString();
        EXPECT_EQ(printed[1][QStringLiteral("document")].toString(), again);
        EXPECT_EQ(printed[1][outcome].toBool(), !row.reason) << QJsonDocument(printed[1]).toJson().toStdString();
        EXPECT_EQ(items.count(), listedBefore + (verify ? 0 : row.reason ? 1 : 2));
        EXPECT_EQ(run.exitCode, row.reason ? 1 : 0) << run.errors.toStdString();
        if (row.reason) {
            const QString reason = QString::fromUtf8(row.reason).arg(path);
            const QString said =
                printed[1][QStringLiteral("errors")].toArray().at(0)[QStringLiteral("message")].toString();
            EXPECT_TRUE(said.startsWith(reason)) << said.toStdString();
            EXPECT_TRUE(QString::fromUtf8(run.errors).contains(again + QStringLiteral(": ") + reason))
                << run.errors.toStdString();
        }
    }
}

// The seller changes the default location in the application while the tool lists: the tool,
// which numbers the upload copies of the pictures as it goes, writes nothing into the seller's
// preferences, so the change survives the run.
TEST_F(QvUpload, APreferenceChangedWhileTheToolRunsSurvivesTheRun)
{
    const QString lamp = document(QStringLiteral("lamp"));
    const QString preferences = dw::UserDefaults::standard().filePath();
    QVariantMap stored;
    m_ebay.setResponder(QStringLiteral("VerifyAddItem"), [&](const dw::test::TradingApiRequest&) {
        // The application, a process of its own, stores the seller's change.
        dw::UserDefaults application(preferences);
        application.setObject(QStringLiteral("Boston"), QStringLiteral("location"));
        stored = application.persistentValues();
        return dw::test::FakeHttpReply{.body = reply("VerifyAddItem", "Success")};
    });
    const ProgramRun run = upload({lamp});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString() << run.output.toStdString();
    ASSERT_EQ(m_pictures.requests(QStringLiteral("UploadSiteHostedPictures")).size(), 1u);
    ASSERT_FALSE(stored.isEmpty());
    const dw::UserDefaults after(preferences);
    EXPECT_EQ(after.persistentValues(), stored);
    EXPECT_EQ(after.stringForKey(QStringLiteral("location")), QStringLiteral("Boston"));
}

// Another qv-upload of the same listing was stopped with Ctrl+Z while it held the listing's record:
// this run ends after a moment with a word that names it, and sends nothing; once it has gone,
// the listing goes out. An identity as long as the file system's longest name is listed too.
TEST_F(QvUpload, AListingHeldByAStoppedRunEndsWithAWordAndTheLongestIdentityIsListed)
{
    const QString identity = QStringLiteral("lamp-listing");
    const QString lamp = document(QStringLiteral("lamp"), {{QStringLiteral("uniqueID"), identity}});
    const QString record = dw::paths::applicationSupportFolder() + QStringLiteral("ListingRecords/") + identity;
    dw::test::LockHolder stopped(dw::InterProcessLock::lockFilePath(record));
    ASSERT_TRUE(stopped.holds());
    stopped.stop();
    ProgramRun held;
    ASSERT_TRUE(dw::test::returnsByItself([&] { held = upload({lamp}); }, [&] { stopped.kill(); }))
        << "the run waited for ever";
    EXPECT_EQ(held.exitCode, 1);
    EXPECT_TRUE(
        QString::fromUtf8(held.output + held.errors)
            .contains(QStringLiteral("The listing is held by another program (qv-upload, pid %1)").arg(stopped.pid())))
        << held.output.toStdString() << held.errors.toStdString();
    EXPECT_TRUE(m_ebay.requests(QStringLiteral("AddItem")).empty());

    stopped.kill();
    const ProgramRun freed = upload({lamp});
    EXPECT_EQ(freed.exitCode, 0) << freed.errors.toStdString();
    EXPECT_EQ(m_ebay.requests(QStringLiteral("AddItem")).size(), 1u);

    const QString longest = document(QStringLiteral("longest"), {{QStringLiteral("uniqueID"), QString(255, u'x')}});
    const ProgramRun listed = upload({longest});
    EXPECT_EQ(listed.exitCode, 0) << listed.errors.toStdString() << listed.output.toStdString();
    EXPECT_EQ(m_ebay.requests(QStringLiteral("AddItem")).size(), 2u);
}

// While another program writes a category store (it holds the file's lock, running or stopped in
// it), a run waits for it within one bound, then says the data is busy, not gone, and sends
// nothing; once the program lets go, the same document is listed.
TEST_F(QvUpload, AStoreAnotherProgramWritesIsNamedBusyAndListedOnceItLetsGo)
{
    const struct
    {
        const char* name;
        const char* store;
        bool stopped;
    } rows[] = {
        {"the categories store, held", "Categories/Categories.site77.sqlite", false},
        {"the categories store, held by a stopped program", "Categories/Categories.site77.sqlite", true},
        {"the attributes store, held by a stopped program", "Attributes/Attributes.site77.sqlite", true},
    };
    std::size_t listed = 0;
    std::size_t verified = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString lamp = document(QStringLiteral("lamp%1").arg(listed), {}, false);
        {
            dw::test::StoreHolder holder(
                m_xdg.path(QStringLiteral("data/QuillmartVodar/") + QString::fromUtf8(row.store)));
            ASSERT_TRUE(holder.holds());
            if (row.stopped)
                holder.stop();
            ProgramRun run;
            ASSERT_TRUE(dw::test::returnsByItself([&] { run = upload({lamp}); }, [&] { holder.release(); }))
                << "the run waited for the holder without a bound";
            EXPECT_EQ(run.exitCode, 1) << run.errors.toStdString();
            EXPECT_TRUE(run.errors.contains("Category Data Busy")) << run.errors.toStdString();
            EXPECT_TRUE(run.errors.contains("another program is writing the category data; try again in a moment"))
                << run.errors.toStdString();
            EXPECT_FALSE(run.errors.contains("does not exist any more")) << "the category is there, only held";
            EXPECT_FALSE(run.errors.contains("Assertion failure")) << run.errors.toStdString();
            EXPECT_EQ(m_ebay.requests(QStringLiteral("VerifyAddItem")).size(), verified) << "nothing sent";
            EXPECT_EQ(m_ebay.requests(QStringLiteral("AddItem")).size(), listed);
        }
        const ProgramRun run = upload({lamp});
        EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
        EXPECT_EQ(m_ebay.requests(QStringLiteral("AddItem")).size(), ++listed);
        verified = m_ebay.requests(QStringLiteral("VerifyAddItem")).size();
    }
}

// A damaged category store is a state of the seller's files: the run names it damaged with its
// remedy, with no word of an internal fault, sends nothing and removes it for a download to
// replace; the next run names missing categories data missing (never that the category does not
// exist any more), and once a sound store is in place the document is listed.
TEST_F(QvUpload, ADamagedStoreIsNamedDamagedThenMissingAndListedOnceReplaced)
{
    const struct
    {
        const char* name;
        const char* store;
        QByteArray bytes;
        std::vector<const char*> titles; // run after run
    } rows[] = {
        {"the categories store, bytes that are no database",
         "Categories/Categories.site77.sqlite",
         QByteArray(4096, 'x'),
         {"Damaged Category Data", "Missing Category Data"}},
        {"the categories store, an attributes store in its place",
         "Categories/Categories.site77.sqlite",
         QByteArray(),
         {"Damaged Category Data", "Missing Category Data"}},
        // A site without attributes data lists without attribute sets: only the damaged store stops.
        {"the attributes store, bytes that are no database",
         "Attributes/Attributes.site77.sqlite",
         QByteArray(4096, 'x'),
         {"Damaged Category Data"}},
    };
    std::size_t listed = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString lamp = document(QStringLiteral("lamp%1").arg(listed), {}, false);
        const QString path = m_xdg.path(QStringLiteral("data/QuillmartVodar/") + QString::fromUtf8(row.store));
        QFile store(path);
        ASSERT_TRUE(store.open(QIODevice::ReadOnly));
        const QByteArray sound = store.readAll();
        store.close();
        QByteArray bytes = row.bytes;
        if (bytes.isEmpty()) {
            QFile other(m_xdg.path(QStringLiteral("data/QuillmartVodar/Attributes/Attributes.site77.sqlite")));
            ASSERT_TRUE(other.open(QIODevice::ReadOnly));
            bytes = other.readAll();
        }
        ASSERT_TRUE(store.open(QIODevice::WriteOnly | QIODevice::Truncate));
        store.write(bytes);
        store.close();
        for (const char* title : row.titles) {
            SCOPED_TRACE(title);
            const ProgramRun refused = upload({lamp});
            EXPECT_EQ(refused.exitCode, 1) << refused.errors.toStdString();
            EXPECT_TRUE(refused.errors.contains(title)) << refused.errors.toStdString();
            EXPECT_TRUE(refused.errors.contains("download")) << refused.errors.toStdString();
            EXPECT_FALSE(refused.errors.contains("Invalid Category")) << "the category is unknown, not gone";
            EXPECT_FALSE(refused.errors.contains("Assertion failure")) << refused.errors.toStdString();
            EXPECT_EQ(m_ebay.requests(QStringLiteral("AddItem")).size(), listed) << "nothing sent";
            EXPECT_FALSE(QFileInfo::exists(path)) << "removed for a download to replace";
        }
        ASSERT_TRUE(store.open(QIODevice::WriteOnly | QIODevice::Truncate));
        store.write(sound);
        store.close();
        const ProgramRun run = upload({lamp});
        EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
        EXPECT_EQ(m_ebay.requests(QStringLiteral("AddItem")).size(), ++listed);
    }
}

// Another program takes both category stores after a listing's checks, while its picture goes up
// (running, or stopped in its hold): the listing call is built from what the verification was built
// from, so eBay lists the auction with the reserve price of 30.00 and the condition it verified,
// and the run says it was listed.
TEST_F(QvUpload, AnAuctionWhoseStoresAreTakenAfterItsChecksGoesOutAsVerified)
{
    const QJsonObject auction{{QStringLiteral("useReservePrice"), true},
                              {QStringLiteral("reservePrice"), QStringLiteral("30.00")},
                              {QStringLiteral("conditionID"), 3000}};
    for (const bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "a stopped holder" : "a running holder");
        const QString lamp = document(stopped ? QStringLiteral("stopped") : QStringLiteral("running"), auction);
        dw::test::ReplyGate picture;
        m_pictures.setResponder(QStringLiteral("UploadSiteHostedPictures"), [wait = picture.waiter(),
                                                                             this](const dw::test::TradingApiRequest&) {
            wait();
            return dw::test::FakeHttpReply{
                .body = reply("UploadSiteHostedPictures", "Success",
                              "<SiteHostedPictureDetails><FullURL>" +
                                  m_pictures.server().url(QStringLiteral("/pics/1.JPG")).toUtf8() +
                                  "</FullURL></SiteHostedPictureDetails>")};
        });
        const std::size_t uploads = m_pictures.requests(QStringLiteral("UploadSiteHostedPictures")).size();
        const std::size_t listed = m_ebay.requests(QStringLiteral("AddItem")).size();
        QProcess run;
        run.start(dw::test::builtTool(QStringLiteral("qv-upload")),
                  {QStringLiteral("--api"), m_ebay.url(), QStringLiteral("--pictures"), m_pictures.url(),
                   QStringLiteral("--token-file"), m_tokenFile, lamp});
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return m_pictures.requests(QStringLiteral("UploadSiteHostedPictures")).size() > uploads; },
            dw::test::kEventGuardMilliseconds));
        dw::test::StoreHolder categories(
            m_xdg.path(QStringLiteral("data/QuillmartVodar/Categories/Categories.site77.sqlite")));
        dw::test::StoreHolder attributes(
            m_xdg.path(QStringLiteral("data/QuillmartVodar/Attributes/Attributes.site77.sqlite")));
        ASSERT_TRUE(categories.holds() && attributes.holds());
        if (stopped) {
            categories.stop();
            attributes.stop();
        }
        picture.open();
        ASSERT_TRUE(run.waitForFinished(dw::test::kEventGuardMilliseconds));
        const QByteArray errors = run.readAllStandardError();
        EXPECT_EQ(run.exitCode(), 0) << errors.toStdString() << run.readAllStandardOutput().toStdString();
        ASSERT_EQ(m_ebay.requests(QStringLiteral("AddItem")).size(), listed + 1);
        const auto verification =
            m_ebay.requests(QStringLiteral("VerifyAddItem")).back().documentAs<EBayVerifyAddItemRequestType>();
        const auto listing = m_ebay.requests(QStringLiteral("AddItem")).back().documentAs<EBayAddItemRequestType>();
        ASSERT_TRUE(verification && verification->item() && listing && listing->item());
        const auto decided = [](const EBayItemType& item) {
            return std::tuple(item.reservePrice() ? item.reservePrice()->contents() : 0.0, item.conditionID(),
                              item.bestOfferDetails() && item.bestOfferDetails()->bestOfferEnabled());
        };
        EXPECT_EQ(decided(*verification->item()), std::tuple(30.0, 3000, false));
        EXPECT_EQ(decided(*listing->item()), decided(*verification->item())) << "eBay lists what it verified";
    }
}

namespace {

// The document with the shipping options' field `key` made the list of `texts`, as an older release
// or another program may have written it (the tool's own JSON has no field for some lists).
void rewriteShippingList(const QString& path, const QString& key, const QStringList& texts)
{
    int set = 0;
    dw::test::rewriteDocument(path, [&](const QVariant& root) {
        return dw::test::withObjectsChanged(root, [&](const QString& className, QVariantMap& fields) {
            if (className != QLatin1String("QMItemShippingOptions"))
                return true;
            fields.insert(key, QVariant::fromValue(dw::ArchiveReference{QVariant(texts).toList()}));
            ++set;
            return false;
        });
    });
    ASSERT_EQ(set, 1) << "the document has shipping options";
}

} // namespace

// A blank location an older document holds names no place: eBay refuses the empty element it would
// become, so the request carries the others only, and no element at all when every one is blank.
TEST_F(QvUpload, AnOlderDocumentsBlankLocationsAreNotSent)
{
    const struct
    {
        const char* name;
        QString key;
        QString element;
        QStringList stored;
        QStringList sent;
    } rows[] = {
        {"excluded, one named",
         QStringLiteral("excludeLocations"),
         QStringLiteral("ExcludeShipToLocation"),
         {QStringLiteral("PO_Box"), QStringLiteral("\t"), QString(), QStringLiteral(" \x01 ")},
         {QStringLiteral("PO_Box")}},
        {"excluded, none named",
         QStringLiteral("excludeLocations"),
         QStringLiteral("ExcludeShipToLocation"),
         {QStringLiteral("\t"), QStringLiteral(" ")},
         {}},
        {"ship-to, one named",
         QStringLiteral("shipToLocations"),
         QStringLiteral("ShipToLocations"),
         {QString(), QStringLiteral("Worldwide"), QStringLiteral("\x02")},
         {QStringLiteral("Worldwide")}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString lamp = document(QStringLiteral("lamp"), {}, false);
        rewriteShippingList(lamp, row.key, row.stored);
        const std::size_t before = m_ebay.requests(QStringLiteral("VerifyAddItem")).size();
        const ProgramRun run = upload({QStringLiteral("--verify-only"), lamp});
        const auto requests = m_ebay.requests(QStringLiteral("VerifyAddItem"));
        ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
        ASSERT_EQ(requests.size(), before + 1);
        QStringList sent;
        const QRegularExpression element(QStringLiteral("<%1(?:/>|\\s*>([^<]*)</%1>)").arg(row.element));
        for (auto match = element.globalMatch(QString::fromUtf8(requests.back().xml)); match.hasNext();)
            sent << match.next().captured(1);
        EXPECT_EQ(sent, row.sent) << "sent: " << sent.join(u'|').toStdString();
    }
}

namespace {

// The document with the fee `key` of the row at `index` of `rowsKey` made `text` and every field
// `flags` names on the shipping options made true, as another program or an older release may have
// written them (the tool's own JSON takes no fee below zero and has no field for some flags).
void rewriteShipping(const QString& path, const QString& rowsKey, qsizetype index, const QString& key,
                     const QString& text, const QStringList& flags = {})
{
    int rows = 0;
    int set = 0;
    const auto changeRow = [&](QVariant& rowsValue) {
        const bool referenced = rowsValue.typeId() == qMetaTypeId<dw::ArchiveReference>();
        QVariantList list = (referenced ? rowsValue.value<dw::ArchiveReference>().target : rowsValue).toList();
        if (index < list.size()) {
            const bool rowReferenced = list[index].typeId() == qMetaTypeId<dw::ArchiveReference>();
            QVariantMap row = (rowReferenced ? list[index].value<dw::ArchiveReference>().target : list[index]).toMap();
            row.insert(key, text);
            list[index] = rowReferenced ? QVariant::fromValue(dw::ArchiveReference{row}) : QVariant(row);
            ++rows;
        }
        rowsValue = referenced ? QVariant::fromValue(dw::ArchiveReference{list}) : QVariant(list);
    };
    const auto walk = [&](const QVariant& root) {
        return dw::test::withObjectsChanged(root, [&](const QString&, QVariantMap& fields) {
            for (auto it = fields.begin(); it != fields.end(); ++it) {
                if (flags.contains(it.key())) {
                    it.value() = true;
                    ++set;
                } else if (it.key() == rowsKey) {
                    changeRow(it.value());
                }
            }
            return true;
        });
    };
    dw::test::rewriteDocument(path, walk);
    ASSERT_EQ(rows, 1) << "the document has the row";
    ASSERT_EQ(set, flags.size()) << "the document has every flag";
}

} // namespace

// A shipping service's fee below zero is refused before anything is sent exactly where the request
// would carry the fee: the same listing with the fee at 3.17 shows whether it does.
TEST_F(QvUpload, AShippingFeeBelowZeroIsRefusedExactlyWhereTheRequestCarriesIt)
{
    const QString domestic = QStringLiteral("domesticShippingServices");
    const QString abroad = QStringLiteral("internationalShippingServices");
    const QString fee = QStringLiteral("serviceFee");
    const QString further = QStringLiteral("serviceAdditionalFee");
    const QString surcharge = QStringLiteral("surchargeFee");
    const auto home = [](const QJsonObject& fields) {
        QJsonObject row = dw::test::site77ShippingService(QStringLiteral("7701"));
        for (auto it = fields.begin(); it != fields.end(); ++it)
            row.insert(it.key(), it.value());
        return QJsonArray{row};
    };
    const auto international = [](const QJsonObject& fields) {
        QJsonObject row{{QStringLiteral("serviceID"), QStringLiteral("57701")},
                        {QStringLiteral("serviceFee"), QStringLiteral("9.00")}};
        for (auto it = fields.begin(); it != fields.end(); ++it)
            row.insert(it.key(), it.value());
        return QJsonArray{row};
    };
    const QJsonObject usesFurther{{QStringLiteral("useServiceAdditionalFee"), true},
                                  {QStringLiteral("serviceAdditionalFee"), QStringLiteral("1.00")}};
    const QJsonObject usesSurcharge{{QStringLiteral("useSurchargeFee"), true},
                                    {QStringLiteral("surchargeFee"), QStringLiteral("1.00")}};
    const QJsonObject several{{QStringLiteral("useQuantity"), true}, {QStringLiteral("quantity"), 2}};
    const QJsonObject one{{QStringLiteral("useQuantity"), true}, {QStringLiteral("quantity"), 1}};
    const QJsonArray worldwide{QStringLiteral("Worldwide")};
    const struct
    {
        const char* name;
        bool sent; // whether the request carries the fee
        QJsonObject item;
        QJsonObject shipping;
        QString rowsKey;
        QString key;
        QStringList flags;
    } rows[] = {
        {"flat domestic cost", true, {}, {{domestic, home({})}}, domestic, fee, {}},
        {"calculated domestic cost",
         false,
         {},
         {{domestic, home({})}, {QStringLiteral("usesCalculatedShipping"), true}},
         domestic,
         fee,
         {}},
        {"further item, quantity 2, used", true, several, {{domestic, home(usesFurther)}}, domestic, further, {}},
        {"further item, quantity 1, used", false, one, {{domestic, home(usesFurther)}}, domestic, further, {}},
        {"further item, quantity 2, not used",
         false,
         several,
         {{domestic, home({{further, QStringLiteral("1.00")}})}},
         domestic,
         further,
         {}},
        {"surcharge used, site without one", false, {}, {{domestic, home(usesSurcharge)}}, domestic, surcharge, {}},
        {"surcharge not used",
         false,
         {},
         {{domestic, home({{surcharge, QStringLiteral("1.00")}})}},
         domestic,
         surcharge,
         {}},
        {"international with ship-to locations",
         true,
         {},
         {{domestic, home({})}, {abroad, international({})}, {QStringLiteral("shipToLocations"), worldwide}},
         abroad,
         fee,
         {}},
        {"international without ship-to locations",
         false,
         {},
         {{domestic, home({})}, {abroad, international({})}},
         abroad,
         fee,
         {}},
        {"international further item, quantity 2",
         true,
         several,
         {{domestic, home({})}, {abroad, international(usesFurther)}, {QStringLiteral("shipToLocations"), worldwide}},
         abroad,
         further,
         {}},
        {"international calculated",
         false,
         {},
         {{domestic, home({})}, {abroad, international({})}, {QStringLiteral("shipToLocations"), worldwide}},
         abroad,
         fee,
         {QStringLiteral("usesCalculatedShippingInternational")}},
        {"local pickup only",
         false,
         {},
         {{domestic, home({})}, {QStringLiteral("localPickupOnly"), true}},
         domestic,
         fee,
         {}},
        {"shipping terms in the description",
         false,
         {},
         {{domestic, home({})}},
         domestic,
         fee,
         {QStringLiteral("shippingTermsInDescription")}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QJsonObject fields = row.item;
        fields.insert(QStringLiteral("shippingOptions"), row.shipping);
        const QString lamp = document(QStringLiteral("lamp"), fields, false);
        rewriteShipping(lamp, row.rowsKey, 0, row.key, QStringLiteral("3.17"), row.flags);
        const std::size_t verified = m_ebay.requests(QStringLiteral("VerifyAddItem")).size();
        const ProgramRun sound = upload({QStringLiteral("--verify-only"), lamp});
        const auto requests = m_ebay.requests(QStringLiteral("VerifyAddItem"));
        if (sound.exitCode != 0 || requests.size() != verified + 1) {
            ADD_FAILURE() << "the listing at 3.17 is not verified: " << sound.errors.toStdString();
            continue;
        }
        const bool carried = requests.back().xml.contains(">3.17<");
        EXPECT_EQ(carried, row.sent) << "the request as it was before the checks followed it";
        // Below zero, and text of no amount an older release kept as typed.
        for (const QString& wrong : {QStringLiteral("-3.17"), QStringLiteral("abc")}) {
            SCOPED_TRACE(wrong.toStdString());
            rewriteShipping(lamp, row.rowsKey, 0, row.key, wrong, {});
            const std::size_t before = m_ebay.requests(QStringLiteral("VerifyAddItem")).size();
            const ProgramRun run = upload({QStringLiteral("--verify-only"), lamp});
            const bool refused = run.exitCode == 1;
            const auto after = m_ebay.requests(QStringLiteral("VerifyAddItem"));
            EXPECT_EQ(refused, carried) << run.errors.toStdString();
            if (refused)
                EXPECT_EQ(after.size(), before) << "nothing is sent";
            else
                EXPECT_FALSE(after.back().xml.contains(">-3.17<"));
        }
    }
}
