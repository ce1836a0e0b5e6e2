#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

// The console table of a run, and after it a summary that sets figures side by side.
//
// Keeps the figures of every run that did not fail, under its name as the table shows it without
// the run's options: "BM_Function", or "BM_Function/arg:value" for one with arguments. With
// repetitions, their mean stands for the run. Lines whose runs were not kept (filtered out,
// failed) say "not measured".
class BenchSummary : public benchmark::ConsoleReporter
{
public:
    // What one run measured.
    struct Figures
    {
        double seconds = 0.0; // real time of one iteration
        std::string label; // what the benchmark gave State::SetLabel
        std::map<std::string, double> counters; // with items_per_second and bytes_per_second when set

        // 0 when the run has no such counter.
        double counter(const std::string& name) const
        {
            const auto it = counters.find(name);
            return it == counters.end() ? 0.0 : it->second;
        }
    };

    // How a figure is shown; the summary's headings name the unit.
    enum class Measure
    {
        Milliseconds, // real time of one iteration
        PerSecond, // items per second
        MiBPerSecond, // bytes per second in MiB
        MicrosecondsPerItem, // one over items per second
    };

    // One side of a pair: its name in the line and the run whose figure it shows.
    struct Side
    {
        const char* name;
        std::string run;
    };

    BenchSummary()
        : ConsoleReporter(isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular)
    {
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            keep(run);
        ConsoleReporter::ReportRuns(runs);
    }

    // nullptr when the run was not kept.
    const Figures* find(const std::string& run) const
    {
        const auto it = m_figures.find(run);
        return it == m_figures.end() ? nullptr : &it->second;
    }

    // The kept runs of one benchmark function, in the order they ran.
    std::vector<std::string> runsOf(const std::string& function) const
    {
        std::vector<std::string> names;
        for (const std::string& name : m_order) {
            if (name == function || name.compare(0, function.size() + 1, function + "/") == 0)
                names.push_back(name);
        }
        return names;
    }

    // "  label  N rows  first F  second S  ratio F/S" with F and S as measure shows them; the rows
    // where the first run counted "rows", no label column for an empty label.
    void printPair(const std::string& label, const Side& first, const Side& second, Measure measure) const
    {
        const Figures* a = find(first.run);
        const Figures* b = find(second.run);
        const double shownA = a ? shown(*a, measure) : 0.0;
        const double shownB = b ? shown(*b, measure) : 0.0;
        std::printf("  %s", column(label).c_str());
        if (shownA <= 0.0 || shownB <= 0.0) {
            std::printf("not measured\n");
            return;
        }
        if (a->counters.count("rows"))
            std::printf("%6d rows  ", int(a->counter("rows")));
        std::printf("%s %s  %s %s  ratio %.2f\n", first.name, format(shownA, measure).c_str(), second.name,
                    format(shownB, measure).c_str(), shownA / shownB);
    }

    // "  label  F".
    void printRow(const std::string& label, const std::string& run, Measure measure) const
    {
        const Figures* figures = find(run);
        const double value = figures ? shown(*figures, measure) : 0.0;
        std::printf("  %s%s\n", column(label).c_str(), value > 0.0 ? format(value, measure).c_str() : "not measured");
    }

private:
    static constexpr std::size_t LabelWidth = 38;

    void keep(const Run& run)
    {
        const bool mean = run.run_type == Run::RT_Aggregate && run.aggregate_name == "mean";
        if (run.error_occurred || run.iterations == 0 || (run.run_type == Run::RT_Aggregate && !mean))
            return;
        const std::string& args = run.run_name.args;
        const std::string name = run.run_name.function_name + (args.empty() ? "" : "/" + args);
        if (!mean && m_fromMean.count(name))
            return;
        if (mean)
            m_fromMean.insert(name);
        if (!m_figures.count(name))
            m_order.push_back(name);
        Figures& figures = m_figures[name];
        figures.seconds = run.real_accumulated_time / double(run.iterations);
        figures.label = run.report_label;
        figures.counters.clear();
        for (const auto& counter : run.counters)
            figures.counters[counter.first] = counter.second.value;
    }

    static double shown(const Figures& figures, Measure measure)
    {
        switch (measure) {
        case Measure::Milliseconds:
            return figures.seconds * 1e3;
        case Measure::PerSecond:
            return figures.counter("items_per_second");
        case Measure::MiBPerSecond:
            return figures.counter("bytes_per_second") / (1024.0 * 1024.0);
        case Measure::MicrosecondsPerItem: {
            const double rate = figures.counter("items_per_second");
            return rate > 0.0 ? 1e6 / rate : 0.0;
        }
        }
        return 0.0;
    }

    static std::string format(double value, Measure measure)
    {
        char text[32];
        std::snprintf(text, sizeof text, measure == Measure::Milliseconds ? "%9.3f" : "%10.1f", value);
        return text;
    }

    // The label padded to one width, so that the figures of a summary line up.
    static std::string column(const std::string& label)
    {
        if (label.empty())
            return label;
        return label + std::string(std::max<std::size_t>(2, LabelWidth - std::min(LabelWidth, label.size())), ' ');
    }

    std::map<std::string, Figures> m_figures;
    std::vector<std::string> m_order;
    std::set<std::string> m_fromMean;
};
