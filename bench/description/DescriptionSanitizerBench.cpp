// The description sanitizer on hostile shapes that grow: one element with more and more attributes,
// and elements nested deeper and deeper, each at three sizes a factor 10 apart (the largest about
// 1 MB, as a description someone sends may be). The ratio of each size to 10 and 100 times the
// smallest stays near 1 while the time grows linearly; a parser left quadratic shows as a ratio
// near 10 and 100.
//
// The check of whether a buyer sees anything of a description, on hostile descriptions of about
// 480,000 characters (under eBay's 500,000): one compound selector of 120,000 classes beside an
// element of as many, hundreds of long descendant selectors over markup nested as deep as the
// sanitizer lets it, thousands of rules beside thousands of classed elements, and long styles on
// every element. Each is timed against a plain description of the same size that the check reads
// to its end (paragraphs of no-break spaces, its words last), as the hostile ones are, by the
// measuring thread's CPU time: the check runs on one thread, and the wall clock of a shared
// machine says more of the other programs than of it.

#include "description/QMDescriptionHTMLSanitizer.h"

#include "support/BenchRatios.h"

#include <benchmark/benchmark.h>

namespace {

QString manyAttributes(int count)
{
    QString html = QStringLiteral("<p><span");
    for (int index = 0; index < count; ++index)
        html += QStringLiteral(" a%1=\"v\"").arg(index);
    return html + QStringLiteral(">text</span></p>");
}

QString deepNesting(int count)
{
    return QString(QStringLiteral("<div>")).repeated(count) + QStringLiteral("text") +
           QString(QStringLiteral("</div>")).repeated(count);
}

// Misnested formatting inside blocks: the shape whose repair reopens elements again and again.
QString misnestedFormatting(int count)
{
    QString html;
    for (int index = 0; index < count; ++index)
        html += QStringLiteral("<div><b class=\"c%1\"></div>x").arg(index);
    return html;
}

void sanitize(benchmark::State& state, const QString& html)
{
    qsizetype length = 0;
    for (auto _ : state) {
        length = QMDescriptionHTMLSanitizer::sanitizedHTML(html).size();
        benchmark::DoNotOptimize(length);
    }
    state.SetBytesProcessed(state.iterations() * html.size() * qsizetype(sizeof(QChar)));
    state.counters["input_chars"] = double(html.size());
}

void attributes(benchmark::State& state)
{
    sanitize(state, manyAttributes(int(state.range(0))));
}
void depth(benchmark::State& state)
{
    sanitize(state, deepNesting(int(state.range(0))));
}
void formatting(benchmark::State& state)
{
    sanitize(state, misnestedFormatting(int(state.range(0))));
}
BENCHMARK(attributes)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(depth)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(formatting)->Arg(500)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);

constexpr qsizetype kCheckedLength = 480'000;

// Paragraphs of no-break spaces up to `length`, then the words a buyer sees.
QString plainDescription(qsizetype length)
{
    QString html;
    while (html.size() < length)
        html += QStringLiteral("<p>&nbsp; &nbsp; &nbsp; &nbsp; &nbsp; &nbsp; &nbsp; &nbsp; &nbsp;</p>\n");
    return html + QStringLiteral("<p>Brass lamp</p>");
}

// `.a.a.a…{display:none}` beside `<div class="b b … a">`: every class of the one against every
// class of the other.
QString compoundSelector(qsizetype length)
{
    const qsizetype count = length / 4;
    return QStringLiteral("<style>") + QStringLiteral(".a").repeated(count) + QStringLiteral("{display:none}</style>") +
           QStringLiteral("<div class=\"") + QStringLiteral("b ").repeated(count) +
           QStringLiteral("a\">Brass lamp</div>");
}

// Long descendant selectors over markup nested as deep as the sanitizer keeps it: every element
// walking every ancestor for every rule.
QString deepSelectors(qsizetype length)
{
    QString html = QStringLiteral("<style>");
    for (int rule = 0; rule < 512; ++rule)
        html += QStringLiteral("div ").repeated(15) + QStringLiteral("div.c%1 {visibility:hidden}\n").arg(rule);
    html += QStringLiteral("</style>");
    const QString open = QStringLiteral("<div class=\"x\">").repeated(250);
    const QString close = QStringLiteral("</div>").repeated(250);
    while (html.size() < length)
        html += open + QStringLiteral("&nbsp;") + close;
    return html + QStringLiteral("<p>Brass lamp</p>");
}

// Thousands of rules beside thousands of elements of many classes each.
QString manyRules(qsizetype length)
{
    QString html = QStringLiteral("<style>");
    for (int rule = 0; html.size() < length / 2; ++rule)
        html += QStringLiteral(".c%1 p span{opacity:0}\n").arg(rule);
    html += QStringLiteral("</style>");
    for (int element = 0; html.size() < length; ++element)
        html += QStringLiteral("<p class=\"c%1 c%2 c%3 c%4\"><span class=\"c%1\">&nbsp;</span></p>")
                    .arg(element)
                    .arg(element + 1)
                    .arg(element + 2)
                    .arg(element + 3);
    return html + QStringLiteral("<p>Brass lamp</p>");
}

// Long styles on every element (their quotes grow into references in what the sanitizer writes).
QString longStyles(qsizetype length)
{
    const QString style = QStringLiteral("color:red; font-family:'a;b'; margin:0 1px; ").repeated(40);
    QString html;
    while (html.size() < length * 4 / 5)
        html += QStringLiteral("<p style=\"") + style + QStringLiteral("\">&nbsp;</p>");
    return html + QStringLiteral("<p>Brass lamp</p>");
}

void check(benchmark::State& state, const QString& sanitized)
{
    if (!QMDescriptionHTMLSanitizer::showsAnything(sanitized)) {
        state.SkipWithError("the description should show its words");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(QMDescriptionHTMLSanitizer::showsAnything(sanitized));
    state.counters["checked_chars"] = double(sanitized.size());
}

// A hostile description, and beside it the plain one as long as the sanitizer left it.
template<QString (*hostile)(qsizetype)>
void checkHostile(benchmark::State& state)
{
    check(state, QMDescriptionHTMLSanitizer::sanitizedDescription(hostile(kCheckedLength)));
}
template<QString (*hostile)(qsizetype)>
void checkPlainBeside(benchmark::State& state)
{
    const qsizetype length = QMDescriptionHTMLSanitizer::sanitizedDescription(hostile(kCheckedLength)).size();
    check(state, QMDescriptionHTMLSanitizer::sanitizedDescription(plainDescription(length)));
}
BENCHMARK(checkHostile<compoundSelector>)->Name("check/compoundSelector")->Unit(benchmark::kMillisecond);
BENCHMARK(checkPlainBeside<compoundSelector>)
    ->Name("check/plainAsLongAsCompoundSelector")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(checkHostile<deepSelectors>)->Name("check/deepSelectors")->Unit(benchmark::kMillisecond);
BENCHMARK(checkPlainBeside<deepSelectors>)->Name("check/plainAsLongAsDeepSelectors")->Unit(benchmark::kMillisecond);
BENCHMARK(checkHostile<manyRules>)->Name("check/manyRules")->Unit(benchmark::kMillisecond);
BENCHMARK(checkPlainBeside<manyRules>)->Name("check/plainAsLongAsManyRules")->Unit(benchmark::kMillisecond);
BENCHMARK(checkHostile<longStyles>)->Name("check/longStyles")->Unit(benchmark::kMillisecond);
BENCHMARK(checkPlainBeside<longStyles>)->Name("check/plainAsLongAsLongStyles")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return dw::bench::runWithRatios(argc, argv,
                                    {{"check/compoundSelector", "check/plainAsLongAsCompoundSelector", 3, 1, 0, true},
                                     {"check/deepSelectors", "check/plainAsLongAsDeepSelectors", 3, 1, 0, true},
                                     {"check/manyRules", "check/plainAsLongAsManyRules", 3, 1, 0, true},
                                     {"check/longStyles", "check/plainAsLongAsLongStyles", 3, 1, 0, true},
                                     {"attributes/10000", "attributes/1000", 1.5, 10},
                                     {"attributes/100000", "attributes/1000", 1.5, 100},
                                     {"depth/10000", "depth/1000", 1.5, 10},
                                     {"depth/100000", "depth/1000", 1.5, 100},
                                     {"formatting/5000", "formatting/500", 1.5, 10},
                                     {"formatting/50000", "formatting/500", 1.5, 100}});
}
