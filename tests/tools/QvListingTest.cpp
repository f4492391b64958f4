/*
 * Runs the built qv-listing tool as a child process and checks its exit code, its standard error
 * and the JSON it prints when it creates and shows listing documents. Each test writes a listing
 * as JSON, and sometimes pictures, into a temporary folder, runs `create` to make a document and
 * then `show` to print it back, so most checks on `show` depend on `create` having succeeded
 * first. Exit code 0 means done, 1 means an input was refused with a message naming the field or
 * file, and 2 means a wrong command line; a refused input must also leave no document behind. Some
 * tests then change the document with support helpers, or set a locale or logLevel in the
 * environment, or record attempts in QMListingUUIDStore, to see what `show` reports. The last test
 * spawns the tool directly to measure its peak resident memory.
 */
#include "model/QMListingUUIDStore.h"
#include "platform/archive/ArchivedObject.h"
#include "platform/archive/KeyedArchiver.h"
#include "platform/core/UserDefaults.h"
#include "tests/support/AmountCases.h"
#include "tests/support/OlderReleaseDocument.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/TemporaryXdg.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Declared here so that posix_spawn in peakMemoryOfQvListing hands the test's own environment to
// the child, including any variable a ScopedEnv has set.
extern char** environ;

namespace {

using dw::test::ProgramRun;

// Runs the qv-listing built alongside the tests and returns its exit code, standard output and
// standard error as one ProgramRun; every test except the memory test goes through this or through
// runProgram.
ProgramRun qvListing(const QStringList& arguments)
{
    return dw::test::runProgram(dw::test::builtTool(QStringLiteral("qv-listing")), arguments);
}

// A file of the folder holding the bytes: a listing's JSON, a picture that is none.
QString writtenFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    // WriteOnly truncates an existing file, so the tests can call this repeatedly with one name,
    // such as "amount.json", and each call replaces the content of the last.
    const QString path = dir.filePath(name);
    QFile file(path);
    // Yields a null QString when the file cannot be opened or fewer bytes were written than given,
    // which callers catch with ASSERT_FALSE(isNull()).
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() ? path : QString();
}

// Lowercase hex SHA-256 of a file's whole content, in the form `show` prints under "sha256"; an
// unreadable file gives an empty array, and any comparison against it then fails.
QByteArray sha256(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex()
                                          : QByteArray();
}

} // namespace

// Creates a document from a JSON listing that names two pictures itself plus one more on the
// command line, then reads it back twice: through `show`, and through a separate Python script
// that reads the keyed archive on its own.
TEST(QvListing, CreatesADocumentThatShowsAndThatPythonReads)
{
    const QTemporaryDir dir;
    // A single 20×10 image is saved once as PNG and once as JPEG, so the two files have different
    // bytes and hashes and the order in which the pictures were embedded can be checked.
    const QString front = dir.filePath(QStringLiteral("front.png"));
    const QString back = dir.filePath(QStringLiteral("back.jpg"));
    QImage image(20, 10, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(front, "PNG"));
    ASSERT_TRUE(image.save(back, "JPEG"));

    const QString listing = dir.filePath(QStringLiteral("listing.json"));
    QFile json(listing);
    ASSERT_TRUE(json.open(QIODevice::WriteOnly));
    // "images" holds one entry that points at a local file and one that points at a URL with
    // gallery set; only the file entry has bytes the tool can embed.
    json.write(
        QJsonDocument(QJsonObject{
                          {QStringLiteral("title"), QStringLiteral("Oak lamp")},
                          {QStringLiteral("siteID"), 77},
                          {QStringLiteral("useBestOffer"), true},
                          {QStringLiteral("itemDescriptionString"), QStringLiteral("Solid oak.")},
                          {QStringLiteral("images"),
                           QJsonArray{QJsonObject{{QStringLiteral("file"), front}},
                                      QJsonObject{{QStringLiteral("url"), QStringLiteral("https://i.example/x.jpg")},
                                                  {QStringLiteral("gallery"), true}}}},
                      })
            .toJson());
    json.close();
    const QString document = dir.filePath(QStringLiteral("lamp.qvlisting"));
    // The picture given after the document path is added after those the JSON lists, so the
    // document ends up with three images in the order front file, URL, back file.
    const ProgramRun created = qvListing({QStringLiteral("create"), listing, document, back});
    ASSERT_EQ(created.exitCode, 0) << created.errors.toStdString();

    const ProgramRun shown = qvListing({QStringLiteral("show"), document});
    ASSERT_EQ(shown.exitCode, 0) << shown.errors.toStdString();
    const QJsonObject printed = QJsonDocument::fromJson(shown.output).object();
    // No --format was passed, so this shows that format "2" is what `create` writes by default.
    EXPECT_EQ(printed[QStringLiteral("encodingFormat")].toString(), QStringLiteral("2"));
    const QJsonObject item = printed[QStringLiteral("listing")].toObject();
    // `show` prints every field of the listing, not only the five the JSON gave, so this count
    // changes whenever the listing gains or loses a field.
    EXPECT_EQ(item.size(), 126) << "every field";
    EXPECT_EQ(item[QStringLiteral("title")].toString(), QStringLiteral("Oak lamp"));
    EXPECT_EQ(item[QStringLiteral("itemDescriptionString")].toString(), QStringLiteral("Solid oak."));
    // The JSON gave no uniqueID, so `create` made one; 36 characters is the length of a UUID in
    // its hyphenated text form (8-4-4-4-12).
    EXPECT_EQ(item[QStringLiteral("uniqueID")].toString().size(), 36);
    const QJsonArray pictures = item[QStringLiteral("images")].toArray();
    ASSERT_EQ(pictures.size(), 3);
    EXPECT_EQ(pictures[0][QStringLiteral("sha256")].toString().toLatin1(), sha256(front));
    EXPECT_EQ(pictures[0][QStringLiteral("bytes")].toInt(), QFile(front).size());
    // The URL image has nothing embedded, so its "bytes" is null, while its gallery flag comes
    // through as isGalleryImage.
    EXPECT_TRUE(pictures[1][QStringLiteral("bytes")].isNull());
    EXPECT_TRUE(pictures[1][QStringLiteral("isGalleryImage")].toBool());
    EXPECT_EQ(pictures[2][QStringLiteral("sha256")].toString().toLatin1(), sha256(back));

    // DW_PYTHON is a path set at build time and QV_TEST_DATA an environment variable pointing at
    // the test data; the test fails if the script exits with anything other than 0.
    const ProgramRun python = dw::test::runProgram(
        QStringLiteral(DW_PYTHON),
        {qEnvironmentVariable("QV_TEST_DATA") + QStringLiteral("/tools/describe_listing_document.py"), document});
    ASSERT_EQ(python.exitCode, 0) << python.errors.toStdString();
    const QJsonObject read = QJsonDocument::fromJson(python.output).object();
    EXPECT_EQ(read[QStringLiteral("archiver")].toString(), QStringLiteral("NSKeyedArchiver"));
    // The archive's root list holds exactly one element, the item container, and the item inside
    // it is archived under the class name QMEbayItem.
    EXPECT_EQ(read[QStringLiteral("elements")].toArray(), QJsonArray{QStringLiteral("QMEbayItemContainer")});
    EXPECT_EQ(read[QStringLiteral("encodingFormat")].toString(), QStringLiteral("2"));
    EXPECT_EQ(read[QStringLiteral("item")].toString(), QStringLiteral("QMEbayItem"));
    EXPECT_EQ(read[QStringLiteral("title")].toString(), QStringLiteral("Oak lamp"));
    // Only the two pictures read from files carry data, front first and back second, and each
    // entry is the size of its file; the URL image adds no entry.
    EXPECT_EQ(read[QStringLiteral("imageFileDatas")].toArray(),
              (QJsonArray{int(QFile(front).size()), int(QFile(back).size())}));
}

// Checks three ways `create` and `show` turn down what they are given: an unknown key in the
// listing JSON, a file that is not a document, and a command line with no document.
TEST(QvListing, RefusesWhatIsNoListing)
{
    const QTemporaryDir dir;
    const QString listing = dir.filePath(QStringLiteral("listing.json"));
    QFile json(listing);
    ASSERT_TRUE(json.open(QIODevice::WriteOnly));
    // The misspelt "titel" is refused by name rather than ignored, so a typo in a script cannot
    // quietly drop a field.
    json.write(R"({"titel": "typo"})");
    json.close();
    const ProgramRun unknownField = qvListing({QStringLiteral("create"), listing, dir.filePath(QStringLiteral("x"))});
    EXPECT_EQ(unknownField.exitCode, 1);
    EXPECT_TRUE(unknownField.errors.contains("no field titel"));

    // The JSON file itself is given to `show`, which must say it is not a listing document rather
    // than print anything from it.
    const ProgramRun notADocument = qvListing({QStringLiteral("show"), listing});
    EXPECT_EQ(notADocument.exitCode, 1);
    EXPECT_TRUE(notADocument.errors.contains("not a listing document"));
    // A subcommand with its required argument missing is a usage error, exit 2, not a refused
    // input, exit 1.
    EXPECT_EQ(qvListing({QStringLiteral("show")}).exitCode, 2);
}

// Each kind of path that names no readable picture must be refused by `create` with the path in
// the message, in both formats, and no document may appear.
TEST(QvListing, RefusesAPictureItCannotReadAndWritesNothing)
{
    const QTemporaryDir dir;
    const QString listing = writtenFile(dir, QStringLiteral("listing.json"), R"({"title": "Oak lamp"})");
    ASSERT_FALSE(listing.isNull());
    const QString fifo = dir.filePath(QStringLiteral("pipe.jpg"));
    // A named pipe with no writer: a tool that opened it for reading would wait for a writer that
    // never comes, so the row also shows the tool does not hang on it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Three gigabytes with holes: no disk, but more than a document holds.
    const QString huge = dir.filePath(QStringLiteral("huge.jpg"));
    QFile big(huge);
    // qint64(3) << 30 is 3 × 1,073,741,824 = 3,221,225,472 bytes; the shift is done in qint64
    // because it would overflow a 32-bit int.
    ASSERT_TRUE(big.open(QIODevice::WriteOnly) && big.resize(qint64(3) << 30));
    big.close();
    const QString loop = dir.filePath(QStringLiteral("loop.jpg"));
    // A symbolic link that points at itself, so resolving it fails with too many levels of links
    // rather than reaching a file.
    ASSERT_TRUE(QFile::link(loop, loop));
    const QString text = writtenFile(dir, QStringLiteral("notes.jpg"), "a text, no picture\n");
    ASSERT_FALSE(text.isNull());
    const QString folder = dir.filePath(QStringLiteral("folder.jpg"));
    // A folder whose name ends in .jpg, so the extension alone cannot let it pass as a picture.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.jpg")));

    const struct
    {
        const char* name;
        QString picture;
        // When asJson is set the picture is named in the listing's own "images" instead of on the
        // command line, so both ways a picture reaches `create` get checked.
        bool asJson;
    } rows[] = {
        {"device", QStringLiteral("/dev/zero"), false},
        {"named pipe", fifo, false},
        {"3 GB file", huge, false},
        {"link loop", loop, false},
        {"folder", folder, false},
        {"missing path", dir.filePath(QStringLiteral("gone.jpg")), false},
        {"text file", text, false},
        {"text file in the listing's images", text, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QString listingFile = listing;
        QStringList pictures{row.picture};
        if (row.asJson) {
            listingFile =
                writtenFile(dir, QStringLiteral("with-images.json"),
                            QJsonDocument(QJsonObject{{QStringLiteral("images"),
                                                       QJsonArray{QJsonObject{{QStringLiteral("file"), row.picture}}}}})
                                .toJson());
            // The command-line list is cleared, so in this row the picture reaches the tool only
            // through the JSON.
            pictures.clear();
        }
        // Both encoding formats embed pictures, so each bad picture is tried under --format 1 and
        // --format 2.
        for (const QString& format : {QStringLiteral("1"), QStringLiteral("2")}) {
            SCOPED_TRACE("format " + format.toStdString());
            // Every row uses the same document path and none is expected to write it, so one
            // wrongly written document would also make every later exists check fail.
            const QString document = dir.filePath(QStringLiteral("lamp.qvlisting"));
            const ProgramRun run = qvListing(
                QStringList{QStringLiteral("create"), QStringLiteral("--format"), format, listingFile, document} +
                pictures);
            EXPECT_EQ(run.exitCode, 1) << run.errors.toStdString();
            // The message must name the path as its bytes in the file system's encoding, the form
            // QFile::encodeName gives.
            EXPECT_TRUE(run.errors.contains(QFile::encodeName(row.picture))) << run.errors.toStdString();
            EXPECT_FALSE(QFileInfo::exists(document)) << "nothing written";
        }
    }
}

// A null nested anywhere inside a list or dictionary must make `create` exit with 1 and a message
// naming the field, never stop abnormally, while null as a top-level field's whole value is
// accepted.
TEST(QvListing, NullInsideAListOrDictionaryIsRefusedNotAborted)
{
    const QTemporaryDir dir;
    const QString listing = dir.filePath(QStringLiteral("listing.json"));
    const QString document = dir.filePath(QStringLiteral("out.qvlisting"));
    const struct
    {
        const char* json;
        const char* where;
    } rows[] = {
        {R"({"transactions": [null]})", "transactions"},
        {R"({"customItemSpecifics": {"Colour": null}})", "customItemSpecifics"},
        {R"({"videoPreferences": [1, {"a": null}]})", "videoPreferences"},
        {R"({"shippingOptions": {"domesticShippingServices": [{"cost": null}]}})",
         "shippingOptions.domesticShippingServices"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.json);
        QFile json(listing);
        // Truncate so that a shorter row does not leave the tail of a longer earlier row in the
        // file.
        ASSERT_TRUE(json.open(QIODevice::WriteOnly | QIODevice::Truncate));
        json.write(row.json);
        json.close();
        const ProgramRun run = qvListing({QStringLiteral("create"), listing, document});
        EXPECT_EQ(run.exitCode, 1) << run.errors.toStdString();
        EXPECT_TRUE(run.errors.contains(QByteArray(QByteArray(row.where) + " holds null inside a list or dictionary")))
            << run.errors.toStdString();
        EXPECT_FALSE(QFile::exists(document));
    }

    QFile json(listing);
    ASSERT_TRUE(json.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Null as a field's whole value reads as no value, so this listing is accepted and written.
    json.write(R"({"title": null, "videoPreferences": null})");
    json.close();
    const ProgramRun nilFields = qvListing({QStringLiteral("create"), listing, document});
    EXPECT_EQ(nilFields.exitCode, 0) << nilFields.errors.toStdString();
}

// A shipping field of another form than the one it takes is refused naming it, and no document
// is written: it was read as nothing (an empty list, false, a service without fields) unsaid.
TEST(QvListing, AShippingFieldOfAnotherFormIsRefusedByName)
{
    const QTemporaryDir dir;
    const QString listing = dir.filePath(QStringLiteral("listing.json"));
    const QString document = dir.filePath(QStringLiteral("out.qvlisting"));
    const struct
    {
        const char* shipping;
        // An empty text marks a row that must be accepted; any other text must appear in the
        // error.
        const char* said; // empty: taken
    } rows[] = {
        {R"({"domesticShippingServices": [5]})",
         "shippingOptions.domesticShippingServices[0] is not a dictionary of a service's fields"},
        {R"({"internationalShippingServices": [{"serviceFee": "3.00"}, "Express"]})",
         "shippingOptions.internationalShippingServices[1] is not a dictionary of a service's fields"},
        {R"({"domesticShippingServices": {"serviceFee": "4.90"}})",
         "shippingOptions.domesticShippingServices is not a list of services"},
        {R"({"usesCalculatedShipping": "true"})", "shippingOptions.usesCalculatedShipping is not true or false"},
        {R"({"localPickupOnly": 1})", "shippingOptions.localPickupOnly is not true or false"},
        {R"({"shipToLocations": ["US", 7]})", "shippingOptions.shipToLocations is not a text or a list of texts"},
        {R"({"internationalShippingServices": [{"serviceFee": "9.00", "shipToLocations": 5}]})",
         "shippingOptions.internationalShippingServices[0].shipToLocations is not a text or a list of texts"},
        {R"({"internationalShippingServices": [{"serviceFee": "9.00", "shipToLocations": ["DE", {"x": 1}]}]})",
         "shippingOptions.internationalShippingServices[0].shipToLocations is not a text or a list of texts"},
        {R"({"internationalShippingServices": [{"serviceFee": "9.00", "shipToLocations": ["DE"]},
             {"serviceFee": "9.00", "shipToLocations": "FR"}]})",
         ""},
        // The shipping options themselves, and a row's flags.
        {R"("Express")", "shippingOptions is not a dictionary of shipping fields"},
        {R"([{"serviceFee": "4.90"}])", "shippingOptions is not a dictionary of shipping fields"},
        {R"({"domesticShippingServices": [{"serviceFee": "4.90", "useServiceAdditionalFee": "no"}]})",
         "shippingOptions.domesticShippingServices[0].useServiceAdditionalFee is not true or false"},
        {R"({"domesticShippingServices": [{"serviceFee": "4.90", "useSurchargeFee": 1}]})",
         "shippingOptions.domesticShippingServices[0].useSurchargeFee is not true or false"},
        {R"({"internationalShippingServices": [{"serviceFee": "9.00", "usesShipToLocations": "yes"}]})",
         "shippingOptions.internationalShippingServices[0].usesShipToLocations is not true or false"},
        {R"({"domesticShippingServices": [{"serviceFee": "4.90", "useServiceAdditionalFee": true,
             "useSurchargeFee": false}]})",
         ""},
        {"null", ""},
        {R"({"shipToLocations": "Worldwide", "localPickupOnly": false, "usesCalculatedShipping": null,
             "domesticShippingServices": [{"serviceFee": "4.90"}], "internationalShippingServices": []})",
         ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.shipping);
        QFile json(listing);
        ASSERT_TRUE(json.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Each row becomes the value of "shippingOptions", so the row "null" produces
        // {"shippingOptions": null} and the rows "Express" and [...] give it a text or a list.
        json.write(QByteArray(R"({"shippingOptions": )") + row.shipping + "}");
        json.close();
        // Accepted rows leave a document behind, so it is removed before each run; the exists
        // check then tells only about this row.
        QFile::remove(document);
        const ProgramRun run = qvListing({QStringLiteral("create"), listing, document});
        // Reading the first character tells whether `said` is the empty text, the mark of an
        // accepted row.
        if (*row.said == 0) {
            EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
            continue;
        }
        EXPECT_EQ(run.exitCode, 1) << run.errors.toStdString();
        EXPECT_TRUE(run.errors.contains(row.said)) << run.errors.toStdString();
        EXPECT_FALSE(QFile::exists(document));
    }
}

// A blank location is no place to ship to, whether the field is given as a text or a list.
TEST(QvListing, ABlankShipToLocationIsNoLocation)
{
    const QTemporaryDir dir;
    const QString document = dir.filePath(QStringLiteral("out.qvlisting"));
    const struct
    {
        const char* locations;
        // The list `show` must print under shipToLocations: blank entries are dropped, and a
        // single text becomes a list of one.
        QJsonArray kept;
    } rows[] = {
        {R"("")", {}},
        {R"(" ")", {}},
        {R"("Worldwide")", {QStringLiteral("Worldwide")}},
        {R"(["US", "", " ", "CA"])", {QStringLiteral("US"), QStringLiteral("CA")}},
        // Nothing but what the request to eBay cannot carry is blank there too.
        {R"("\u0001")", {}},
        {R"(["US", "\ufffe", "\u0002 ", "CA"])", {QStringLiteral("US"), QStringLiteral("CA")}},
        {R"([])", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.locations);
        // The whole listing is rewritten for each row, so no location from an earlier row carries
        // over.
        const QString listing =
            writtenFile(dir, QStringLiteral("listing.json"),
                        QByteArray(R"({"shippingOptions": {"shipToLocations": )") + row.locations + "}}");
        ASSERT_FALSE(listing.isNull());
        QFile::remove(document);
        const ProgramRun created = qvListing({QStringLiteral("create"), listing, document});
        ASSERT_EQ(created.exitCode, 0) << created.errors.toStdString();
        const ProgramRun shown = qvListing({QStringLiteral("show"), document});
        ASSERT_EQ(shown.exitCode, 0) << shown.errors.toStdString();
        const QJsonObject item = QJsonDocument::fromJson(shown.output).object()[QStringLiteral("listing")].toObject();
        // Even the text row "Worldwide" comes back as an array, ["Worldwide"], so the stored form
        // is always a list.
        EXPECT_EQ(item[QStringLiteral("shippingOptions")].toObject()[QStringLiteral("shipToLocations")].toArray(),
                  row.kept);
    }
}

// The seller's own specifics are texts to eBay: a text, a number or a list of them is written as
// it was given; another form is refused naming the specific, and no document is written.
TEST(QvListing, ASpecificOfNoFormEbayTakesIsRefusedByName)
{
    const QTemporaryDir dir;
    const QString listing = dir.filePath(QStringLiteral("listing.json"));
    const QString document = dir.filePath(QStringLiteral("out.qvlisting"));
    const struct
    {
        const char* json;
        bool written;
    } rows[] = {
        {R"({"customItemSpecifics": {"Brand": ["Leica"], "Lens": ["Summicron", "Elmar"], "Year": 1954,
             "Material": "Brass", "Size": [8, "cm"]}})",
         true},
        {R"({"customItemSpecifics": {"Brand": {"maker": "Leica"}, "Material": "Brass"}})", false},
        {R"({"customItemSpecifics": {"Brand": [["Leica"]]}})", false},
        {R"({"customItemSpecifics": {"Brand": true}})", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.json);
        // Accepted rows write a document, so it is removed before each run to let the exists check
        // speak for this row alone.
        QFile::remove(document);
        QFile json(listing);
        ASSERT_TRUE(json.open(QIODevice::WriteOnly | QIODevice::Truncate));
        json.write(row.json);
        json.close();
        const ProgramRun run = qvListing({QStringLiteral("create"), listing, document});
        EXPECT_EQ(run.exitCode, row.written ? 0 : 1) << run.errors.toStdString();
        EXPECT_EQ(QFile::exists(document), row.written);
        if (!row.written) {
            // All three refused rows fail on "Brand", and in the first one "Material": "Brass" is
            // valid, so the message must name the one bad specific inside curly quotes.
            EXPECT_TRUE(run.errors.contains("customItemSpecifics: “Brand”")) << run.errors.toStdString();
        }
    }
}

// `create --format 1` writes the older encoding, and `show` reports it along with how many
// pictures are embedded.
TEST(QvListing, WritesFormatOneWhenAsked)
{
    const QTemporaryDir dir;
    const QString front = dir.filePath(QStringLiteral("front.png"));
    QImage image(20, 10, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(front, "PNG"));
    const QString listing = writtenFile(dir, QStringLiteral("listing.json"), R"({"title": "Oak lamp"})");
    ASSERT_FALSE(listing.isNull());
    const QString document = dir.filePath(QStringLiteral("lamp.qvlisting"));
    const ProgramRun created = qvListing(
        {QStringLiteral("create"), QStringLiteral("--format"), QStringLiteral("1"), listing, document, front});
    ASSERT_EQ(created.exitCode, 0) << created.errors.toStdString();

    const ProgramRun shown = qvListing({QStringLiteral("show"), document});
    ASSERT_EQ(shown.exitCode, 0) << shown.errors.toStdString();
    const QJsonObject printed = QJsonDocument::fromJson(shown.output).object();
    EXPECT_EQ(printed[QStringLiteral("encodingFormat")].toString(), QStringLiteral("1"));
    // The one picture passed on the command line is counted under "embeddedPictures".
    EXPECT_EQ(printed[QStringLiteral("embeddedPictures")].toInt(), 1);
    // Only formats 1 and 2 exist, so "3" is a usage error, exit 2, and the run stops before the
    // listing is read.
    EXPECT_EQ(qvListing({QStringLiteral("create"), QStringLiteral("--format"), QStringLiteral("3"), listing, document})
                  .exitCode,
              2);
}

// A tool takes "logLevel" from its environment, never from the program's settings, and each line it
// writes names the library that wrote it.
TEST(QvListing, LogsAtTheLevelOfItsEnvironment)
{
    dw::test::TemporaryXdg xdg;
    // The program's own logLevel is set to 4, so a tool that read the settings would log; the rows
    // show that only the environment counts.
    dw::UserDefaults::standard().setObject(4, QStringLiteral("logLevel")); // the program's setting
    // Builds an archived object whose class chain is the given class followed by NSObject, holding
    // the given fields, so a document can be made without going through `create`.
    const auto object = [](const QString& className, const QVariantMap& fields) {
        return dw::archiveValue(
            std::make_shared<dw::OpaqueArchivedObject>(QStringList{className, QStringLiteral("NSObject")}, fields));
    };
    const auto ref = [](const QVariant& value) { return QVariant::fromValue(dw::ArchiveReference{value}); };
    // A title stored as a number: the listing's reader says so at level 2 (errors).
    const QVariant listing = object(QStringLiteral("QMEbayItem"), {{QStringLiteral("title"), ref(42)}});
    // The container has the same three keys the Python reader found in a document `create` wrote:
    // item, imageFileDatas and encodingFormat.
    const QVariant container =
        object(QStringLiteral("QMEbayItemContainer"), {{QStringLiteral("item"), ref(listing)},
                                                       {QStringLiteral("imageFileDatas"), ref(QVariantList{})},
                                                       {QStringLiteral("encodingFormat"), ref(QStringLiteral("2"))}});
    const QString document = xdg.path(QStringLiteral("numbered.qvlisting"));
    QFile file(document);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // As in documents `create` writes, the root object is a list holding the container alone.
    file.write(dw::KeyedArchiver::archivedDataWithRootObject(QVariantList{container}));
    file.close();

    // The "dw.model:" prefix is the name of the library that wrote the line, which each of the
    // tool's log lines must carry.
    const QByteArray line = "dw.model: found NSNumber for title of QMEbayItem - ignored";
    const struct
    {
        const char* name;
        std::optional<QByteArray> level;
        bool written;
    } rows[] = {
        {"unset in the environment", std::nullopt, false},
        {"errors", QByteArray("2"), true},
        {"log lines only", QByteArray("1"), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A row.level of nullopt is the case where the variable is absent; even so, the program's
        // setting of 4 must not turn logging on.
        dw::test::ScopedEnv level("logLevel", row.level);
        const ProgramRun shown = qvListing({QStringLiteral("show"), document});
        ASSERT_EQ(shown.exitCode, 0) << shown.errors.toStdString();
        EXPECT_EQ(shown.errors.contains(line), row.written) << shown.errors.toStdString();
    }
}

// Reads a fixture document in which an older release stored the starting bid as the seller typed
// it, with a decimal comma, and checks how `show` prints and reports it.
TEST(QvListing, ShowsAListingAsTheApplicationDoes)
{
    // Written by an earlier edition that stored the starting bid as the seller typed it: shown as
    // read, and the text the file holds said.
    const ProgramRun shown = qvListing(
        {QStringLiteral("show"), dw::test::fixturePath(QStringLiteral("tools/StartingBidWithDecimalComma.qvlisting"))});
    ASSERT_EQ(shown.exitCode, 0) << shown.errors.toStdString();
    const QJsonObject item = QJsonDocument::fromJson(shown.output).object()[QStringLiteral("listing")].toObject();
    // The stored "12,5" is read as 12.5 and printed with two decimals, as "12.50".
    EXPECT_EQ(item[QStringLiteral("minimumBid")].toString(), QStringLiteral("12.50"));
    // The message quotes the listing's title, the text the file holds and the amount it is now
    // shown as, so the seller can see what changed.
    EXPECT_TRUE(shown.errors.contains("an amount an older release kept as typed shows as the program and qv-upload "
                                      "read it: “Brass compass”: starting bid “12,5”, now 12.50"))
        << shown.errors.toStdString();
    EXPECT_EQ(item[QStringLiteral("title")].toString(), QStringLiteral("Brass compass"));
}

// Every amount of a listing given as JSON text is read as a seller types it, where a first group of
// "0" is never grouping: "0.125" and "0,125" are three decimals, which no currency has, and are
// refused naming the field, never stored as 125. The tax or VAT rate keeps its three decimals.
TEST(QvListing, AThirdDecimalAfterAZeroIsNeverAThousandInAnyField)
{
    const QTemporaryDir dir;
    const char* const amountFields[] = {"minimumBid",
                                        "buyItNowPrice",
                                        "reservePrice",
                                        "itemCost",
                                        "listingFee",
                                        "currentBid",
                                        "depositAmount",
                                        "autoAcceptBestOfferPrice",
                                        "autoDeclineBestOfferPrice"};
    // The result must not depend on LC_ALL, including locales whose decimal and grouping
    // separators differ from C's.
    const char* const locales[] = {"C", "de_DE.UTF-8", "fr_FR.UTF-8", "de_CH.UTF-8"};
    const QString document = dir.filePath(QStringLiteral("lamp.qvlisting"));
    for (const char* locale : locales) {
        const dw::test::ScopedEnv environment("LC_ALL", QByteArray(locale));
        // Both separators are tried, because in a locale that groups thousands with "." or ","
        // either one could otherwise read "0.125" as 125.
        for (const char* typed : {"0.125", "0,125"}) {
            for (const char* field : amountFields) {
                SCOPED_TRACE(std::string(locale) + " " + field + " " + typed);
                const QString listing =
                    writtenFile(dir, QStringLiteral("amount.json"),
                                QJsonDocument(QJsonObject{{QStringLiteral("title"), QStringLiteral("Oak lamp")},
                                                          {QLatin1String(field), QLatin1String(typed)}})
                                    .toJson());
                QFile::remove(document);
                const ProgramRun created = qvListing({QStringLiteral("create"), listing, document});
                EXPECT_EQ(created.exitCode, 1);
                // The error names the field and quotes the typed text exactly as given, inside
                // curly quotes.
                const QByteArray word = QByteArray(field) + ": “" + typed + "” has more decimals than the currency has";
                EXPECT_TRUE(created.errors.contains(word)) << created.errors.toStdString();
                EXPECT_FALSE(QFile::exists(document));
            }
            // The same typed text in taxOrVatPercent must be accepted, since a rate may have three
            // decimals; both "0.125" and "0,125" are shown as "0.125".
            SCOPED_TRACE(std::string(locale) + " taxOrVatPercent " + typed);
            const QString listing =
                writtenFile(dir, QStringLiteral("rate.json"),
                            QJsonDocument(QJsonObject{{QStringLiteral("title"), QStringLiteral("Oak lamp")},
                                                      {QStringLiteral("taxOrVatPercent"), QLatin1String(typed)}})
                                .toJson());
            QFile::remove(document);
            const ProgramRun created = qvListing({QStringLiteral("create"), listing, document});
            ASSERT_EQ(created.exitCode, 0) << created.errors.toStdString();
            const ProgramRun shown = qvListing({QStringLiteral("show"), document});
            ASSERT_EQ(shown.exitCode, 0) << shown.errors.toStdString();
            EXPECT_EQ(QJsonDocument::fromJson(shown.output)
                          .object()[QStringLiteral("listing")]
                          .toObject()[QStringLiteral("taxOrVatPercent")]
                          .toString(),
                      QStringLiteral("0.125"));
        }
    }
}

// No money amount a script gives is below zero, nor text that is no amount (an exponent is a
// number's form, never a seller's typing): each is refused naming its field and what it holds, in
// every money field, given as JSON text or a number, and no document is written. The tax or VAT
// rate alike, beyond 0 to 100 too.
TEST(QvListing, AnAmountBelowZeroOrOfNoAmountIsRefusedNamingItsField)
{
    const QTemporaryDir dir;
    const QString document = dir.filePath(QStringLiteral("lamp.qvlisting"));
    // Builds shippingOptions with one service under `scope` that has a valid ID and fee, then sets
    // `key` to the value; for the key "serviceFee" the insert replaces the 4.90, so that field is
    // the only bad one.
    const auto row = [](const char* scope, const char* key, const QJsonValue& value) {
        QJsonObject service{{QStringLiteral("serviceID"), QStringLiteral("7701")},
                            {QStringLiteral("serviceFee"), QStringLiteral("4.90")}};
        service.insert(QLatin1String(key), value);
        return QJsonObject{{QLatin1String(scope), QJsonArray{service}}};
    };
    const struct
    {
        // Shipping fields are named by their full path, with the service's position in brackets,
        // as in the shipping test above.
        const char* field; // as the error names it
        std::function<QJsonObject(const QJsonValue&)> listing;
    } fields[] = {
        {"minimumBid",
         [](const QJsonValue& v) {
             return QJsonObject{{QStringLiteral("minimumBid"), v}};
         }},
        {"buyItNowPrice",
         [](const QJsonValue& v) {
             return QJsonObject{{QStringLiteral("buyItNowPrice"), v}};
         }},
        {"reservePrice",
         [](const QJsonValue& v) {
             return QJsonObject{{QStringLiteral("reservePrice"), v}};
         }},
        {"itemCost",
         [](const QJsonValue& v) {
             return QJsonObject{{QStringLiteral("itemCost"), v}};
         }},
        {"autoAcceptBestOfferPrice",
         [](const QJsonValue& v) {
             return QJsonObject{{QStringLiteral("autoAcceptBestOfferPrice"), v}};
         }},
        {"autoDeclineBestOfferPrice",
         [](const QJsonValue& v) {
             return QJsonObject{{QStringLiteral("autoDeclineBestOfferPrice"), v}};
         }},
        {"depositAmount",
         [](const QJsonValue& v) {
             return QJsonObject{{QStringLiteral("depositAmount"), v}};
         }},
        {"shippingOptions.domesticShippingServices[0].serviceFee",
         [&](const QJsonValue& v) {
             // Captures `row` by reference, since the lambda is stored in the table and called
             // later in the loop.
             return QJsonObject{{QStringLiteral("shippingOptions"), row("domesticShippingServices", "serviceFee", v)}};
         }},
        {"shippingOptions.domesticShippingServices[0].serviceAdditionalFee",
         [&](const QJsonValue& v) {
             return QJsonObject{
                 {QStringLiteral("shippingOptions"), row("domesticShippingServices", "serviceAdditionalFee", v)}};
         }},
        {"shippingOptions.domesticShippingServices[0].surchargeFee",
         [&](const QJsonValue& v) {
             return QJsonObject{
                 {QStringLiteral("shippingOptions"), row("domesticShippingServices", "surchargeFee", v)}};
         }},
        {"shippingOptions.internationalShippingServices[0].serviceFee",
         [&](const QJsonValue& v) {
             return QJsonObject{
                 {QStringLiteral("shippingOptions"), row("internationalShippingServices", "serviceFee", v)}};
         }},
    };
    const struct
    {
        const char* name;
        const char* locale;
        QJsonValue given;
        const char* told; // what the error says after the field's name
    } sources[] = {
        {"text below zero, comma", "de_DE.UTF-8", QStringLiteral("-4,90"), "“-4.90” is below zero"},
        {"text below zero, point", "en_US.UTF-8", QStringLiteral("-4.90"), "“-4.90” is below zero"},
        {"text below zero with a currency", "fr_FR.UTF-8", QStringLiteral("-4,90 €"), "“-4.90” is below zero"},
        {"a number below zero", "C", -0.01, "“-0.01” is below zero"},
        {"an exponent as text", "C", QStringLiteral("1.5e3"), "“1.5e3” is not an amount"},
        {"an exponent as text in German", "de_DE.UTF-8", QStringLiteral("1,5E3"), "“1,5E3” is not an amount"},
    };
    for (const auto& source : sources) {
        // The locale is set once per source and applies to every field tried with that source.
        const dw::test::ScopedEnv environment("LC_ALL", QByteArray(source.locale));
        for (const auto& field : fields) {
            SCOPED_TRACE(std::string(source.name) + ": " + field.field);
            QJsonObject given = field.listing(source.given);
            // A title is added to every case, so the amount is the only thing that can be refused.
            given.insert(QStringLiteral("title"), QStringLiteral("Oak lamp"));
            const QString listing = writtenFile(dir, QStringLiteral("amount.json"), QJsonDocument(given).toJson());
            QFile::remove(document);
            const ProgramRun created = qvListing({QStringLiteral("create"), listing, document});
            EXPECT_EQ(created.exitCode, 1);
            EXPECT_TRUE(created.errors.contains(QByteArray(QByteArray(field.field) + ": " + source.told)))
                << created.errors.toStdString();
            EXPECT_FALSE(QFile::exists(document));
        }
    }
    // A script's JSON number 1.5e3 is a number, as in every field.
    const QString listing =
        writtenFile(dir, QStringLiteral("number.json"), R"({"title": "Oak lamp", "minimumBid": 1.5e3})");
    const ProgramRun created = qvListing({QStringLiteral("create"), listing, document});
    ASSERT_EQ(created.exitCode, 0) << created.errors.toStdString();
    const ProgramRun shown = qvListing({QStringLiteral("show"), document});
    EXPECT_EQ(QJsonDocument::fromJson(shown.output)[QStringLiteral("listing")][QStringLiteral("minimumBid")].toString(),
              QStringLiteral("1500.00"));
}

// A tax or VAT rate is never grouped: given as JSON text, its one "," or "." separates the decimals
// in every locale ("19,000" is 19, never 19000), and a rate of a fourth decimal, beyond 0 to 100 or
// of no number is refused naming it; as an older release kept it in a document, it shows as the
// program reads it, named with what it was where it was not in the stored form.
TEST(QvListing, ARateIsNeverAThousandTimesItselfInAnyLocale)
{
    const QTemporaryDir dir;
    const QString document = dir.filePath(QStringLiteral("lamp.qvlisting"));
    // Runs `show` on the current document, hands back its standard error through `errors`, and
    // returns the printed rate text.
    const auto shownRate = [&](QByteArray* errors) {
        const ProgramRun shown = qvListing({QStringLiteral("show"), document});
        EXPECT_EQ(shown.exitCode, 0) << shown.errors.toStdString();
        *errors = shown.errors;
        return QJsonDocument::fromJson(shown.output)[QStringLiteral("listing")][QStringLiteral("taxOrVatPercent")]
            .toString();
    };
    // Matches the form a rate is stored in: an optional minus, digits, and an optional point with
    // digits after it; "19.5" and "7." match, "19,5" and "1e3" do not.
    static const QRegularExpression kStoredShape(QStringLiteral("^-?[0-9]+(\\.[0-9]*)?$"));
    for (const char* locale : {"C", "en_US.UTF-8", "de_DE.UTF-8", "fr_CH.UTF-8"}) {
        const dw::test::ScopedEnv environment("LC_ALL", QByteArray(locale));
        // Each case gives the rate as JSON text, `typed`, which is null when `create` must refuse
        // it and otherwise the text `show` must print, and `kept`, which may override `typed` for
        // a stored document.
        for (const dw::test::RateCase& row : dw::test::kRates) {
            SCOPED_TRACE(std::string(locale) + ": " + row.name);
            const QString listing =
                writtenFile(dir, QStringLiteral("rate.json"),
                            QJsonDocument(QJsonObject{{QStringLiteral("title"), QStringLiteral("Oak lamp")},
                                                      {QStringLiteral("taxOrVatPercent"), row.given()}})
                                .toJson());
            QFile::remove(document);
            const ProgramRun created = qvListing({QStringLiteral("create"), listing, document});
            QByteArray errors;
            // A non-null `typed` means the rate is accepted, and `show` must print exactly that
            // text.
            if (row.typed) {
                ASSERT_EQ(created.exitCode, 0) << created.errors.toStdString();
                EXPECT_EQ(shownRate(&errors), QLatin1String(row.typed));
            } else {
                EXPECT_EQ(created.exitCode, 1);
                // The refusal quotes the given text after the field's name, whatever locale is
                // set.
                EXPECT_TRUE(created.errors.contains(QByteArray("taxOrVatPercent: “" + row.given().toUtf8() + "”")))
                    << created.errors.toStdString();
                EXPECT_FALSE(QFile::exists(document));
            }

            // A valid document with rate 7 is made afresh for each case; keepAmountsAsTyped then
            // puts the case's given text in place of the stored rate, as an older release kept it.
            const QString seven =
                writtenFile(dir, QStringLiteral("seven.json"), R"({"title": "Oak lamp", "taxOrVatPercent": 7})");
            QFile::remove(document);
            ASSERT_EQ(qvListing({QStringLiteral("create"), seven, document}).exitCode, 0);
            dw::test::keepAmountsAsTyped(document, {{QStringLiteral("taxOrVatPercent"), row.given()}});
            // The stored form shows as the file holds it; any other is read as a rate and named.
            const bool stored = kStoredShape.match(row.given()).hasMatch();
            // Text already in the stored form is shown as the file holds it; any other text is
            // read as a rate and shown as `kept`, or as `typed` when `kept` is null.
            EXPECT_EQ(shownRate(&errors), stored ? row.given() : QLatin1String(row.kept ? row.kept : row.typed));
            const QByteArray named = QByteArray("“Oak lamp”: tax or VAT rate “" + row.given().toUtf8() + "”");
            // The message names the title and the text as held, and only for a text not in the
            // stored form, so a document in the stored form reads without any message.
            EXPECT_EQ(errors.contains(named), !stored) << errors.toStdString();
        }
    }
    // As JSON numbers, -0.5 is below 0 and 100.5 above 100, so both are refused; only the field
    // name that starts the message is checked.
    for (const double rate : {-0.5, 100.5}) {
        SCOPED_TRACE(rate);
        const QString listing =
            writtenFile(dir, QStringLiteral("number.json"),
                        QJsonDocument(QJsonObject{{QStringLiteral("taxOrVatPercent"), rate}}).toJson());
        QFile::remove(document);
        const ProgramRun created = qvListing({QStringLiteral("create"), listing, document});
        EXPECT_EQ(created.exitCode, 1);
        EXPECT_TRUE(created.errors.contains("taxOrVatPercent: ")) << created.errors.toStdString();
        EXPECT_FALSE(QFile::exists(document));
    }
}

// A document of an older release: the duration eBay dropped shows as the file holds it (the program
// changes it where it tells the seller), and a country code the program does not know is said, since
// countryID shows the preferences' country that took its place; a known code is said nothing of.
TEST(QvListing, ShowSaysACountryCodeNotKnownHere)
{
    const dw::test::TemporaryXdg xdg;
    // The preferences' country is set to 77, the value countryID takes when the document's country
    // code is not known.
    dw::UserDefaults::standard().setObject(77, QStringLiteral("countryID"));
    const QTemporaryDir dir;
    const QString json = writtenFile(dir, QStringLiteral("lamp.json"), R"({"title": "Brass lamp", "duration": 90})");
    // "XK" is a code the program does not know and "GB" one it does; the same listing is created
    // for each and then changed to name its country by that code.
    for (const char* code : {"XK", "GB"}) {
        SCOPED_TRACE(code);
        // Each iteration writes the same path, and `create` replaces the document from the
        // previous iteration.
        const QString document = dir.filePath(QStringLiteral("lamp.qvlisting"));
        const ProgramRun created = qvListing({QStringLiteral("create"), json, document});
        ASSERT_EQ(created.exitCode, 0) << created.errors.toStdString();
        dw::test::nameCountryByCode(document, QString::fromLatin1(code));
        const ProgramRun shown = qvListing({QStringLiteral("show"), document});
        ASSERT_EQ(shown.exitCode, 0) << shown.errors.toStdString();
        const QJsonValue listing = QJsonDocument::fromJson(shown.output)[QStringLiteral("listing")];
        // The duration 90 is printed as the file holds it, unchanged.
        EXPECT_EQ(listing[QStringLiteral("duration")].toInt(), 90);
        const bool known = QLatin1String(code) == QLatin1String("GB");
        // A known code shows the program's own ID for it, here expected to be "3"; an unknown one
        // shows the preferences' 77.
        EXPECT_EQ(listing[QStringLiteral("countryID")].toString(), known ? QStringLiteral("3") : QStringLiteral("77"));
        const QByteArray told = "qv-listing: " + document.toUtf8() + ": country “" + code + "” is not known here";
        // The message starts with the tool's name and the document's path, and it appears only for
        // the unknown code.
        EXPECT_EQ(shown.errors.contains(told), !known) << shown.errors.toStdString();
    }
}

// A listing that went to eBay from the document and whose answer never came (the program or
// qv-upload ended meanwhile) is said as qv-upload says it: it may already be listed, and what to
// do. An attempt eBay answered says nothing, nor does another file's attempt (this one is a copy
// of it); the document is shown all the same.
TEST(QvListing, ShowSaysAnAttemptWhoseAnswerNeverCame)
{
    const dw::test::TemporaryXdg xdg;
    const QTemporaryDir dir;
    const QString json =
        writtenFile(dir, QStringLiteral("lamp.json"), R"({"title": "Brass lamp", "uniqueID": "lamp-listing"})");
    const QString document = dir.filePath(QStringLiteral("lamp.qvlisting"));
    const ProgramRun created = qvListing({QStringLiteral("create"), json, document});
    ASSERT_EQ(created.exitCode, 0) << created.errors.toStdString();
    // The same text as the uniqueID in the JSON, so the attempts recorded below belong to this
    // document's listing.
    const QString identity = QStringLiteral("lamp-listing");
    // Attempts are recorded with a file path; the rows expect one recorded for this document's
    // canonical path to be reported, and one recorded for another path not.
    const QString file = QFileInfo(document).canonicalFilePath();
    const QString original = QFileInfo(json).canonicalFilePath(); // a file the copy was made from
    const QString uuid = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
    // Records one attempt for the listing as sent from `from`, and is true only when the store
    // hands back the same uuid, so each row's setup is checked before `show` runs.
    const auto send = [&](const QString& from) {
        return QMListingUUIDStore::keepUUIDForListing(identity, uuid, from,
                                                      {QStringLiteral("Brass lamp"), QStringLiteral("ab12"), from})
                   .uuid == uuid;
    };
    const struct
    {
        const char* name;
        std::function<bool()> attempts;
        bool told;
    } rows[] = {
        {"never sent", [] { return true; }, false},
        {"its answer never came", [&] { return send(file); }, true},
        {"refused", [&] { return send(file) && QMListingUUIDStore::attemptEnded(identity, uuid); }, false},
        {"its answer lost, then refused",
         [&] { return send(file) && send(file) && QMListingUUIDStore::attemptEnded(identity, uuid); }, true},
        {"listed", [&] { return send(file) && QMListingUUIDStore::settleListing(identity, uuid, {}); }, false},
        {"another file's, whose answer never came", [&] { return send(original); }, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The store keeps a file named by the identity in its folder; removing it makes every row
        // start with no attempt recorded.
        QFile::remove(QDir(QMListingUUIDStore::folderPath()).filePath(identity));
        ASSERT_TRUE(row.attempts());
        const ProgramRun shown = qvListing({QStringLiteral("show"), document});
        ASSERT_EQ(shown.exitCode, 0) << shown.errors.toStdString();
        // The document is still shown in full whether or not an attempt is reported.
        EXPECT_EQ(QJsonDocument::fromJson(shown.output)[QStringLiteral("listing")][QStringLiteral("title")].toString(),
                  QStringLiteral("Brass lamp"));
        // The message has the tool's name, the document's path, the fixed notice, and then the
        // same advice text the store gives for an outstanding answer.
        const QByteArray told = "qv-listing: " + document.toUtf8() +
                                ": may already be listed: an earlier attempt went to eBay and its answer never came. " +
                                QMListingUUIDStore::answerOutstandingAdvice().toUtf8();
        EXPECT_EQ(shown.errors.contains(told), row.told) << shown.errors.toStdString();
    }
}

// A title from outside may carry the terminal's controls (ESC, the 8-bit CSI U+009B and the other C1
// ones): the tools that print a document show them as JSON escapes, which read back as the title.
TEST(QvListing, PrintsControlsOfATitleAsEscapes)
{
    const QTemporaryDir dir;
    // The title mixes C1 controls (U+009B, U+0085), ESC, BEL and DEL with plain text.
    const QString title = QStringLiteral("Lamp \u009b2J\u0085\u001b]0;owned\u0007 \u007f end");
    const QString listing = writtenFile(dir, QStringLiteral("listing.json"),
                                        QJsonDocument(QJsonObject{{QStringLiteral("title"), title}}).toJson());
    ASSERT_FALSE(listing.isNull());
    const QString document = dir.filePath(QStringLiteral("lamp.qvlisting"));
    const ProgramRun created = qvListing({QStringLiteral("create"), listing, document});
    ASSERT_EQ(created.exitCode, 0) << created.errors.toStdString();

    const struct
    {
        const char* name;
        QString tool;
        QStringList arguments;
    } rows[] = {
        {"qv-listing show", QStringLiteral("qv-listing"), {QStringLiteral("show"), document}},
        {"qv-archive", QStringLiteral("qv-archive"), {document}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const ProgramRun shown = dw::test::runProgram(dw::test::builtTool(row.tool), row.arguments);
        ASSERT_EQ(shown.exitCode, 0) << shown.errors.toStdString();
        // No control may appear raw; the first two entries are the two-byte UTF-8 forms of U+009B
        // and U+0085, and the hex of a raw control found is printed on failure.
        for (const char* raw : {"\xc2\x9b", "\xc2\x85", "\x1b", "\x07", "\x7f"})
            EXPECT_FALSE(shown.output.contains(raw)) << QByteArray(raw).toHex().toStdString();
        EXPECT_TRUE(shown.output.contains(R"(\u009b2J)")) << shown.output.left(2000).toStdString();
        QJsonParseError error;
        const QJsonDocument parsed = QJsonDocument::fromJson(shown.output, &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << "still JSON";
        // Only qv-listing's output is read back through the listing.title path, and there the
        // parsed title must equal the one given exactly.
        if (row.tool == QLatin1String("qv-listing")) {
            EXPECT_EQ(parsed[QStringLiteral("listing")][QStringLiteral("title")].toString(), title);
        }
    }
}

namespace {

// The peak resident memory of a run of qv-listing, in bytes; -1 when it did not run to a clean end.
qint64 peakMemoryOfQvListing(const QStringList& arguments)
{
    // `words` owns the strings and `argv` points into them, so both must live until posix_spawn
    // has returned; the final nullptr ends argv as exec expects.
    std::vector<std::string> words{dw::test::builtTool(QStringLiteral("qv-listing")).toStdString()};
    words.reserve(std::size_t(arguments.size()) + 1);
    for (const QString& argument : arguments)
        words.push_back(argument.toStdString());
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output goes to /dev/null, so the JSON `show` prints is neither kept nor able to
    // fill a pipe; standard error stays the test's own.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // posix_spawn takes argv[0] as a path, with no PATH search, and reports failure through its
    // return value.
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed)
        return -1;
    int status = 0;
    rusage usage{};
    // wait4 returns the resource use of that one child; a child that did not exit, or exited other
    // than with 0, yields -1.
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    // On Linux ru_maxrss counts kilobytes, hence the factor of 1024 to give bytes.
    return qint64(usage.ru_maxrss) * 1024;
}

} // namespace

// `show` held every embedded picture in memory at once (348 MiB for 96 camera pictures): it reads
// each a piece at a time, so that its memory does not grow with the pictures a document holds.
TEST(QvListing, ShowingADocumentHoldsNoMorePicturesAsTheyGrowInNumber)
{
    const QTemporaryDir dir;
    // A picture's header over 4 MiB that stand for a camera's bytes.
    QByteArray bytes = QByteArray("\xFF\xD8\xFF\xE0", 4);
    bytes.append(QByteArray(4 << 20, 'q'));
    const QString picture = writtenFile(dir, QStringLiteral("camera.jpg"), bytes);
    const QString listing = writtenFile(dir, QStringLiteral("listing.json"), R"({"title": "Camera"})");
    ASSERT_FALSE(picture.isEmpty());
    qint64 peaks[2] = {};
    // The same picture file is embedded 2 times and 24 times, so only the number of pictures
    // differs between the two documents.
    const int counts[2] = {2, 24};
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(counts[run]);
        const QString document = dir.filePath(QStringLiteral("camera-%1.qvlisting").arg(counts[run]));
        QStringList arguments{QStringLiteral("create"), listing, document};
        for (int i = 0; i < counts[run]; ++i)
            arguments << picture;
        const ProgramRun created = qvListing(arguments);
        ASSERT_EQ(created.exitCode, 0) << created.errors.toStdString();
        // Only `show` is measured; `create` runs through qvListing and its memory is not counted.
        peaks[run] = peakMemoryOfQvListing({QStringLiteral("show"), document});
        // A run that failed gives -1 and stops the test here rather than being compared.
        ASSERT_GT(peaks[run], 0);
    }
    // 22 more pictures are 88 MiB held at once; a piece of one at a time is a few.
    EXPECT_LT(peaks[1] - peaks[0], qint64(16) << 20) << "peak with 2 pictures " << peaks[0] << ", with 24 " << peaks[1];
}
