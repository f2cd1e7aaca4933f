#include "PitchEstimate.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "RunProcess.h"

namespace audiotest {

namespace {

const double kLowestHz = 60.0;
const double kHighestHz = 500.0;
const double kWindowSeconds = 0.025;
const double kHopSeconds = 0.010;
//! A frame is voiced when its best correlation reaches this...
const double kVoicedCorrelation = 0.6;
//! ...and it is no quieter than this part of the loudest frame (breath and hiss are left out).
const double kQuietShare = 0.1;
//! The shortest lag whose peak reaches this share of the best is the period: a period's double
//! correlates nearly as well, and taking it would halve the pitch.
const double kPeakShare = 0.9;

double Energy(const std::int16_t *x, std::size_t n) {
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        sum += static_cast<double>(x[i]) * x[i];
    }
    return sum;
}

//! The normalised correlation of the window at `x` with the one `lag` samples later.
double Correlation(const std::int16_t *x, std::size_t window, std::size_t lag) {
    double cross = 0.0, a = 0.0, b = 0.0;
    for (std::size_t i = 0; i < window; ++i) {
        const double u = x[i], v = x[i + lag];
        cross += u * v;
        a += u * u;
        b += v * v;
    }
    return a > 0.0 && b > 0.0 ? cross / std::sqrt(a * b) : 0.0;
}

} // namespace

double MedianPitch(const std::vector<std::int16_t> &samples, unsigned rate) {
    if (rate == 0) {
        return 0.0;
    }
    const std::size_t window = static_cast<std::size_t>(kWindowSeconds * rate);
    const std::size_t hop = static_cast<std::size_t>(kHopSeconds * rate);
    const std::size_t minLag = static_cast<std::size_t>(rate / kHighestHz);
    const std::size_t maxLag = static_cast<std::size_t>(rate / kLowestHz) + 1;
    const std::size_t span = window + maxLag + 1;
    if (samples.size() < span || hop == 0) {
        return 0.0;
    }
    std::vector<std::size_t> starts;
    std::vector<double> energies;
    for (std::size_t at = 0; at + span <= samples.size(); at += hop) {
        starts.push_back(at);
        energies.push_back(Energy(&samples[at], window));
    }
    const double loudest = *std::max_element(energies.begin(), energies.end());
    std::vector<double> pitches;
    std::vector<double> r(maxLag + 2, 0.0);
    for (std::size_t f = 0; f < starts.size(); ++f) {
        if (loudest <= 0.0 || energies[f] < kQuietShare * kQuietShare * loudest) {
            continue; // energy is squared amplitude
        }
        const std::int16_t *x = &samples[starts[f]];
        double best = 0.0;
        for (std::size_t lag = minLag - 1; lag <= maxLag + 1; ++lag) {
            r[lag] = Correlation(x, window, lag);
            if (lag >= minLag && lag <= maxLag) {
                best = std::max(best, r[lag]);
            }
        }
        if (best < kVoicedCorrelation) {
            continue;
        }
        for (std::size_t lag = minLag; lag <= maxLag; ++lag) {
            if (r[lag] >= kPeakShare * best && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1]) {
                // The vertex of the parabola through the peak and its neighbours.
                const double down = r[lag - 1] - 2.0 * r[lag] + r[lag + 1];
                const double shift = down < 0.0 ? 0.5 * (r[lag - 1] - r[lag + 1]) / down : 0.0;
                pitches.push_back(rate / (static_cast<double>(lag) + shift));
                break;
            }
        }
    }
    if (pitches.empty()) {
        return 0.0;
    }
    std::nth_element(pitches.begin(), pitches.begin() + pitches.size() / 2, pitches.end());
    return pitches[pitches.size() / 2];
}

std::vector<std::int16_t> WaveSamples(const std::string &path, unsigned &rate) {
    rate = 0;
    const qorvtest::ProcessResult info = qorvtest::RunProcess("soxi", {"-r", path});
    if (info.exitCode != 0) {
        return {};
    }
    rate = static_cast<unsigned>(std::atoi(info.out.c_str()));
    const qorvtest::ProcessResult raw = qorvtest::RunProcess(
        "sox", {path, "-t", "raw", "-e", "signed-integer", "-b", "16", "-L", "-", "remix", "1"});
    if (raw.exitCode != 0 || rate == 0) {
        rate = 0;
        return {};
    }
    std::vector<std::int16_t> samples(raw.out.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const unsigned char lo = static_cast<unsigned char>(raw.out[2 * i]);
        const unsigned char hi = static_cast<unsigned char>(raw.out[2 * i + 1]);
        samples[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)));
    }
    return samples;
}

} // namespace audiotest
