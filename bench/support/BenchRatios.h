#pragma once
// Prints, after Google Benchmark's own table, each measured path beside its reference as one ratio
// (ours / reference, wall-clock time per iteration, or the measuring thread's CPU time where the
// ratio says so), both taken in the same run, so that the ratio holds on a busy machine where
// absolute times do not. With repetitions, the ratio of the medians is printed and, beside it,
// that of the fastest runs (min/min), the figure least touched by other programs.
//
//     int main(int argc, char** argv)
//     {
//         return dw::bench::runWithRatios(argc, argv, {{"readReply", "pugixmlParseAndWalk", 1.5}});
//     }
//
// A ratio may scale its reference (`scale`): a merge 100 times as large compared with 100 times
// the time of the small one shows whether the time grows linearly. Where a seller waits for a
// time rather than a ratio (a sheet that opens), `goalMilliseconds` is checked as well. A pair whose benchmarks did
// not both run (filtered out, skipped with an error) prints no ratio.
//
// Paths that take seconds and run as processes of their own are better timed in interleaved
// pairs inside one benchmark: each iteration runs both sides, in turns (ours first, then the
// reference first), and hands both times to recordPair(). The ratios of the medians and of the
// fastest runs of each side are printed after the others, with the number of pairs.
//
// Beside each ratio stands the machine's load while it was measured (the mean of the one-minute
// load average as each run ended, and the processors it was shared among), so that a figure can
// be read against how busy the machine was.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

namespace dw::bench {

// The one-minute load average (/proc/loadavg); -1 where it cannot be read.
inline double machineLoad()
{
    double load = -1;
    if (std::FILE* file = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(file, "%lf", &load) != 1)
            load = -1;
        std::fclose(file);
    }
    return load;
}

// The mean of the loads read, as "4.1/8" (load over processors), or "?" when none was read.
inline std::string loadText(const std::vector<double>& loads)
{
    std::vector<double> read;
    std::copy_if(loads.begin(), loads.end(), std::back_inserter(read), [](double load) { return load >= 0; });
    if (read.empty())
        return "?";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f/%u", std::accumulate(read.begin(), read.end(), 0.0) / double(read.size()),
                  std::thread::hardware_concurrency());
    return text;
}

// Both sides of a path timed in interleaved pairs (see above), by the names printed for them.
struct PairedTimes
{
    std::string ours;
    std::string reference;
    double goal = 0;
    std::vector<double> oursSeconds;
    std::vector<double> referenceSeconds;
    std::vector<double> loads;
};

inline std::vector<PairedTimes>& pairedTimes()
{
    static std::vector<PairedTimes> pairs;
    return pairs;
}

// One pair's times; the goal is that of the first pair recorded under these names.
inline void recordPair(const std::string& ours, const std::string& reference, double goal, double oursSeconds,
                       double referenceSeconds)
{
    auto& pairs = pairedTimes();
    auto found = std::find_if(pairs.begin(), pairs.end(), [&](const PairedTimes& times) {
        return times.ours == ours && times.reference == reference;
    });
    if (found == pairs.end()) {
        pairs.push_back({ours, reference, goal, {}, {}, {}});
        found = pairs.end() - 1;
    }
    found->oursSeconds.push_back(oursSeconds);
    found->referenceSeconds.push_back(referenceSeconds);
    found->loads.push_back(machineLoad());
}

struct Ratio
{
    std::string ours;
    std::string reference;
    double goal = 0;             // the ratio we aim to stay at or below; 0: none
    double scale = 1.0;          // the reference's time is multiplied by it
    double goalMilliseconds = 0; // a time ours should stay within as well; 0: none
    bool cpuTime = false;        // compare the measuring thread's CPU time rather than the wall clock
};

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    explicit RatioReporter(std::vector<Ratio> ratios) : m_ratios(std::move(ratios)) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        // The ratios take each run's own time per iteration: an aggregate divides by the first
        // repetition's iteration count, which repetitions taken in random turns need not share.
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration)
                continue;
            Times& times = m_runs[plainName(run.benchmark_name())];
            times.real.push_back(run.GetAdjustedRealTime() / unitsPerSecond(run.time_unit));
            times.cpu.push_back(run.GetAdjustedCPUTime() / unitsPerSecond(run.time_unit));
            times.loads.push_back(machineLoad());
        }
        if (!m_aggregatesOnly) {
            ConsoleReporter::ReportRuns(runs);
            return;
        }
        std::vector<Run> aggregates;
        std::copy_if(runs.begin(), runs.end(), std::back_inserter(aggregates),
                     [](const Run& run) { return run.run_type == Run::RT_Aggregate; });
        if (!aggregates.empty())
            ConsoleReporter::ReportRuns(aggregates);
    }

    // The table shows the aggregates of repeated runs only; the ratios still see every run.
    void showAggregatesOnly() { m_aggregatesOnly = true; }

    // True when every printed ratio is within its goal.
    bool printRatios() const
    {
        bool within = true;
        bool header = false;
        for (const Ratio& ratio : m_ratios) {
            const auto ours = m_runs.find(ratio.ours);
            const auto reference = m_runs.find(ratio.reference);
            if (ours == m_runs.end() || reference == m_runs.end() || reference->second.median(ratio) <= 0)
                continue;
            if (!header) {
                std::printf("\n%-44s %-44s %10s %10s %8s %8s %8s %6s\n", "ours", "reference", "ours ms", "ref ms",
                            "ratio", "min/min", "load", "goal");
                header = true;
            }
            const double oursSeconds = ours->second.median(ratio);
            const double referenceSeconds = reference->second.median(ratio) * ratio.scale;
            const double value = oursSeconds / referenceSeconds;
            const double fastestReference = reference->second.fastest(ratio) * ratio.scale;
            const double fastest = fastestReference > 0 ? ours->second.fastest(ratio) / fastestReference : 0;
            const bool met = (ratio.goal <= 0 || value <= ratio.goal) &&
                             (ratio.goalMilliseconds <= 0 || oursSeconds * 1e3 <= ratio.goalMilliseconds);
            within = within && met;
            std::string referenceName = ratio.reference;
            if (ratio.scale != 1.0)
                referenceName += " x" + std::to_string(int(ratio.scale));
            if (ratio.cpuTime)
                referenceName += " (CPU)";
            char goal[40] = "";
            if (ratio.goal > 0 && ratio.goalMilliseconds > 0)
                std::snprintf(goal, sizeof goal, "%.2f, %.0f ms", ratio.goal, ratio.goalMilliseconds);
            else if (ratio.goal > 0)
                std::snprintf(goal, sizeof goal, "%.2f", ratio.goal);
            else if (ratio.goalMilliseconds > 0)
                std::snprintf(goal, sizeof goal, "%.0f ms", ratio.goalMilliseconds);
            std::vector<double> loads = ours->second.loads;
            loads.insert(loads.end(), reference->second.loads.begin(), reference->second.loads.end());
            std::printf("%-44s %-44s %10.3f %10.3f %8.2f %8.2f %8s %s%s\n", ratio.ours.c_str(), referenceName.c_str(),
                        oursSeconds * 1e3, referenceSeconds * 1e3, value, fastest, loadText(loads).c_str(), goal,
                        met ? "" : "  (above the goal)");
        }
        within = printPairs() && within;
        std::fflush(stdout);
        return within;
    }

    static double medianOf(std::vector<double> values)
    {
        std::sort(values.begin(), values.end());
        const size_t n = values.size();
        return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    }

    static bool printPairs()
    {
        bool within = true;
        bool header = false;
        for (const PairedTimes& pair : pairedTimes()) {
            if (pair.oursSeconds.empty() || pair.referenceSeconds.empty())
                continue;
            if (!header) {
                std::printf("\n%-44s %-44s %10s %10s %8s %8s %6s %8s %6s\n", "ours (in pairs)", "reference", "ours ms",
                            "ref ms", "ratio", "min/min", "pairs", "load", "goal");
                header = true;
            }
            const double ours = medianOf(pair.oursSeconds);
            const double reference = medianOf(pair.referenceSeconds);
            const double fastestOurs = *std::min_element(pair.oursSeconds.begin(), pair.oursSeconds.end());
            const double fastestReference =
                *std::min_element(pair.referenceSeconds.begin(), pair.referenceSeconds.end());
            const double value = reference > 0 ? ours / reference : 0;
            const bool met = pair.goal <= 0 || value <= pair.goal;
            within = within && met;
            char goal[16] = "";
            if (pair.goal > 0)
                std::snprintf(goal, sizeof goal, "%.2f", pair.goal);
            std::printf("%-44s %-44s %10.1f %10.1f %8.2f %8.2f %6zu %8s %s%s\n", pair.ours.c_str(),
                        pair.reference.c_str(), ours * 1e3, reference * 1e3, value,
                        fastestReference > 0 ? fastestOurs / fastestReference : 0, pair.oursSeconds.size(),
                        loadText(pair.loads).c_str(), goal, met ? "" : "  (above the goal)");
        }
        return within;
    }

private:
    // The name without what the run's options add to it ("/real_time", "/min_warmup_time:0.500").
    static std::string plainName(const std::string& name)
    {
        std::string plain;
        size_t start = 0;
        while (start <= name.size()) {
            size_t end = name.find('/', start);
            if (end == std::string::npos)
                end = name.size();
            const std::string part = name.substr(start, end - start);
            const bool option = part == "real_time" || part == "process_time" || part == "manual_time" ||
                                part.find(':') != std::string::npos;
            if (!option)
                plain += (plain.empty() ? "" : "/") + part;
            start = end + 1;
        }
        return plain;
    }

    static double unitsPerSecond(benchmark::TimeUnit unit)
    {
        switch (unit) {
        case benchmark::kNanosecond:
            return 1e9;
        case benchmark::kMicrosecond:
            return 1e6;
        case benchmark::kMillisecond:
            return 1e3;
        case benchmark::kSecond:
            return 1;
        }
        return 1e9;
    }

    // Each run's time per iteration, wall clock and CPU.
    struct Times
    {
        std::vector<double> real;
        std::vector<double> cpu;
        std::vector<double> loads;
        const std::vector<double>& of(const Ratio& ratio) const { return ratio.cpuTime ? cpu : real; }
        double median(const Ratio& ratio) const
        {
            std::vector<double> sorted = of(ratio);
            std::sort(sorted.begin(), sorted.end());
            const size_t n = sorted.size();
            return n == 0 ? 0 : n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
        }
        double fastest(const Ratio& ratio) const
        {
            return of(ratio).empty() ? 0 : *std::min_element(of(ratio).begin(), of(ratio).end());
        }
    };

    std::vector<Ratio> m_ratios;
    std::map<std::string, Times> m_runs;
    bool m_aggregatesOnly = false;
};

// Runs the benchmarks selected on the command line and prints the ratios. The exit status is 0
// either way: a ratio above its goal is a figure to read, not a failure of the program.
//
// With `repetitions` (unless the command line sets its own), each benchmark runs that many times
// in short slices taken in random order with the others, and the ratio is of the medians: a
// path and its reference then meet the same load of a busy machine, rather than one of them
// running while another program builds.
inline int runWithRatios(int argc, char** argv, std::vector<Ratio> ratios, int repetitions = 0)
{
    std::vector<std::string> added;
    bool ownRepetitions = false;
    for (int i = 1; i < argc; ++i)
        ownRepetitions = ownRepetitions || std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0;
    if (repetitions > 0 && !ownRepetitions) {
        added = {"--benchmark_repetitions=" + std::to_string(repetitions),
                 "--benchmark_enable_random_interleaving=true"};
    }
    std::vector<char*> arguments(argv, argv + argc);
    for (std::string& argument : added)
        arguments.push_back(argument.data());
    arguments.push_back(nullptr);
    argc = int(arguments.size()) - 1;
    argv = arguments.data();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter(std::move(ratios));
    if (!added.empty())
        reporter.showAggregatesOnly();
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}

} // namespace dw::bench
