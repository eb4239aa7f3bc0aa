/*
 * Finds the steepest slope of a parameter set's blended stress-strain curve, and the strain where
 * it lies, for the step check. slope_excess gives the blend's slope less gmax at x = ln strain.
 * find_steepest_slope samples that on a uniform grid in x around the set's characteristic strains,
 * then refines the best sample by golden-section search between its neighbours. An excess of 0 or
 * less reports gmax at strain 0; a NaN, which comes from a pole, reports an infinite slope.
 */
#include "steepest_slope.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <utility>

namespace zorvik {
namespace {

const double kLn10 = std::log(10.0);

// The logarithms of a set's strain scales: where its weight is 1/2, and its
// reference strain.
struct strain_scales {
  double ln_mc;
  double ln_gamma_ref;
};

// The blend's slope less gmax at x = ln m. A pole of the curve gives an
// infinite value or a NaN.
double slope_excess(const parameter_set& p, const strain_scales& scales, double x) {
  const double m = std::exp(x);
  const double ln_e = p.a * (scales.ln_mc - x);
  // w and 1 - w each come from their own exponential, so the smaller one keeps its precision
  // instead of being lost to 1 - w rounding.
  const double w = 1.0 / (1.0 + std::exp(-ln_e));
  const double one_minus_w = 1.0 / (1.0 + std::exp(ln_e));
  const double bq = p.beta * std::exp(p.s * (x - scales.ln_gamma_ref));
  const double over_1_bq = 1.0 / (1.0 + bq);
  const double r = 1.0 / (1.0 + 1.0 / bq);
  const double t1_excess = -p.gmax * r * (1.0 + p.s * over_1_bq);
  const double t1 = p.gmax * m * over_1_bq;
  const double power = std::exp(p.d * x);
  const double k = p.mu * p.gmax / p.tmax;
  const double t2 = p.gmax * p.mu / (1.0 / power + k);
  const double t2_slope = p.gmax * p.mu * p.d / m / ((1.0 + k * power) * (1.0 / power + k));
  const double w_slope = -(p.a / m) * w * one_minus_w;
  return w * t1_excess + one_minus_w * (t2_slope - p.gmax) + w_slope * (t1 - t2);
}

// A NaN counts as the largest excess: it comes from a pole.
bool steeper(double candidate, double best) { return std::isnan(candidate) || candidate > best; }

}  // namespace

bool slope_unbounded_at_zero(const parameter_set& p) { return p.a + p.d < 1.0 && p.mu != 0.0; }

steepest_slope find_steepest_slope(const parameter_set& p) {
  const strain_scales scales{std::log(p.gamma_t) + weight_centre(p.a) * kLn10, std::log(p.gamma_ref)};
  double lowest = scales.ln_mc;
  double highest = scales.ln_mc;
  const auto include = [&](double x) {
    if (!std::isfinite(x)) return;
    lowest = std::min(lowest, x);
    highest = std::max(highest, x);
  };
  include(scales.ln_gamma_ref - (p.beta > 0.0 && p.s != 0.0 ? std::log(p.beta) / p.s : 0.0));
  const double k = p.mu * p.gmax / p.tmax;
  if (k > 0.0 && p.d > 0.0) include(-std::log(k) / p.d);
  constexpr double kMargin = 8.0;      // decades beyond the characteristic strains
  constexpr double kLimit = 690.0;     // ln of the largest strains that exp() can show
  // For example, ln_mc = ln 1e-3 ≈ -6.91 with no other scale gives from ≈ -6.91 - 18.42 = -25.33
  // and to ≈ 11.51; kLimit caps both ends so that exp() stays finite.
  const double from = std::max(lowest - kMargin * kLn10, -kLimit);
  const double to = std::min(highest + kMargin * kLn10, kLimit);
  constexpr double kMostSamples = 4.0e6;
  const double sharpest = std::max({1.0, p.a, std::fabs(p.s), p.d});
  // The step resolves the sharpest exponent but never makes more than about kMostSamples points:
  // with sharpest = 1 over the range above, 36.84 / 0.05 gives 737 samples.
  const double step = std::max(0.05 / sharpest, (to - from) / kMostSamples);

  const auto samples = static_cast<std::int64_t>(std::ceil((to - from) / step));
  // samples is rounded up, so the last point is clamped to `to`.
  const auto at = [&](std::int64_t i) { return std::min(from + static_cast<double>(i) * step, to); };
  std::int64_t best_i = 0;
  double best = slope_excess(p, scales, at(0));
  for (std::int64_t i = 1; i <= samples; ++i) {
    const double excess = slope_excess(p, scales, at(i));
    if (steeper(excess, best)) {
      best = excess;
      best_i = i;
    }
    // Once best is a NaN only another NaN could replace it, so the scan stops.
    if (std::isnan(best)) break;
  }
  double best_x = at(best_i);

  // Golden-section search for the peak between the neighbours of the best sample.
  if (std::isfinite(best)) {
    const double ratio = (std::sqrt(5.0) - 1.0) / 2.0;
    double lo = at(std::max<std::int64_t>(best_i - 1, 0));
    double hi = at(std::min(best_i + 1, samples));
    double x1 = hi - ratio * (hi - lo);
    double x2 = lo + ratio * (hi - lo);
    double f1 = slope_excess(p, scales, x1);
    double f2 = slope_excess(p, scales, x2);
    // The bracket shrinks to a width of 1e-12 relative to best_x, or absolute near x = 0.
    while (hi - lo > 1e-12 * std::max(1.0, std::fabs(best_x))) {
      if (steeper(f1, f2)) {
        hi = x2;
        x2 = x1;
        f2 = f1;
        x1 = hi - ratio * (hi - lo);
        f1 = slope_excess(p, scales, x1);
      } else {
        lo = x1;
        x1 = x2;
        f1 = f2;
        x2 = lo + ratio * (hi - lo);
        f2 = slope_excess(p, scales, x2);
      }
      // Both interior points are compared with best, so the result never falls below the grid's
      // best sample.
      for (const auto& [x, f] : {std::pair{x1, f1}, std::pair{x2, f2}}) {
        if (steeper(f, best)) {
          best = f;
          best_x = x;
        }
      }
      if (!std::isfinite(best)) break;
    }
  }

  // The curve is never steeper than gmax, so gmax is the slope, and strain 0 tells callers that no
  // steeper point exists.
  if (best <= 0.0) return {p.gmax, 0.0};
  const double slope = std::isnan(best) ? HUGE_VAL : p.gmax + best;
  return {slope, std::exp(best_x)};
}

}  // namespace zorvik
