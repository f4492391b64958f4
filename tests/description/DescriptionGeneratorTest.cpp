/*
 * Tests the description generator, which merges a listing's text, pictures, videos, footer and an
 * optional design into the HTML sent to eBay and shown in the editing preview, each time ending
 * with the version indicator. Before each test the fixture registers application defaults and the
 * design templates. Its helpers build listings with a fixed ID, title and picture URLs, and write
 * user designs as an Info.plist plus a body.html. A test that writes a design calls
 * registerDesignTemplates again before choosing it by identifier. Beyond plain merging, the tests
 * cover sanitizing, drop zones, detecting an empty seller text and reusing a parse.
 */
#include "DWKit/NSBundle+DWExtensions.h"
#include "description/QMDescriptionGenerator.h"
#include "description/QMDescriptionHTMLSanitizer.h"
#include "description/QMDescriptionHTMLSanitizerForTesting.h"
#include "description/QMDesignTemplateManager.h"
#include "description/QMTextBlockManager.h"
#include "description/QMWebEditingProxyEbayItem.h"

#include "model/QMApplicationDefaults.h"
#include "model/QMBJEBayItem.h"
#include "model/QMEbayImage.h"
#include "model/QMEbayItem.h"
#include "model/QMItemDescriptionSource.h"
#include "model/QMPreferencesManager.h"
#include "model/QMYTVideo.h"

#include "platform/core/ConsoleOutput.h"
#include "platform/core/Paths.h"
#include "platform/core/UserDefaults.h"
#include "platform/text/RtfCodec.h"

#include "tests/support/TemporaryXdg.h"

#include <QDir>
#include <QFile>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// The inline style the editing preview puts on each editable span it adds, matched in the expected
// strings through %1.
const QString kStyle = QStringLiteral(
    "padding-top: inherit; font-size: inherit; text-align: inherit; clear: inherit; font-weight: inherit;");

class DescriptionGenerator : public ::testing::Test
{
protected:
    // Runs after m_xdg has been constructed, since members are built before SetUp, so the defaults
    // and designs are registered with the temporary folders in place.
    void SetUp() override
    {
        ASSERT_TRUE(registerApplicationDefaults(dw::UserDefaults::standard()));
        auto& manager = QMDesignTemplateManager::sharedInstance();
        // The minimum version is set before registerDesignTemplates, so the registration already
        // sees it.
        manager.setMinimumQMTemplateVersion(214);
        manager.registerDesignTemplates();
    }

    // Builds a listing with a fixed unique ID, the title "Lamp", the description as unstyled text
    // and one picture per name, with the name placed in the URL; names 1, 2 and 3 give 1.jpg,
    // 2.jpg and 3.jpg.
    static std::shared_ptr<QMEbayItem> listing(const QString& description, const QStringList& pictureNames = {})
    {
        auto item = std::make_shared<QMEbayItem>();
        item->setUniqueID(QStringLiteral("3F2504E0-4F89-11D3-9A0C-0305E82C3301"));
        item->setTitle(QStringLiteral("Lamp"));
        item->setItemDescriptionString(dw::StyledText(description));
        QList<std::shared_ptr<QMEbayImage>> pictures;
        for (const QString& name : pictureNames)
            pictures << QMEbayImage::imageWithURL(QStringLiteral("http://pics.example/%1.jpg").arg(name));
        item->setImages(pictures);
        return item;
    }

    // Only editing and resolve vary; the other flags of descriptionForItem are fixed for every
    // test using this helper. Resolve decides whether the second-pass {{ }} placeholders are
    // filled.
    static QString describe(const std::shared_ptr<QMEbayItem>& item, bool editing = false, bool resolve = true)
    {
        return QMDescriptionGenerator::descriptionForItem(item, true, true, true, true, editing, false, resolve);
    }

    // Writes a folder named after the design, with an Info.plist giving its name, identifier,
    // version and whether pictures are included automatically, and a body.html holding the
    // template. An ASSERT failing here returns from this helper only, not from the calling test.
    static void writeUserDesign(const QString& name, const QString& identifier, const QString& body,
                                bool autoInclude = false)
    {
        const QString folder = QDir(QMDesignTemplateManager::userTemplatesDirectory()).filePath(name);
        ASSERT_TRUE(dw::paths::ensureFolder(folder));
        QFile info(folder + QStringLiteral("/Info.plist"));
        ASSERT_TRUE(info.open(QIODevice::WriteOnly));
        info.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
                                  "<key>CFBundleName</key><string>%1</string><key>CFBundleIdentifier</key>"
                                  "<string>%2</string><key>CFBundleVersion</key><string>1.0</string>"
                                  "<key>QMAutoIncludeImages</key><%3/></dict></plist>")
                       .arg(name, identifier, autoInclude ? QStringLiteral("true") : QStringLiteral("false"))
                       .toUtf8());
        QFile file(folder + QStringLiteral("/body.html"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(body.toUtf8());
    }

    // The file URL of the drop zone marker picture in the resources folder, as it appears in the
    // editing preview's img tag.
    static QString markerAddress()
    {
        return QUrl::fromLocalFile(
                   QDir(dw::paths::resourcesFolder()).filePath(QStringLiteral("images/image_dropzone_marker.png")))
            .toString();
    }

    // Gives each test its own temporary XDG folders for the lifetime of the fixture.
    dw::test::TemporaryXdg m_xdg;
};

} // namespace

TEST_F(DescriptionGenerator, VersionMarkerEndsEveryDescription)
{
    // The build's own version: "0.1.0 (1)" for build 1 of version 0.1.0.
    EXPECT_EQ(QMDescriptionGenerator::quillmartIndicatorString(),
              QStringLiteral("<div style=\"position: absolute !important; top: -5px; width: 1px; height: 1px; "
                             "overflow: hidden !important; font-size: 1px !important; line-height: 1px "
                             "!important;\">&nbsp;_qmrx_vers_%1 (QM %2 (%1))</div>\n")
                  .arg(dw::bundleVersion(), dw::versionString()));
    // [[item.title]] is replaced by the title, and the indicator string follows the merged text
    // directly.
    EXPECT_EQ(describe(listing(QStringLiteral("Hello [[item.title]]"))),
              QStringLiteral("Hello Lamp") + QMDescriptionGenerator::quillmartIndicatorString());
}

// With convertDescriptionToHTML set, the styled text goes through the attributed-string converter:
// Helvetica 12 becomes font size 3 and the line feed becomes <br>. The é stays a literal character
// here, not &#233;.
TEST_F(DescriptionGenerator, StyledDescriptionBecomesHTML)
{
    auto item = listing(QString());
    dw::TextAttributes attributes;
    attributes.font = dw::TextFont{QStringLiteral("Helvetica"), 12, false, false};
    attributes.alignment = dw::TextAlignment::Left;
    item->setItemDescriptionString(dw::StyledText(QStringLiteral("caf\u00e9\nopen"), attributes));
    item->setConvertDescriptionToHTML(true);
    EXPECT_EQ(describe(item),
              QStringLiteral("<div align=\"left\"><font size=\"3\" face=\"Helvetica\">caf\u00e9<br>open</font></div>") +
                  QMDescriptionGenerator::quillmartIndicatorString());
}

TEST_F(DescriptionGenerator, PicturesAndVideosFollowTheText)
{
    // Of the three pictures, only 2 and 3 appear in the centred block after the text, each
    // followed by two <br>; a second centred block takes the video's place.
    auto item = listing(QStringLiteral("Text"), {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
    auto video = std::make_shared<QMYTVideo>();
    video->setDefaultMedia(QMYTMedia::mediaWithUrl(QStringLiteral("https://video.example/v/abc"),
                                                   QStringLiteral("application/x-shockwave-flash"),
                                                   QStringLiteral("5")));
    item->setVideos({video});
    // The video's plug-in object is active content, which eBay refuses: the sanitizer leaves its
    // place empty.
    EXPECT_EQ(describe(item),
              QStringLiteral("Text<div align=\"center\">\n<img src=\"http://pics.example/2.jpg\"><br><br>\n"
                             "<img src=\"http://pics.example/3.jpg\"><br><br>\n</div><br><br>"
                             "<br><br><div align=\"center\">\n\n\n</div><br><br>") +
                  QMDescriptionGenerator::quillmartIndicatorString());
}

TEST_F(DescriptionGenerator, EditingPreviewMarksTextAndPictures)
{
    auto item = listing(QStringLiteral("Text"), {QStringLiteral("1"), QStringLiteral("2")});
    // In the editing preview, the text sits in a span carrying the description identifier and
    // kStyle. Each picture opens with the drop-able start element, and the marker picture follows
    // as a drop zone. Picture 1 is again left out of the block.
    EXPECT_EQ(describe(item, true),
              QStringLiteral("<span id=\"qm_htmlediting_description_identifier\" style=\"%1\"><div>Text</div></span>"
                             "<div align=\"center\">\n"
                             "%3<img src=\"http://pics.example/2.jpg\"><br><br></span>\n"
                             "%3<img src=\"%2\"><br><br></span>\n</div><br><br>")
                      .arg(kStyle, markerAddress(), QString::fromLatin1(kQMDescriptionDropableImageStartElement)) +
                  QMDescriptionGenerator::quillmartIndicatorString());

    // The expected output below shows [[index auctionImageURLs 0]] resolving to picture 2.
    writeUserDesign(QStringLiteral("Plain.designTemplate"), QStringLiteral("test.plain"),
                    QStringLiteral("<h1>[[item.title]]</h1><img src=\"[[index auctionImageURLs 0]]\">[[description]]"));
    QMDesignTemplateManager::sharedInstance().registerDesignTemplates();
    item->setUseDesignTemplate(true);
    item->setDesignTemplateIdentifier(QStringLiteral("test.plain"));
    // An empty text and title make the preview show placeholders: a "Click here to enter a title"
    // span for the title and the filler description for the text.
    item->setItemDescriptionString(dw::StyledText());
    item->setTitle(QString());
    const QString html = describe(item, true);
    EXPECT_EQ(html, QStringLiteral("<h1><span id=\"qm_htmlediting_title_design\" style=\"%1\">Click here to enter a "
                                   "title</span></h1>%3<img "
                                   "src=\"http://pics.example/2.jpg\"></span><span "
                                   "id=\"qm_htmlediting_description_identifier\" style=\"%1\"><div>%2</div></span>")
                            .arg(kStyle, QMWebEditingProxyEbayItem::fillerDescription().text(),
                                 QString::fromLatin1(kQMDescriptionDropableImageStartElement)) +
                        QMDescriptionGenerator::quillmartIndicatorString());
    // The placeholders live only in the preview: the listing keeps its empty description and its
    // two pictures.
    EXPECT_TRUE(item->itemDescriptionString().isEmpty());
    EXPECT_EQ(item->images().size(), 2);
}

TEST_F(DescriptionGenerator, SecondaryPlaceholdersResolvedOnlyWhenAsked)
{
    // [[ ]] placeholders are filled in both runs, {{ }} ones only when resolve is true.
    auto item = listing(QStringLiteral("{{item.title}} [[item.title]]"));
    EXPECT_EQ(describe(item, false, false),
              QStringLiteral("{{item.title}} Lamp") + QMDescriptionGenerator::quillmartIndicatorString());
    EXPECT_EQ(describe(item, false, true),
              QStringLiteral("Lamp Lamp") + QMDescriptionGenerator::quillmartIndicatorString());
}

TEST_F(DescriptionGenerator, FooterLinksToTheStoreOutsideTheHomeSites)
{
    auto& preferences = QMPreferencesManager::sharedInstance();
    preferences.defaults().setBool(true, QStringLiteral("includeFooterInDescription"));
    // The footer holds productPageAnchor, whose link depends on the listing's site ID; the
    // anchor's closing tag comes from the footer string itself.
    preferences.setDefaultFooterString(QStringLiteral("Listed with ") + QMDescriptionGenerator::productPageAnchor() +
                                       QStringLiteral("Quillmart</a>"));
    struct Row
    {
        int site;
        QString footer;
    };
    // Sites 0 and 100 get the product page link, while site 77 gets the store link.
    const Row rows[] = {
        {0, QStringLiteral("Listed with <a href=\"https://www.quillmart.example/vodar/\">Quillmart</a>")},
        {100, QStringLiteral("Listed with <a href=\"https://www.quillmart.example/vodar/\">Quillmart</a>")},
        {77, QStringLiteral("Listed with <a href=\"https://stores.ebay.com/\">Quillmart</a>")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.site);
        // A new listing for each row, so only the site ID differs between rows.
        auto item = listing(QStringLiteral("Text "));
        item->setSiteID(row.site);
        EXPECT_EQ(describe(item),
                  QStringLiteral("Text ") + row.footer + QMDescriptionGenerator::quillmartIndicatorString());
    }
}

TEST_F(DescriptionGenerator, DesignsReachOnlyHarmlessPreferencesAndTheTextBlocks)
{
    auto& preferences = QMPreferencesManager::sharedInstance();
    preferences.setReturnPolicyDescription(QStringLiteral("30 days"));
    preferences.setFTPUserName(QStringLiteral("ann"));
    // Text block messages are stored as RTF, so the block's text is written through the RTF codec.
    ASSERT_TRUE(QMTextBlockManager::sharedInstance().saveTextBlocks(
        {QVariantMap{{QStringLiteral("name"), QStringLiteral("Shipping terms")},
                     {QStringLiteral("message"), dw::rtf::write(dw::StyledText(QStringLiteral("Free shipping")))}}}));
    dw::ScopedConsoleCapture capture;
    // The return policy reaches the design, while the FTP user name and appID come out empty. The
    // text block is found under "Shipping_terms" and "shipping_terms", but "SHIPPING_TERMS" gives
    // "Unknown text block".
    EXPECT_EQ(describe(listing(QStringLiteral("[[preferences.returnPolicyDescription]]|[[preferences.FTPUserName]]|"
                                              "[[preferences.appID]]|[[textblocks.Shipping_terms]]|"
                                              "[[textblocks.shipping_terms]]|[[textblocks.SHIPPING_TERMS]]"))),
              QStringLiteral("30 days|||Free shipping|Free shipping|Unknown text block") +
                  QMDescriptionGenerator::quillmartIndicatorString());
    // The refused key is reported on the console, which the capture above records.
    EXPECT_TRUE(capture.contains(QStringLiteral("Unknown key \"FTPUserName\"")));
}

TEST_F(DescriptionGenerator, EditingProxySharesThePicturesOfTheListing)
{
    auto item = listing(QString(), {QStringLiteral("1"), QStringLiteral("2")});
    item->setTitle(QStringLiteral("Caf\u00e9"));
    // The proxy holds the listing's own picture objects, compared by pointer, with the drop zone
    // marker appended as a third.
    auto proxy = QMWebEditingProxyEbayItem::itemWithRealItem(item);
    ASSERT_EQ(proxy->images().size(), 3);
    EXPECT_EQ(proxy->images().at(0), item->images().at(0));
    EXPECT_EQ(proxy->images().at(1), item->images().at(1));
    EXPECT_EQ(proxy->images().at(2), QMWebEditingProxyEbayItem::dropZoneMarkerImage());
    // The title comes back wrapped in an editable span, with é written as &#233;.
    EXPECT_EQ(proxy->valueForKey(QStringLiteral("title")).toString(),
              QStringLiteral("<span id=\"qm_htmlediting_title_design\" style=\"%1\">Caf&#233;</span>").arg(kStyle));
    // The listing's empty description is replaced in the proxy by a filler text.
    EXPECT_FALSE(proxy->itemDescriptionString().isEmpty());

    // With the marker hidden by this preference, the proxy's pictures equal the listing's.
    QMPreferencesManager::sharedInstance().defaults().setBool(true, QStringLiteral("hidePreviewImageDropzoneMarker"));
    EXPECT_EQ(QMWebEditingProxyEbayItem::itemWithRealItem(item)->images(), item->images());
}

// A shared listing takes no dropped pictures: the editing preview gives it no marker and no drop
// zones, in the generator's picture block as in a design.
TEST_F(DescriptionGenerator, ASharedListingOffersNoDropZones)
{
    auto shared = std::make_shared<QMBJEBayItem>();
    // The shared listing copies a plain listing's values, both pictures included, and then takes a
    // unique ID of its own.
    shared->takeValuesFromItem(*listing(QStringLiteral("Text"), {QStringLiteral("1"), QStringLiteral("2")}));
    shared->setUniqueID(QStringLiteral("7D1E5A40-2B3C-4D5E-8F60-718293A4B5C6"));
    const auto proxy = QMWebEditingProxyEbayItem::itemWithRealItem(shared);
    EXPECT_TRUE(proxy->isSharedItem());
    EXPECT_FALSE(QMWebEditingProxyEbayItem::itemWithRealItem(listing(QString()))->isSharedItem());
    // No marker is appended for a shared listing.
    EXPECT_EQ(proxy->images(), shared->images());
    // Unlike the plain editing preview, the picture has no drop-able start element and no marker
    // row follows it.
    EXPECT_EQ(describe(shared, true),
              QStringLiteral("<span id=\"qm_htmlediting_description_identifier\" style=\"%1\"><div>Text</div></span>"
                             "<div align=\"center\">\n<img src=\"http://pics.example/2.jpg\"><br><br>\n</div><br><br>")
                      .arg(kStyle) +
                  QMDescriptionGenerator::quillmartIndicatorString());

    // A design using the image start and end elements, whose editing output for a plain listing
    // contains imgUrlSpan and for the shared one does not.
    writeUserDesign(QStringLiteral("Pictures.designTemplate"), QStringLiteral("test.pictures"),
                    QStringLiteral("<img src=\"[[index auctionImageURLs 0]]\">|[[imageStartElement]]|"
                                   "[[imageEndElement]]|[[description]]"));
    QMDesignTemplateManager::sharedInstance().registerDesignTemplates();
    const auto plain = listing(QStringLiteral("Text"), {QStringLiteral("1"), QStringLiteral("2")});
    // The same design and identifier are set on both listings, so only their kind differs.
    for (const std::shared_ptr<QMEbayItem>& item : {plain, std::static_pointer_cast<QMEbayItem>(shared)}) {
        // Compared by pointer, to tell the shared listing from the plain one.
        const bool isShared = item == shared;
        SCOPED_TRACE(isShared ? "shared" : "plain");
        item->setUseDesignTemplate(true);
        item->setDesignTemplateIdentifier(QStringLiteral("test.pictures"));
        EXPECT_EQ(describe(item, true).contains(QStringLiteral("imgUrlSpan")), !isShared);
    }
}

// Every built-in design, in every layout and in the editing preview, merges without a parse error
// or a key the generator does not offer.
TEST_F(DescriptionGenerator, BuiltInDesignsMergeCleanly)
{
    auto& manager = QMDesignTemplateManager::sharedInstance();
    // At least six designs must be registered before the built-in ones are walked.
    ASSERT_GE(manager.designTemplates().size(), 6);
    auto item =
        listing(QStringLiteral("<p>A fine lamp.</p>"), {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
    item->setSubTitle(QStringLiteral("Restored"));
    item->setLocation(QStringLiteral("Portland"));
    item->setUseDesignTemplate(true);
    for (const auto& design : manager.designTemplates()) {
        // User designs are skipped; only designs stored under the built-in folder are checked.
        if (!design->path().startsWith(QMDesignTemplateManager::builtInTemplatesDirectory()))
            continue;
        EXPECT_FALSE(design->staticPreview().isNull()) << design->name().toStdString();
        item->setDesignTemplateIdentifier(design->identifier());
        // An empty layout name is tried first, then each named layout, each of them with and
        // without editing.
        for (const QString& layout : QStringList{QString()} + design->layoutNames()) {
            for (const bool editing : {false, true}) {
                SCOPED_TRACE(QString(design->name() + u' ' + layout + (editing ? u'E' : u'-')).toStdString());
                item->setDesignLayoutName(layout);
                // A fresh capture for each combination, so any line it holds came from this one
                // describe call.
                dw::ScopedConsoleCapture capture;
                const QString html = describe(item, editing);
                EXPECT_TRUE(capture.lines().isEmpty()) << capture.lines().join(u'\n').toStdString();
                EXPECT_TRUE(html.contains(QStringLiteral("A fine lamp.")));
                // No "[[" left means no primary placeholder stayed unresolved.
                EXPECT_FALSE(html.contains(QStringLiteral("[[")));
            }
        }
    }
}

// A bought design, the seller's text and the fields merged into them are data: what reaches eBay
// and the preview is the sanitizer's markup, whichever of them brought the script.
TEST_F(DescriptionGenerator, NothingThatRunsComesThroughADesignTheTextOrAField)
{
    // A design bringing a style with a javascript URL, an event handler, a script and an iframe.
    writeUserDesign(QStringLiteral("Bought.designTemplate"), QStringLiteral("test.bought"),
                    QStringLiteral("<style>h1 { color: navy; background: url(javascript:x) }</style>"
                                   "<h1 onclick=\"steal()\">[[item.title]]</h1><script>steal()</script>"
                                   "<iframe src=\"https://frames.example/\"></iframe>[[description]]"));
    QMDesignTemplateManager::sharedInstance().registerDesignTemplates();
    auto item = listing(QStringLiteral("<p>Solid <b>oak</b><img src=\"x\" onerror=\"steal()\"></p>"));
    item->setTitle(QStringLiteral("Lamp <img src=x onerror=steal()>"));
    item->setUseDesignTemplate(true);
    item->setDesignTemplateIdentifier(QStringLiteral("test.bought"));
    // Worked through: the style keeps only "color: navy" and the h1 loses onclick. The script and
    // the iframe are gone, and the title's markup is escaped as text. The text's img keeps its src
    // but loses onerror.
    EXPECT_EQ(describe(item), QStringLiteral("<style>h1 { color: navy;}</style><h1>Lamp &lt;img src=x "
                                             "onerror=steal()&gt;</h1><p>Solid <b>oak</b><img src=\"x\"></p>") +
                                  QMDescriptionGenerator::quillmartIndicatorString());
}

TEST_F(DescriptionGenerator, IsWhatTheRequestBuilderSendsOnceInstalled)
{
    auto item = listing(QStringLiteral("Hello [[item.title]]"), {QStringLiteral("1"), QStringLiteral("2")});
    // Read from whichever source is installed before the generator takes over.
    const QString plain = QMItemDescriptionSource::installed()->eBayDescriptionForItem(*item);
    QMDescriptionGenerator::installAsItemDescriptionSource();
    // Once installed, the source gives the same page as describe with its default flags.
    EXPECT_EQ(QMItemDescriptionSource::installed()->eBayDescriptionForItem(*item), describe(item));
    EXPECT_NE(plain, describe(item)) << "the built-in source knows no design, pictures or footer";
    // Undoes the installation at the end of the test.
    QMItemDescriptionSource::install(nullptr);
}

// The seller's text is closed on its own before the design is laid around it: whatever it leaves
// open, the design's facts and the footer after it stay, once each and as markup, in the preview
// and in what is sent.
TEST_F(DescriptionGenerator, AStrayTagInTheTextLeavesTheDesignWhole)
{
    // The facts div follows the seller's text, so a tag the text leaves open could swallow it.
    writeUserDesign(
        QStringLiteral("Facts.designTemplate"), QStringLiteral("test.facts"),
        QStringLiteral("<div class=\"text\">[[description]]</div><div class=\"facts\">Made of [[item.title]]"
                       "</div>"));
    QMDesignTemplateManager::sharedInstance().registerDesignTemplates();
    auto& preferences = QMPreferencesManager::sharedInstance();
    preferences.defaults().setBool(true, QStringLiteral("includeFooterInDescription"));
    preferences.setDefaultFooterString(QStringLiteral("<p class=\"footer\">Thanks</p>"));
    // Raw-text and escapable elements, a comment opener, nested table and link markup, and closing
    // divs that fake a facts div.
    const char* strays[] = {"<textarea>",
                            "<title>",
                            "<select><option>",
                            "<xmp>",
                            "<plaintext>",
                            "<!--",
                            "<style>",
                            "<noscript>",
                            "<iframe>",
                            "<script>",
                            "<noembed>",
                            "<template>",
                            "<svg><desc>",
                            "<table><tr><td>",
                            "<a href=\"https://x.example/\"><b>",
                            "</div></div><div class=\"facts\">"};
    for (const char* stray : strays) {
        auto item = listing(QStringLiteral("Intro ") + QString::fromLatin1(stray) + QStringLiteral(" rest"));
        item->setUseDesignTemplate(true);
        item->setDesignTemplateIdentifier(QStringLiteral("test.facts"));
        for (const bool editing : {false, true}) {
            SCOPED_TRACE(std::string(stray) + (editing ? " (editing preview)" : ""));
            const QString html = describe(item, editing);
            // Counting with "Made of " tells the design's facts div from the fake one the last
            // stray brings, which lacks those words.
            EXPECT_EQ(html.count(QStringLiteral("<div class=\"facts\">Made of ")), 1) << html.toStdString();
            EXPECT_EQ(html.count(QStringLiteral("<p class=\"footer\">Thanks</p>")), 1) << html.toStdString();
            EXPECT_TRUE(html.contains(QStringLiteral("Intro ")));
        }
    }
}

// A description is parsed once per change: a preview's refresh and an upload of the same text
// take the first answer.
TEST_F(DescriptionGenerator, ParsesADescriptionOncePerChange)
{
    auto item = listing(QStringLiteral("<p>Unchanged <b>text</b> 4f1c</p>"));
    // The counter records the sanitizer's parses, so the test compares counts rather than output.
    const quint64 before = QMDescriptionHTMLSanitizerForTesting::descriptionsParsed();
    const QString first = describe(item);
    EXPECT_EQ(describe(item), first);
    // The editing preview, a third describe, still reuses the parse and shows the text once.
    EXPECT_EQ(describe(item, true).count(QStringLiteral("<p>Unchanged <b>text</b> 4f1c</p>")), 1);
    // Three describes of unchanged text cost one parse.
    EXPECT_EQ(QMDescriptionHTMLSanitizerForTesting::descriptionsParsed(), before + 1);
    item->setItemDescriptionString(dw::StyledText(QStringLiteral("<p>Changed</p>")));
    (void)describe(item);
    // A changed text is parsed once more.
    EXPECT_EQ(QMDescriptionHTMLSanitizerForTesting::descriptionsParsed(), before + 2);

    // A document's description is sanitised as the file is read, and the listing holds what the
    // sanitizer wrote: the first preview parses it no more.
    const QString rewritten =
        QMDescriptionHTMLSanitizer::sanitizedDescription(QStringLiteral("<p><b>Misnested <i>text</b> 77e0</i>"));
    item->setItemDescriptionString(dw::StyledText(rewritten));
    (void)describe(item, true);
    EXPECT_EQ(QMDescriptionHTMLSanitizerForTesting::descriptionsParsed(), before + 3);
}

// The seller's text is merged as a fragment of its own before the design is laid around it: its
// commands run over itself alone, and what it came to is a value the design's passes never read
// again. Nothing in it repeats, drops or hides the design or the footer, in the page sent and in
// the editing preview; a text that comes to nothing is reported as such.
TEST_F(DescriptionGenerator, TheSellersCommandsRunOverTheirOwnTextAlone)
{
    // A design with the seller's text, a facts div and a second-pass {{if}} block of its own,
    // which must still run once.
    writeUserDesign(QStringLiteral("Facts.designTemplate"), QStringLiteral("test.facts"),
                    QStringLiteral("<div class=\"text\">[[description]]</div><div class=\"facts\">Made of "
                                   "[[item.title]]</div>{{if 1 == 1}}<p class=\"second\">{{item.title}}</p>{{endif}}"));
    QMDesignTemplateManager::sharedInstance().registerDesignTemplates();
    auto& preferences = QMPreferencesManager::sharedInstance();
    preferences.defaults().setBool(true, QStringLiteral("includeFooterInDescription"));
    preferences.setDefaultFooterString(QStringLiteral("<p class=\"footer\">Thanks</p>"));
    const struct
    {
        const char* description;
        const char* location;
        const char* sellerPart; // what the seller's part of the page holds
    } rows[] = {
        {"<p>Brass lamp</p>[[while 1 == 1]]", "Leeds", "<p>Brass lamp</p>"},
        {"<p>Brass lamp</p>[[if 1 == 2]]", "Leeds", "<p>Brass lamp</p>"},
        {"<p>Brass lamp</p>[[foreach x item.images]]", "Leeds", "<p>Brass lamp</p>"},
        {"<p>Brass lamp</p>[[procedure p]]", "Leeds", "<p>Brass lamp</p>"},
        {"<p>Brass lamp</p>{{if 1 == 2}}", "Leeds", "<p>Brass lamp</p>"},
        {"<p>Brass lamp</p>[[loop i 1 3 1]][[i]],[[endloop]]", "Leeds", "<p>Brass lamp</p>1,2,3,"},
        {"<p>Brass lamp from [[item.location]]</p>", "{{omit}} [[while 1 == 1]]",
         "<p>Brass lamp from {{omit}} [[while 1 == 1]]</p>"},
        {"[[omit]]<p>Brass lamp</p>", "Leeds", ""},
        {"<p>Brass lamp</p><!-- [[omit]] --><script>[[omit]]</script>", "Leeds", "<p>Brass lamp</p>"},
    };
    // Worked through the rows: an endless loop, unclosed blocks and a procedure stop at the
    // seller's text, and the loop from 1 to 3 gives "1,2,3,". Commands arriving through the
    // location are inserted as text and not run. [[omit]] empties the seller's part, but not from
    // inside a comment or a script, both of which are dropped.
    for (const auto& row : rows) {
        auto item = listing(QString::fromUtf8(row.description));
        item->setLocation(QString::fromUtf8(row.location));
        item->setUseDesignTemplate(true);
        item->setDesignTemplateIdentifier(QStringLiteral("test.facts"));
        for (const bool editing : {false, true}) {
            SCOPED_TRACE(std::string(row.description) + (editing ? " (editing preview)" : ""));
            // generatedDescriptionForItem returns the html together with sellerTextEmpty, which
            // says whether the seller's part came to nothing.
            const QMDescriptionGenerator::Generated generated =
                QMDescriptionGenerator::generatedDescriptionForItem(item, true, true, true, true, editing, false, true);
            const QString& html = generated.html;
            EXPECT_EQ(html.count(QStringLiteral("<div class=\"facts\">Made of ")), 1) << html.toStdString();
            EXPECT_EQ(html.count(QStringLiteral("<p class=\"footer\">Thanks</p>")), 1) << html.toStdString();
            EXPECT_EQ(html.count(QStringLiteral("<p class=\"second\">")), 1) << "the design's own second pass";
            const QString text = QString::fromUtf8(row.sellerPart);
            // The editing preview puts the seller's part in a plain div; the page sent shows it
            // right after the design's text div opens.
            EXPECT_TRUE(html.contains(editing ? QStringLiteral("<div>%1</div>").arg(text)
                                              : QStringLiteral("<div class=\"text\">%1<p").arg(text)))
                << html.toStdString();
            // An empty expected part, as for the leading [[omit]] row, must be reported as empty,
            // and any other as not empty.
            EXPECT_EQ(generated.sellerTextEmpty, text.isEmpty());
        }
    }
}

// Whether there is a description is what a buyer sees of the seller's text, and the editing
// preview and the page sent agree on it: "{{omit}}" leaves the text out of both.
TEST_F(DescriptionGenerator, TheSellersTextIsMissingWhenABuyerSeesNothingOfIt)
{
    // Rows holding only spaces, line breaks, invisible characters or a sheet with empty paragraphs
    // count as empty, while one visible character or shown picture makes the text non-empty.
    const struct
    {
        const char* description;
        bool empty;
    } rows[] = {
        {"<p>&nbsp;</p><br>", true},
        {"<p> &#160;&#x200B;\u200b</p><div><br></div>", true},
        {"<style>p { color: red }</style><p></p>", true},
        {"{{omit}}<p>Brass lamp</p>", true},
        {"<p>Brass lamp</p>{{if 1 == 2}}{{omit}}{{endif}}", false},
        {"<p>&amp;</p>", false},
        {"<img src=\"http://pics.example/lamp.jpg\">", false},
        // Text and pictures nobody can see.
        {"<p style=\"display:none\">Brass lamp</p>", true},
        {"<div hidden><p>Brass lamp</p><img src=\"http://pics.example/lamp.jpg\"></div>", true},
        {"<span style=\"color: red; visibility: hidden\">Brass lamp</span>", true},
        {"<p style=\"color: rgb(0, 0, 0)\">Brass lamp</p>", false},
        {"<p style=\"font-size:0px\">Brass <b>lamp</b></p>", true},
        {"<p style=\"opacity: 0 !important\">Brass lamp</p>", true},
        {"<img src=\"\">", true},
        {"<img src=\"http://pics.example/lamp.jpg\" width=\"0\">", true},
        {"<p>\u200e</p>", true},
        {"<p>\u2800\u3164\uffa0\u115f</p>", true},
        {"<p>&#x2800;&lrm;&#12644;&#xE0041;\U000E0041\u034f\ufe0f</p>", true},
        // Visible beside or inside what is hidden.
        {"<p style=\"display:none\"><b>gone</b></p><p>Brass lamp</p>", false},
        {"<p style=\"font-size:0.8em\">Brass lamp</p>", false},
        {"<p title=\"hidden\" style=\"opacity:0.5\">Brass lamp</p>", false},
        {"<p>\u2800\U0001F4A1</p>", false},
        // Hidden by the element's own style whatever a sheet beside it says.
        {"<style>p{color:red; font-size:12px}</style><p style=\"display:none\">Brass lamp</p>", true},
        {"<style>p{font-size:14px}</style><p style=\"font-size:0\">Brass lamp</p>", true},
        {"<style>p{display:block !important}</style><p style=\"display:none !important\">Brass lamp</p>", true},
        {"<div style=\"visibility:hidden\"><p>Brass <b>lamp</b></p></div>", true},
        {"<p style=\"font-family:'a;b'; opacity:0\">Brass lamp</p>", true},
        // Shown by every browser: transparent text painted by a shadow, a stroke, a fill colour or a
        // clipped background, in a style or a sheet.
        {"<p style=\"color:transparent; text-shadow:0 0 2px #333\">Brass lamp</p>", false},
        {"<p style=\"color:rgba(0,0,0,0); -webkit-text-stroke:1px #333\">Brass lamp</p>", false},
        {"<p style=\"color:transparent; -webkit-text-fill-color:#333\">Brass lamp</p>", false},
        {"<style>.g{background:linear-gradient(90deg,#c33,#33c); -webkit-background-clip:text; background-clip:text; "
         "color:transparent}</style><h1 class=\"g\">Brass lamp</h1>",
         false},
        {"<style>*{color:transparent} p{text-shadow:0 0 4px #000}</style><p>Brass lamp</p>", false},
        // Perhaps shown: a sheet may set the property over what the element says of itself.
        {"<style>p{display:none} @media screen{p{display:block}}</style><p>Brass lamp</p>", false},
        {"<style>p:not(.x){display:block !important}</style><p style=\"display:none\">Brass lamp</p>", false},
        {"<style>@keyframes in{to{opacity:1}} p{animation:in 1s forwards}</style><p style=\"opacity:0\">Brass lamp</p>",
         false},
        {"<style>[hidden]{display:block}</style><p hidden>Brass lamp</p>", false},
        {"<style>b{font-size:14px}</style><p style=\"font-size:0\">Brass <b>lamp</b></p>", false},
        {"<style>img{width:100%}</style><img src=\"http://pics.example/lamp.jpg\" width=\"0\">", false},
        {"<img src=\"http://pics.example/lamp.jpg\" width=\"0\" style=\"width:120px\">", false},
        {"<p style=\"font-size:0; font:16px serif\">Brass lamp</p>", false},
        {"<p style=\"font-family:'a;display:none;b'\">Brass lamp</p>", false},
        {"<p hidden=\"until-found\">Brass lamp</p>", false},
        // Shown again by the element's own style, or by a descendant's.
        {"<p hidden style=\"display:block\">Brass lamp</p>", false},
        {"<div style=\"visibility:hidden\"><b style=\"visibility:visible\">Brass lamp</b></div>", false},
        {"<p style=\"font-size:0\"><span style=\"font-size:12px\">Brass lamp</span></p>", false},
        {"<p style=\"font-size:0\"><span style=\"font-size:1.5em\">Brass lamp</span></p>", true},
        // A sheet is not matched against elements: what it alone hides stays in the check.
        {"<style>p{display:none}</style><p>Brass lamp</p>", false},
        {"<style>.gone { visibility: hidden }</style><div class=\"gone\"><p>Brass lamp</p></div>", false},
        {"<p>{{item.title}}</p>", false},
    };
    for (const auto& row : rows) {
        auto item = listing(QString::fromUtf8(row.description));
        for (const bool editing : {false, true}) {
            SCOPED_TRACE(std::string(row.description) + (editing ? " (editing preview)" : ""));
            // The editing preview leaves "{{ }}" for the page sent; the page sent resolves them.
            const QMDescriptionGenerator::Generated generated = QMDescriptionGenerator::generatedDescriptionForItem(
                item, true, true, false, true, editing, false, !editing);
            // Each row must give the same answer in both modes, as the comment above the test
            // requires.
            EXPECT_EQ(generated.sellerTextEmpty, row.empty) << generated.html.toStdString();
            // Rows opening with {{omit}} leave the text out in both modes, even though the editing
            // preview does not resolve other {{ }} placeholders.
            if (QByteArray(row.description).startsWith("{{omit}}")) {
                EXPECT_FALSE(generated.html.contains(QStringLiteral("Brass lamp"))) << generated.html.toStdString();
            }
        }
    }
}

// The sheets of the design and of the footer apply to the seller's text as well: what they may set
// on its elements is no longer taken as hidden, and what they cannot set still is.
TEST_F(DescriptionGenerator, TheSheetsAroundTheTextTakeAwayOnlyWhatTheyMaySet)
{
    // The design's sheet sets display on divs and font size on bold text inside its text div.
    writeUserDesign(QStringLiteral("Sheet.designTemplate"), QStringLiteral("test.sheet"),
                    QStringLiteral("<style>.text div { display: block } .text b { font-size: 15px }</style>"
                                   "<div class=\"text\">[[description]]</div>"));
    QMDesignTemplateManager::sharedInstance().registerDesignTemplates();
    auto& preferences = QMPreferencesManager::sharedInstance();
    const struct
    {
        const char* description;
        const char* footer;
        bool emptyAlone; // without the design and the footer
        bool emptyInsideThem;
    } rows[] = {
        {"<div hidden>Brass lamp</div>", "", true, false},
        {"<p style=\"font-size:0\">Brass <b>lamp</b></p>", "", true, false},
        {"<p style=\"display:none\">Brass lamp</p>", "", true, true},
        {"<p style=\"visibility:hidden\">Brass lamp</p>", "<style>p{visibility:visible !important}</style>Thanks", true,
         false},
    };
    // Worked through: the sheet can show the hidden div and give the bold word 15px, so those rows
    // are not empty inside the design. display:none on a p is not something this sheet sets, so
    // that row stays empty. The footer's sheet makes the hidden p visible.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.description);
        preferences.setDefaultFooterString(QString::fromUtf8(row.footer));
        auto item = listing(QString::fromUtf8(row.description));
        for (const bool inside : {false, true}) {
            // The footer is included only inside the design and only for a row whose footer string
            // is non-empty.
            preferences.defaults().setBool(inside && *row.footer, QStringLiteral("includeFooterInDescription"));
            // The same flag switches the design on or off, so the second run puts the text inside
            // both the design and the footer.
            item->setUseDesignTemplate(inside);
            item->setDesignTemplateIdentifier(QStringLiteral("test.sheet"));
            const QMDescriptionGenerator::Generated generated =
                QMDescriptionGenerator::generatedDescriptionForItem(item, true, true, true, true, false, false, true);
            EXPECT_EQ(generated.sellerTextEmpty, inside ? row.emptyInsideThem : row.emptyAlone)
                << generated.html.toStdString();
        }
    }
}

// Every field a design shows enters the page as text, in the page sent and in the editing preview:
// a title, subtitle or location holding markup reads as those characters and takes nothing of
// the design with it.
TEST_F(DescriptionGenerator, FieldsEnterTheDesignAsText)
{
    // Each field appears in a heading or a list entry, the subtitle also inside a title attribute,
    // and a foot div at the end could be swallowed by stray markup.
    writeUserDesign(QStringLiteral("Fields.designTemplate"), QStringLiteral("test.fields"),
                    QStringLiteral("<h1>[[item.title]]</h1><h2 title=\"[[item.subTitle]]\">[[item.subTitle]]</h2>"
                                   "<div class=\"text\">[[description]]</div><dd>[[item.location]]</dd>"
                                   "<div class=\"foot\">End</div>"));
    QMDesignTemplateManager::sharedInstance().registerDesignTemplates();
    const struct
    {
        const char* name;
        // A pointer to a setter, so one loop covers the title, the subtitle and the location.
        void (QMEbayItem::*set)(const QString&);
    } fields[] = {
        {"title", &QMEbayItem::setTitle},
        {"subtitle", &QMEbayItem::setSubTitle},
        {"location", &QMEbayItem::setLocation},
    };
    for (const auto& field : fields) {
        for (const char* markup : {"<textarea>", "<!--", "<script>", "\"><b>"}) {
            auto item = listing(QStringLiteral("<p>Brass lamp</p>"));
            item->setUseDesignTemplate(true);
            item->setDesignTemplateIdentifier(QStringLiteral("test.fields"));
            ((*item).*field.set)(QStringLiteral("Lamp ") + QString::fromUtf8(markup) + QStringLiteral(" shade"));
            for (const bool editing : {false, true}) {
                SCOPED_TRACE(std::string(field.name) + " " + markup + (editing ? " (editing preview)" : ""));
                const QString html = describe(item, editing);
                EXPECT_EQ(html.count(QStringLiteral("<div class=\"foot\">End</div>")), 1) << html.toStdString();
                EXPECT_TRUE(html.contains(QStringLiteral("<p>Brass lamp</p>"))) << html.toStdString();
                QString escaped = QString::fromUtf8(markup);
                // Only < and > are escaped in the expected form, so the quote in the last case
                // must match as written; one matching occurrence is enough.
                escaped.replace(u'<', QStringLiteral("&lt;")).replace(u'>', QStringLiteral("&gt;"));
                EXPECT_TRUE(html.contains(QStringLiteral("Lamp ") + escaped + QStringLiteral(" shade")))
                    << html.toStdString();
                // No textarea may open anywhere, whether from the field's text or from the
                // attribute.
                EXPECT_FALSE(html.contains(QStringLiteral("<textarea"))) << html.toStdString();
            }
        }
    }
}
