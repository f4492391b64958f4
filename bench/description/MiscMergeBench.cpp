// A description-sized merge: a design body of about 40 KB with 300 placeholders, layout
// conditions, a picture loop and the seller's text, parsed with its merge object (pruning) and
// run, as every preview reload and every listing does twice. The same merge with a design body 10
// and 100 times as long shows how the time grows: the ratio to 10 and 100 times the time of the
// smallest stays near 1 while it grows linearly. A loop testing a long value in every pass costs
// the same per pass whatever the value's length.

#include "description/MiscMerge/MiscMergeEngine.h"
#include "description/MiscMerge/MiscMergeTemplate.h"
#include "description/QMPageMerge.h"

#include "platform/core/ConsoleOutput.h"
#include "support/BenchRatios.h"

#include <QStringList>
#include <benchmark/benchmark.h>

namespace {

QString designBody(int scale = 1)
{
    QString body = QStringLiteral("<html><head><style>body { font-family: Helvetica; }</style></head><body>\n");
    for (int section = 0; section < 30 * scale; ++section) {
        body +=
            QStringLiteral("<div class=\"section%1\">\n"
                           "  <h1>[[item.title]]</h1><h2>[[item.subtitle]]</h2>\n"
                           "  [[if QMLayoutEnabled_Two_Columns]]<table><tr><td>[[description]]</td></tr></table>\n"
                           "  [[elseif QMLayoutNotDefined]]<div>[[description]]</div>\n"
                           "  [[else]]<p>[[description]]</p>[[endif]]\n"
                           "  [[foreach picture auctionImageURLs]]<img src=\"[[picture]]\" alt=\"[[pictureIndex]]\">"
                           "[[endforeach]]\n"
                           "  [[if item.price > 100]]<span class=\"premium\">[[item.price]] [[item.currency]]</span>"
                           "[[else]]<span>[[item.price]] [[item.currency]]</span>[[endif]]\n"
                           "  <p class=\"shipping\">Shipping to [[item.country]] within [[item.handlingTime]] days. "
                           "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt "
                           "ut labore et dolore magna aliqua.</p>\n"
                           "</div>\n")
                .arg(section);
    }
    return body + QStringLiteral("</body></html>\n");
}

QVariantMap mergeObject()
{
    QStringList pictures;
    for (int i = 0; i < 12; ++i)
        pictures << QStringLiteral("https://i.example.com/images/%1.jpg").arg(i);
    return {
        {QStringLiteral("item"), QVariantMap{{QStringLiteral("title"), QStringLiteral("Vintage camera")},
                                             {QStringLiteral("subtitle"), QStringLiteral("Boxed, with manual")},
                                             {QStringLiteral("price"), QStringLiteral("149.00")},
                                             {QStringLiteral("currency"), QStringLiteral("EUR")},
                                             {QStringLiteral("country"), QStringLiteral("Germany")},
                                             {QStringLiteral("handlingTime"), 2}}},
        {QStringLiteral("description"), QString(2000, u'x')},
        {QStringLiteral("auctionImageURLs"), pictures},
        {QStringLiteral("QMLayoutEnabled_Two_Columns"), false},
        {QStringLiteral("QMLayoutNotDefined"), true},
    };
}

void mergeDescription(benchmark::State& state)
{
    dw::setConsoleSink([](const QString&) {});
    const int scale = int(state.range(0));
    const QString body = designBody(scale);
    const QVariant object = mergeObject();
    qsizetype length = 0;
    for (auto _ : state) {
        auto mergeTemplate = std::make_shared<MiscMergeTemplate>();
        mergeTemplate->setStartDelimiter(QStringLiteral("[["), QStringLiteral("]]"));
        mergeTemplate->parseString(body, object);
        const QString output = MiscMergeEngine(mergeTemplate).executeWithObject(object);
        length = output.size();
        benchmark::DoNotOptimize(length);
    }
    state.SetBytesProcessed(state.iterations() * body.size() * qsizetype(sizeof(QChar)));
    state.counters["output_chars"] = double(length);
}
// Warmed up: the first merges of a size take their memory fresh from the system.
BENCHMARK(mergeDescription)->Arg(1)->Arg(10)->Arg(100)->MinWarmUpTime(0.5)->Unit(benchmark::kMillisecond);

// A loop that tests a long value in each pass, as a description may: the pass costs the same
// whatever the value's length (a value of 1 KB and one of 100 KB, both of blanks before a number,
// which is what a condition reads furthest).
void loopOverALongValue(benchmark::State& state)
{
    dw::setConsoleSink([](const QString&) {});
    const QString big = QString(qsizetype(1000) * state.range(0), u' ') + QStringLiteral("7");
    const QVariantMap object{{QStringLiteral("big"), big}};
    const QString text = QStringLiteral("[[loop i 1 20000 1]][[if big]]a[[endif]][[if big > 5]]b[[endif]][[endloop]]");
    for (auto _ : state) {
        auto mergeTemplate = std::make_shared<MiscMergeTemplate>();
        mergeTemplate->setStartDelimiter(QStringLiteral("[["), QStringLiteral("]]"));
        mergeTemplate->parseString(text, object);
        const QString output = MiscMergeEngine(mergeTemplate).executeWithObject(object);
        benchmark::DoNotOptimize(output.size());
    }
}
BENCHMARK(loopOverALongValue)->Arg(1)->Arg(100)->MinWarmUpTime(0.5)->Unit(benchmark::kMillisecond);

// The same in a page's merge of several passes, which holds each value it writes out of the text
// until the last pass: a long value written in every pass of a loop is escaped once. Both sizes
// fill the page to the merge's bound on its length.
void pageLoopOverALongValue(benchmark::State& state)
{
    dw::setConsoleSink([](const QString&) {});
    const QString big = QString(qsizetype(1000) * state.range(0), u'x') + QStringLiteral("<&>");
    const QVariantMap object{{QStringLiteral("big"), big}};
    const QString text = QStringLiteral("[[loop i 1 20000 1]][[big]][[endloop]]");
    for (auto _ : state) {
        const QString page = QMPageMerge(object).merged(
            text, {{QStringLiteral("[["), QStringLiteral("]]")}, {QStringLiteral("{{"), QStringLiteral("}}")}});
        benchmark::DoNotOptimize(page.size());
    }
}
BENCHMARK(pageLoopOverALongValue)->Arg(1)->Arg(100)->MinWarmUpTime(0.5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return dw::bench::runWithRatios(argc, argv,
                                    {{"mergeDescription/10", "mergeDescription/1", 1.5, 10},
                                     {"mergeDescription/100", "mergeDescription/1", 1.5, 100},
                                     {"loopOverALongValue/100", "loopOverALongValue/1", 1.5},
                                     {"pageLoopOverALongValue/100", "pageLoopOverALongValue/1", 1.5}});
}
