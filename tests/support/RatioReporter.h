#pragma once
// A Google Benchmark console reporter that also keeps every run's real time (and one counter,
// when named) by benchmark name, so that a benchmark program can print ratios of medians after
// its table.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <utility>
#include <string>
#include <vector>

namespace qorvtest {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    //! `counter`: the counter kept in `counters` (empty: none).
    explicit RatioReporter(std::string counter = std::string()) : m_counter(std::move(counter)) {}

    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs) {
            if (!run.error_occurred && run.run_type == Run::RT_Aggregate &&
                run.aggregate_name == "median")
                medians[run.run_name.function_name] = run.GetAdjustedRealTime();
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            const std::string name = run.run_name.function_name;
            times[name].push_back(run.GetAdjustedRealTime());
            const auto found =
                m_counter.empty() ? run.counters.end() : run.counters.find(m_counter);
            if (found != run.counters.end())
                counters[name].push_back(found->second.value);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    static double Median(std::vector<double> values) {
        if (values.empty())
            return 0.0;
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    }
    //! Median time of `a` over that of `b` (the reported median where there is one); 0 when
    //! either has no run.
    double TimeRatio(const std::string &a, const std::string &b) const {
        const double top = MedianTime(a);
        const double bottom = MedianTime(b);
        return top > 0.0 && bottom > 0.0 ? top / bottom : 0.0;
    }
    double MedianTime(const std::string &name) const {
        const auto found = medians.find(name);
        return found != medians.end() ? found->second : Median(Find(times, name));
    }

    std::map<std::string, std::vector<double>> times, counters;
    std::map<std::string, double> medians;

private:
    static std::vector<double> Find(const std::map<std::string, std::vector<double>> &map,
                                    const std::string &name) {
        const auto found = map.find(name);
        return found == map.end() ? std::vector<double>() : found->second;
    }
    std::string m_counter;
};

} // namespace qorvtest
