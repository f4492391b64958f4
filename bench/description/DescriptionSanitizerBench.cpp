// The description sanitizer on hostile shapes that grow: one element with more and more attributes,
// and elements nested deeper and deeper, each at three sizes a factor 10 apart (the largest about
// 1 MB, as a description someone sends may be). The ratio of each size to 10 and 100 times the
// smallest stays near 1 while the time grows linearly; a parser left quadratic shows as a ratio
// near 10 and 100.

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

} // namespace

int main(int argc, char** argv)
{
    return dw::bench::runWithRatios(argc, argv,
                                    {{"attributes/10000", "attributes/1000", 1.5, 10},
                                     {"attributes/100000", "attributes/1000", 1.5, 100},
                                     {"depth/10000", "depth/1000", 1.5, 10},
                                     {"depth/100000", "depth/1000", 1.5, 100},
                                     {"formatting/5000", "formatting/500", 1.5, 10},
                                     {"formatting/50000", "formatting/500", 1.5, 100}});
}
