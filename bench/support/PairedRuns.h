#pragma once
// Side-by-side measurement of two things in one run: the sides alternate run by run (and swap
// which goes first every round), so the machine's state at any moment weighs on both alike. The
// figure is the median of the per-round ratios, printed beside its goal with "MISSED" when it
// misses. Header-only: every benchmark program includes it and links nothing for it.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Seconds one call of `run` takes.
template <class F>
double TimeOnce(F&& run) {
    const auto start = Clock::now();
    run();
    return SecondsSince(start);
}

inline double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// The value below which `share` (0 to 1) of `values` lie, the nearest rank.
inline double Quantile(std::vector<double> values, double share) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(rank, values.size() - 1)];
}

struct PairedResult {
    std::vector<double> subject;   // one measurement per round, in the unit the side returns
    std::vector<double> yardstick;
    std::vector<double> Ratios() const {
        std::vector<double> ratios;
        for (std::size_t i = 0; i < subject.size() && i < yardstick.size(); ++i) {
            if (yardstick[i] > 0) ratios.push_back(subject[i] / yardstick[i]);
        }
        return ratios;
    }
    double Ratio() const { return Median(Ratios()); }
    // The spread of the per-round ratios: the 10th and the 90th percentile.
    std::pair<double, double> Spread() const { return {Quantile(Ratios(), 0.1), Quantile(Ratios(), 0.9)}; }
};

// Each side returns one measurement per call (seconds, bytes, ...); a negative value stops the
// run as failed (result left short).
inline PairedResult RunPaired(int rounds, const std::function<double()>& subject,
                              const std::function<double()>& yardstick) {
    PairedResult result;
    for (int round = 0; round < rounds; ++round) {
        double s = 0, y = 0;
        if (round % 2 == 0) {
            s = subject();
            y = yardstick();
        } else {
            y = yardstick();
            s = subject();
        }
        if (s < 0 || y < 0) break;
        result.subject.push_back(s);
        result.yardstick.push_back(y);
    }
    return result;
}

// The two sides strictly in turn, the subject first: for sides that undo each other (showing one
// page, then the other), where swapping the order would time half of the runs as a page shown
// again over itself.
inline PairedResult RunInTurn(int rounds, const std::function<double()>& subject,
                              const std::function<double()>& yardstick) {
    PairedResult result;
    for (int round = 0; round < rounds; ++round) {
        const double s = subject();
        const double y = yardstick();
        if (s < 0 || y < 0) break;
        result.subject.push_back(s);
        result.yardstick.push_back(y);
    }
    return result;
}

// One line: both medians (scaled by `scale` into `unit`), the ratio and the goal. Returns whether
// the goal was met.
inline bool ReportPaired(const std::string& what, const PairedResult& r, double goal,
                         const char* unit, double scale) {
    const double ratio = r.Ratio();
    const bool met = !r.subject.empty() && ratio <= goal;
    const auto [low, high] = r.Spread();
    std::printf("%-58s %10.3f %s vs %10.3f %s  ratio %5.2fx (p10-p90 %.2f-%.2f, %zu rounds)  goal <= %.2fx  %s\n",
                what.c_str(), Median(r.subject) * scale, unit, Median(r.yardstick) * scale, unit, ratio, low, high,
                r.Ratios().size(), goal, r.subject.empty() ? "FAILED" : met ? "met" : "MISSED");
    std::fflush(stdout);
    return met;
}

// One line for a figure with a goal of its own (a time, not a ratio): the median and the 10th and
// 90th percentiles of `values` (scaled into `unit`) beside the goal, which the median must meet.
inline bool ReportBound(const std::string& what, const std::vector<double>& values, double goal, const char* unit,
                        double scale) {
    const double median = Median(values) * scale;
    const bool met = !values.empty() && median <= goal;
    std::printf("%-58s %10.3f %s (p10-p90 %.3f-%.3f, %zu runs)  goal <= %g %s  %s\n", what.c_str(), median, unit,
                Quantile(values, 0.1) * scale, Quantile(values, 0.9) * scale, values.size(), goal, unit,
                values.empty() ? "FAILED" : met ? "met" : "MISSED");
    std::fflush(stdout);
    return met;
}

// The same for a goal on the 95th percentile: it, the median and the worst beside the goal.
inline bool ReportP95Bound(const std::string& what, const std::vector<double>& values, double goal, const char* unit,
                           double scale) {
    const double p95 = Quantile(values, 0.95) * scale;
    const bool met = !values.empty() && p95 <= goal;
    std::printf("%-58s p95 %8.3f %s (median %.3f, worst %.3f, %zu steps)  goal p95 <= %g %s  %s\n", what.c_str(),
                p95, unit, Median(values) * scale, Quantile(values, 1.0) * scale, values.size(), goal, unit,
                values.empty() ? "FAILED" : met ? "met" : "MISSED");
    std::fflush(stdout);
    return met;
}

// One line for a pair shown for reference, with no goal: both medians and the ratio.
inline void ReportReference(const std::string& what, const PairedResult& r, const char* unit, double scale) {
    const auto [low, high] = r.Spread();
    std::printf("%-58s %10.3f %s vs %10.3f %s  ratio %5.2fx (p10-p90 %.2f-%.2f)  (reference, no goal)\n",
                what.c_str(), Median(r.subject) * scale, unit, Median(r.yardstick) * scale, unit, r.Ratio(), low, high);
    std::fflush(stdout);
}

}  // namespace bench
