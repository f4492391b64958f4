// Reading an eBay reply into the generated types and writing it again, side by side with a plain
// pugixml parse and walk of the same document and pugixml's own save of it into a string reserved
// for it (both writing UTF-8 bytes), in the measuring thread's CPU time. The reply is a synthetic
// GetSellerList page of about 20 MB: items with nested prices, listing details, shipping options,
// pictures and item specifics, as a seller's full inventory download returns.
//
// Both sides of every ratio run in the same memory state, warm: the allocator is told to keep
// what it was given (no block of a large document is handed back to the system and fetched anew,
// which costs a page fault for every page touched), so neither side pays for fresh pages while
// the other reuses its own. The page faults per run are printed for each side ("page_faults").
#include "DWEBay2/types/EBayAmountType.h"
#include "DWEBay2/types/EBayGetSellerListResponseType.h"
#include "DWEBay2/types/EBayItemArrayType.h"
#include "DWEBay2/types/EBayItemType.h"
#include "DWEBay2/types/EBaySellingStatusType.h"

#include "support/BenchRatios.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <pugixml.hpp>
#include <sys/resource.h>

#include <string>

namespace {

// parse_default plus parse_ws_pcdata_single, which keeps a text node that is only whitespace when
// it is the sole child of its element. Both pugixml benchmarks use these options, and so does the
// document that pugixmlSave loads.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_ws_pcdata_single;

QByteArray item(int n)
{
    // The ItemID is the number n added to a fixed base. For example, n = 5 gives 110089000005. The
    // same id appears again in the view URLs and the picture URLs.
    const QByteArray id = QByteArray::number(110089000000LL + n);
    // The price always has a whole part from 0 to 499 and two decimal digits from 10 to 99. For
    // example, n = 612 gives 612 % 500 = 112 and 10 + 612 % 90 = 82, so the price is "112.82".
    const QByteArray price = QByteArray::number(n % 500) + "." + QByteArray::number(10 + n % 90);
    QByteArray xml;
    // One Item element whose varying fields all come from n: id, prices, Quantity (1 to 9),
    // QuantitySold (0 to 2), HitCount (7n), SKU and title. The Description and Title carry escaped
    // markup, so the reader has entities to resolve as well as plain text.
    xml += "<Item><AutoPay>false</AutoPay><BuyItNowPrice currencyID=\"USD\">0.0</BuyItNowPrice>"
           "<Country>US</Country><Currency>USD</Currency>"
           "<Description>&lt;div class=&quot;listing&quot;&gt;&lt;h1&gt;Vintage camera no. " +
           QByteArray::number(n) +
           "&lt;/h1&gt;&lt;p&gt;Fully working, lens clean &amp; clear. Shipped in the original box, "
           "with strap, cap and manual. Caf\xc3\xa9 edition \xe2\x82\xac 20 \xe2\x80\x93 see pictures.&lt;/p&gt;"
           "&lt;ul&gt;&lt;li&gt;Body: metal&lt;/li&gt;&lt;li&gt;Shutter: 1/1000&lt;/li&gt;&lt;/ul&gt;&lt;/div&gt;"
           "</Description>"
           "<ItemID>" +
           id +
           "</ItemID>"
           "<ListingDetails><Adult>false</Adult><BindingAuction>false</BindingAuction>"
           "<CheckoutEnabled>true</CheckoutEnabled>"
           "<ConvertedBuyItNowPrice currencyID=\"USD\">0.0</ConvertedBuyItNowPrice>"
           "<ConvertedStartPrice currencyID=\"USD\">" +
           price +
           "</ConvertedStartPrice>"
           "<HasReservePrice>false</HasReservePrice>"
           "<StartTime>2011-11-21T19:26:50.965Z</StartTime><EndTime>2011-11-28T19:26:50.965Z</EndTime>"
           "<ViewItemURL>http://cgi.sandbox.ebay.com/ws/eBayISAPI.dll?ViewItem&amp;item=" +
           id +
           "</ViewItemURL>"
           "<HasUnansweredQuestions>false</HasUnansweredQuestions><HasPublicMessages>false</HasPublicMessages>"
           "<ViewItemURLForNaturalSearch>http://cgi.sandbox.ebay.com/Vintage-camera?item=" +
           id +
           "</ViewItemURLForNaturalSearch></ListingDetails>"
           "<ListingDuration>Days_7</ListingDuration><ListingType>FixedPriceItem</ListingType>"
           "<Location>San Jose, CA</Location>"
           "<PrimaryCategory><CategoryID>15230</CategoryID>"
           "<CategoryName>Cameras &amp; Photo:Film Photography:Film Cameras</CategoryName></PrimaryCategory>"
           "<PrivateListing>false</PrivateListing><Quantity>" +
           QByteArray::number(1 + n % 9) +
           "</Quantity>"
           "<ReservePrice currencyID=\"USD\">0.0</ReservePrice><ReviseStatus><ItemRevised>false</ItemRevised>"
           "</ReviseStatus>"
           "<Seller><AboutMePage>false</AboutMePage><Email>seller@example.com</Email>"
           "<FeedbackScore>1204</FeedbackScore><PositiveFeedbackPercent>99.8</PositiveFeedbackPercent>"
           "<FeedbackPrivate>false</FeedbackPrivate><FeedbackRatingStar>Turquoise</FeedbackRatingStar>"
           "<IDVerified>false</IDVerified><eBayGoodStanding>true</eBayGoodStanding><NewUser>false</NewUser>"
           "<RegistrationDate>2004-04-01T07:00:00.000Z</RegistrationDate><Site>US</Site>"
           "<Status>Confirmed</Status><UserID>camera_seller</UserID><UserIDChanged>false</UserIDChanged>"
           "<VATStatus>NoVATTax</VATStatus><SellerInfo><AllowPaymentEdit>true</AllowPaymentEdit>"
           "<CheckoutEnabled>true</CheckoutEnabled><CIPBankAccountStored>false</CIPBankAccountStored>"
           "<GoodStanding>true</GoodStanding><QualifiesForB2BVAT>false</QualifiesForB2BVAT>"
           "<SellerLevel>None</SellerLevel><StoreOwner>false</StoreOwner></SellerInfo></Seller>"
           "<SellingStatus><BidCount>0</BidCount><BidIncrement currencyID=\"USD\">0.0</BidIncrement>"
           "<ConvertedCurrentPrice currencyID=\"USD\">" +
           price +
           "</ConvertedCurrentPrice>"
           "<CurrentPrice currencyID=\"USD\">" +
           price +
           "</CurrentPrice><LeadCount>0</LeadCount>"
           "<MinimumToBid currencyID=\"USD\">" +
           price +
           "</MinimumToBid>"
           "<QuantitySold>" +
           QByteArray::number(n % 3) +
           "</QuantitySold>"
           "<ReserveMet>true</ReserveMet><SecondChanceEligible>false</SecondChanceEligible>"
           "<ListingStatus>Active</ListingStatus></SellingStatus>"
           "<ShippingDetails><ApplyShippingDiscount>false</ApplyShippingDiscount>"
           "<InsuranceFee currencyID=\"USD\">0.0</InsuranceFee><InsuranceOption>NotOffered</InsuranceOption>"
           "<InsuranceWanted>false</InsuranceWanted><SalesTax><SalesTaxPercent>0.0</SalesTaxPercent>"
           "<ShippingIncludedInTax>false</ShippingIncludedInTax></SalesTax>"
           "<ShippingServiceOptions><ShippingService>USPSPriority</ShippingService>"
           "<ShippingServiceCost currencyID=\"USD\">9.95</ShippingServiceCost>"
           "<ShippingServiceAdditionalCost currencyID=\"USD\">2.00</ShippingServiceAdditionalCost>"
           "<ShippingServicePriority>1</ShippingServicePriority><ExpeditedService>false</ExpeditedService>"
           "<ShippingTimeMin>2</ShippingTimeMin><ShippingTimeMax>3</ShippingTimeMax></ShippingServiceOptions>"
           "<ShippingServiceOptions><ShippingService>UPSGround</ShippingService>"
           "<ShippingServiceCost currencyID=\"USD\">12.50</ShippingServiceCost>"
           "<ShippingServicePriority>2</ShippingServicePriority><ExpeditedService>false</ExpeditedService>"
           "<ShippingTimeMin>1</ShippingTimeMin><ShippingTimeMax>5</ShippingTimeMax></ShippingServiceOptions>"
           "<ShippingType>Flat</ShippingType><ThirdPartyCheckout>false</ThirdPartyCheckout>"
           "<ExcludeShipToLocation>Alaska/Hawaii</ExcludeShipToLocation>"
           "<ExcludeShipToLocation>APO/FPO</ExcludeShipToLocation></ShippingDetails>"
           "<ShipToLocations>US</ShipToLocations><Site>US</Site>"
           "<StartPrice currencyID=\"USD\">" +
           price +
           "</StartPrice>"
           "<TimeLeft>0</TimeLeft><Title>Vintage Canon AE-1 &lt;35mm&gt; SLR camera no. " +
           QByteArray::number(n) + "</Title><HitCount>" + QByteArray::number(n * 7) +
           "</HitCount>"
           "<LocationDefaulted>true</LocationDefaulted><GetItFast>false</GetItFast>"
           "<BuyerResponsibleForShipping>false</BuyerResponsibleForShipping>"
           "<PostalCode>95125</PostalCode><SKU>CAM-" +
           QByteArray::number(n) +
           "</SKU>"
           "<PictureDetails><GalleryType>Gallery</GalleryType><PhotoDisplay>None</PhotoDisplay>"
           "<PictureURL>http://i.ebayimg.sandbox.ebay.com/00/s/MTAyNFg3Njg=/z/" +
           id +
           "/$_1.JPG?set_id=8800005007</PictureURL>"
           "<PictureURL>http://i.ebayimg.sandbox.ebay.com/00/s/MTAyNFg3Njg=/z/" +
           id +
           "/$_2.JPG?set_id=8800005007</PictureURL>"
           "<PictureURL>http://i.ebayimg.sandbox.ebay.com/00/s/MTAyNFg3Njg=/z/" +
           id +
           "/$_3.JPG?set_id=8800005007</PictureURL>"
           "</PictureDetails><DispatchTimeMax>3</DispatchTimeMax><ProxyItem>false</ProxyItem>"
           "<ItemSpecifics><NameValueList><Name>Brand</Name><Value>Canon</Value></NameValueList>"
           "<NameValueList><Name>Model</Name><Value>AE-1</Value></NameValueList>"
           "<NameValueList><Name>Format</Name><Value>35mm</Value><Value>Film</Value></NameValueList></ItemSpecifics>"
           "<ReturnPolicy><RefundOption>MoneyBack</RefundOption><Refund>Money Back</Refund>"
           "<ReturnsWithinOption>Days_14</ReturnsWithinOption><ReturnsWithin>14 Days</ReturnsWithin>"
           "<ReturnsAcceptedOption>ReturnsAccepted</ReturnsAcceptedOption><ReturnsAccepted>Returns "
           "Accepted</ReturnsAccepted>"
           "<ShippingCostPaidByOption>Buyer</ShippingCostPaidByOption><ShippingCostPaidBy>Buyer</ShippingCostPaidBy>"
           "</ReturnPolicy><ConditionID>3000</ConditionID><ConditionDisplayName>Used</ConditionDisplayName>"
           "<PaymentMethods>PayPal</PaymentMethods><PaymentMethods>VisaMC</PaymentMethods>"
           "</Item>";
    // The item is appended to the reply by value, one item per call, so building the reply costs a
    // fresh array per item.
    return xml;
}

const QByteArray& sellerListReply()
{
    // The reply is built once, on the first call, and later calls return the same bytes. Each
    // benchmark calls this before its timed loop, so building the 20 MB never lands in a
    // measurement.
    static const QByteArray reply = [] {
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<GetSellerListResponse xmlns=\"urn:ebay:apis:eBLBaseComponents\">"
                         "<Timestamp>2011-11-21T19:26:51.416Z</Timestamp><Ack>Success</Ack><Version>747</Version>"
                         "<Build>E747_CORE_BUNDLED_13994347_R1</Build>"
                         "<PaginationResult><TotalNumberOfPages>1</TotalNumberOfPages>"
                         "<TotalNumberOfEntries>0</TotalNumberOfEntries></PaginationResult>"
                         "<HasMoreItems>false</HasMoreItems><ItemArray>";
        int n = 0;
        // The loop stops once the size reaches 20 MiB. The last item pushes it past that, so the
        // reply is 20 MiB plus up to one item plus the closing elements.
        while (xml.size() < qsizetype(20) * 1024 * 1024)
            xml += item(n++);
        // ItemsPerPage and ReturnedItemCountActual both give n, the number of items appended.
        // TotalNumberOfEntries stays 0 as written in the header above.
        xml += "</ItemArray><ItemsPerPage>" + QByteArray::number(n) +
               "</ItemsPerPage><PageNumber>1</PageNumber>"
               "<ReturnedItemCountActual>" +
               QByteArray::number(n) +
               "</ReturnedItemCountActual>"
               "</GetSellerListResponse>";
        return xml;
    }();
    return reply;
}

// Counts only the calling thread's page faults (RUSAGE_THREAD), both minor and major. The figures
// therefore cover the thread that runs the timed loop and nothing the library does elsewhere.
long pageFaults()
{
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    // The sum of minor and major faults. Only differences of this value mean anything, taken
    // between two calls on the same thread.
    return usage.ru_minflt + usage.ru_majflt;
}

// The page faults of the runs of a benchmark, per run.
class FaultCount
{
public:
    // The start count is taken at construction. Each benchmark builds this after the reply and any
    // setup read, so their faults are excluded.
    FaultCount() : m_start(pageFaults()) {}
    void report(benchmark::State& state) const
    {
        // kAvgIterations divides the faults since construction by the number of iterations. For
        // example, 300 faults over 10 iterations report as 30 per run.
        state.counters["page_faults"] =
            benchmark::Counter(double(pageFaults() - m_start), benchmark::Counter::kAvgIterations);
    }

private:
    // The fault count of this thread when the object was made.
    long m_start;
};

// Returns the summed length of every node's name and value and of every attribute's name and
// value, recursing through all children. The result is handed to DoNotOptimize, so the whole
// traversal has to happen. For example, <A x="1">hi</A> gives 1 for A, 2 for x="1" and 2 for the
// text node (empty name, value "hi"), a total of 5.
size_t walk(const pugi::xml_node& node)
{
    // For a text node, name() is an empty string and value() is its text; for an element, value()
    // is empty. So each node contributes whichever it has.
    size_t sum = std::char_traits<char>::length(node.name()) + std::char_traits<char>::length(node.value());
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
        sum += std::char_traits<char>::length(a.name()) + std::char_traits<char>::length(a.value());
    // Recursion depth equals the nesting depth of the document, which stays shallow here (Item,
    // Seller, SellerInfo and so on).
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        sum += walk(child);
    return sum;
}

// For reference: the parse alone, without looking at what it parsed.
void pugixmlParse(benchmark::State& state)
{
    // The first call builds the reply outside the timing.
    const QByteArray& reply = sellerListReply();
    const FaultCount faults;
    for (auto _ : state) {
        // The document is made and destroyed inside the loop, so freeing its nodes is timed along
        // with the parse.
        pugi::xml_document document;
        // load_buffer parses a copy of the bytes, leaving the shared reply untouched for later
        // iterations and benchmarks. The parse result is not checked here.
        document.load_buffer(reply.constData(), size_t(reply.size()), kParseOptions);
        // Keeps the parse observable without visiting any node.
        benchmark::DoNotOptimize(document.first_child());
    }
    faults.report(state);
    // Bytes processed is iterations times the reply size. For example, 10 iterations of 20 MiB
    // give 200 MiB, which the library turns into a rate.
    state.SetBytesProcessed(int64_t(state.iterations()) * reply.size());
}

void pugixmlParseAndWalk(benchmark::State& state)
{
    // The same reply bytes as pugixmlParse and readReply, so the ratio compares equal input.
    const QByteArray& reply = sellerListReply();
    const FaultCount faults;
    for (auto _ : state) {
        pugi::xml_document document;
        // Same options as pugixmlParse. The walk below is the only difference from that benchmark.
        document.load_buffer(reply.constData(), size_t(reply.size()), kParseOptions);
        // The walk reads every name, value and attribute, roughly as reading into typed objects
        // must.
        benchmark::DoNotOptimize(walk(document));
    }
    faults.report(state);
    state.SetBytesProcessed(int64_t(state.iterations()) * reply.size());
}

void readReply(benchmark::State& state)
{
    // Built here, before the checking read and before FaultCount, so neither lands in the counts.
    const QByteArray& reply = sellerListReply();
    // A single read outside the loop checks the result before anything is timed. Only if the last
    // item carries the currency "USD" on its current price is the run measured; otherwise it is
    // skipped with an error.
    const auto first = EBayGetSellerListResponseType::requestWithXMLData(reply);
    if (!first || !first->itemArray() || !first->itemArray()->items() ||
        first->itemArray()->items()->last()->sellingStatus()->currentPrice()->currencyID() != QStringLiteral("USD")) {
        state.SkipWithError("the reply did not read");
        return;
    }
    // Reports how many items the reader found, which should equal n from sellerListReply.
    state.counters["items"] = double(first->itemArray()->items()->size());
    const FaultCount faults;
    for (auto _ : state) {
        // Each iteration reads the whole reply into fresh objects, which are released when
        // response leaves scope at the end of the iteration.
        auto response = EBayGetSellerListResponseType::requestWithXMLData(reply);
        if (!response || !response->itemArray())
            state.SkipWithError("the reply did not read");
        benchmark::DoNotOptimize(response);
    }
    faults.report(state);
    state.SetBytesProcessed(int64_t(state.iterations()) * reply.size());
}

// Collects what pugixml's save hands over, appending each chunk in order, so text ends up holding
// the whole saved document.
struct StringWriter : pugi::xml_writer
{
    std::string text;
    void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
};

// The same document as writeRequest writes: the reply read into objects and written again, saved
// into a string reserved for its whole length, as ours reserves the length of its last document.
void pugixmlSave(benchmark::State& state)
{
    // The reply is read into the generated types and serialized again, so pugixml saves the
    // document that writeRequest produces rather than the original reply.
    const QByteArray request = EBayGetSellerListResponseType::requestWithXMLData(sellerListReply())->xmlRequestData();
    pugi::xml_document document;
    // The document is parsed once, outside the timing. Only the save is measured.
    document.load_buffer(request.constData(), size_t(request.size()), kParseOptions);
    // Starts at the request's length and afterwards holds the length of the last save. Each
    // reserve therefore matches the previous output.
    size_t size = size_t(request.size());
    const FaultCount faults;
    for (auto _ : state) {
        StringWriter writer;
        // With the full length reserved, the appends never reallocate during the save. The one
        // extra byte leaves room for a terminator.
        writer.text.reserve(size + 1);
        // format_raw writes no indentation or line breaks. encoding_utf8 writes bytes, as
        // xmlRequestData does.
        document.save(writer, "", pugi::format_raw, pugi::encoding_utf8);
        size = writer.text.size();
        benchmark::DoNotOptimize(writer.text.data());
    }
    faults.report(state);
    // Bytes processed uses the length of the last save, and the characters counter reports the
    // same length.
    state.SetBytesProcessed(int64_t(state.iterations() * size));
    state.counters["characters"] = double(size);
}

// The bytes that go over the wire, as pugixmlSave writes them.
void writeRequest(benchmark::State& state)
{
    // The reply is read once. Only the serialization below is timed.
    const auto response = EBayGetSellerListResponseType::requestWithXMLData(sellerListReply());
    qsizetype size = 0;
    const FaultCount faults;
    for (auto _ : state) {
        // Each iteration produces a new byte array, which is freed at the end of the iteration.
        const QByteArray xml = response->xmlRequestData();
        // The length of the last request is kept for the rate and the characters counter.
        size = xml.size();
        benchmark::DoNotOptimize(xml.constData());
    }
    faults.report(state);
    state.SetBytesProcessed(int64_t(state.iterations() * size));
    state.counters["characters"] = double(size);
}

// The same document as text, for callers that want a QString.
void writeRequestText(benchmark::State& state)
{
    // No FaultCount here, so this benchmark reports no page_faults counter.
    const auto response = EBayGetSellerListResponseType::requestWithXMLData(sellerListReply());
    qsizetype size = 0;
    for (auto _ : state) {
        // xmlRequest returns a QString, so it is compared with the byte writers only through the
        // ratio given in main.
        const QString xml = response->xmlRequest();
        size = xml.size();
        benchmark::DoNotOptimize(xml.constData());
    }
    // A QString holds UTF-16 code units of two bytes each, so bytes processed is twice the
    // character count. For example, 20 million characters count as 40 million bytes per iteration.
    state.SetBytesProcessed(int64_t(state.iterations() * size) * 2);
    state.counters["characters"] = double(size);
}

} // namespace

// All six benchmarks report in milliseconds. Their names are the ones main's ratio list refers to.
BENCHMARK(pugixmlParse)->Unit(benchmark::kMillisecond);
BENCHMARK(pugixmlParseAndWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(readReply)->Unit(benchmark::kMillisecond);
BENCHMARK(pugixmlSave)->Unit(benchmark::kMillisecond);
BENCHMARK(writeRequest)->Unit(benchmark::kMillisecond);
BENCHMARK(writeRequestText)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Warm for both sides: blocks up to 32 MiB (the largest the allocator takes from its heap)
    // come from the heap rather than fresh mappings, and nothing freed is trimmed back to the
    // system. The ratios are of the measuring thread's CPU time, interleaved and repeated.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    // Freed memory is handed back to the system only once more than 1 GiB lies free at the top of
    // the heap. With documents of some 20 MB, nothing is handed back between runs.
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
    // The ratio list pairs readReply with pugixmlParseAndWalk, and writeRequest and
    // writeRequestText with pugixmlSave. Each string must match a registered benchmark name
    // exactly.
    return dw::bench::runWithRatios(argc, argv,
                                    {{"readReply", "pugixmlParseAndWalk", 1.5, 1.0, 0, true},
                                     {"writeRequest", "pugixmlSave", 1.3, 1.0, 0, true},
                                     {"writeRequestText", "pugixmlSave", 0, 1.0, 0, true}},
                                    5);
}
