// How every ratio program measures: single round trips of the plain kind and of the program's
// own kind alternate, so that load from elsewhere on the machine falls on both alike; the first
// rounds are dropped while caches and the simulator's thread settle; medians are compared and
// the 10th and 90th percentiles printed beside them, so that noise can be told from a regression.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace kvbench {

using sample_clock = std::chrono::steady_clock;

// Fewest kept rounds a ratio may rest on.
inline constexpr int min_rounds = 2000;
inline constexpr int default_warm_up = 200;

inline double microseconds(sample_clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

template <typename Work> double time_us(Work&& work) {
    const auto start = sample_clock::now();
    work();
    return microseconds(sample_clock::now() - start);
}

// Nearest rank of `p` (0..1) in the sorted values; 0 for none.
inline double percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    const auto at = static_cast<std::size_t>(std::lround(p * static_cast<double>(values.size() - 1)));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
    return values[at];
}

// Pairs of one plain and one own round trip, in microseconds; the first `warm_up` pairs
// offered are dropped.
class paired_samples {
public:
    explicit paired_samples(int warm_up = default_warm_up) : warm_up_(warm_up) {}

    void add(double raw_us, double own_us) {
        if (offered_++ < warm_up_)
            return;
        raw_.push_back(raw_us);
        own_.push_back(own_us);
    }

    const std::vector<double>& raw() const { return raw_; }
    const std::vector<double>& own() const { return own_; }
    int warm_up() const { return warm_up_; }
    std::size_t rounds() const { return raw_.size(); }

private:
    int warm_up_;
    int offered_ = 0;
    std::vector<double> raw_, own_;
};

// Runs `warm_up` + `rounds` rounds, each one timed `raw` call and then one timed `own` call.
template <typename Raw, typename Own>
paired_samples sample_alternating(int rounds, int warm_up, Raw&& raw, Own&& own) {
    paired_samples samples(warm_up);
    for (int n = 0; n < warm_up + rounds; ++n) {
        const double raw_us = time_us(raw);
        samples.add(raw_us, time_us(own));
    }
    return samples;
}

enum class ratio_kind {
    // own / raw time: how much slower than the plain round trip; the goal is an upper bound.
    slowdown,
    // raw / own time, i.e. own rate over raw rate; the goal is a lower bound.
    pace,
};

struct comparison {
    const char* raw_label;
    const char* own_label;
    const char* ratio_label;
    ratio_kind kind;
    double goal;
};

inline double ratio_of(ratio_kind kind, double raw_us, double own_us) {
    return kind == ratio_kind::slowdown ? own_us / raw_us : raw_us / own_us;
}

inline bool goal_met(const comparison& c, double ratio) {
    return c.kind == ratio_kind::slowdown ? ratio <= c.goal : ratio >= c.goal;
}

// The one-minute load average, so that each printed run says how busy the machine was.
inline std::string load_average() {
    std::ifstream file("/proc/loadavg");
    std::string one_minute;
    file >> one_minute;
    return one_minute.empty() ? "unknown" : one_minute;
}

// Prints both figures and the ratio of their medians, each with its 10th and 90th
// percentiles (the ratio's taken round by round). Returns whether the goal was met.
inline bool print_comparison(const comparison& c, const paired_samples& samples) {
    const auto& raw = samples.raw();
    const auto& own = samples.own();
    std::vector<double> ratios;
    ratios.reserve(raw.size());
    for (std::size_t n = 0; n < raw.size(); ++n)
        ratios.push_back(ratio_of(c.kind, raw[n], own[n]));

    const auto figure = [](const char* label, const std::vector<double>& us) {
        std::printf("%-18s %9.1f us  (10th %9.1f, 90th %9.1f us)\n", label, percentile(us, 0.5),
                    percentile(us, 0.1), percentile(us, 0.9));
    };
    figure(c.raw_label, raw);
    figure(c.own_label, own);
    const double ratio = ratio_of(c.kind, percentile(raw, 0.5), percentile(own, 0.5));
    const bool met = !raw.empty() && goal_met(c, ratio);
    std::printf("%-18s %9.2f     (10th %9.2f, 90th %9.2f round by round)\n", c.ratio_label, ratio,
                percentile(ratios, 0.1), percentile(ratios, 0.9));
    std::printf("goal %s %.2f: %s  (medians of %zu rounds after %d warm-up; load average %s)\n",
                c.kind == ratio_kind::slowdown ? "at most" : "at least", c.goal, met ? "met" : "NOT met",
                samples.rounds(), samples.warm_up(), load_average().c_str());
    return met;
}

} // namespace kvbench
