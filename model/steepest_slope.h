// The steepest slope of a blended backbone: the largest stiffness dtau/dgamma
// that the curve of one parameter set shows at any strain. At zero strain the
// slope is gmax; where the strength curve takes over from the small-strain
// curve the blend can be steeper. A Masing branch y0 + 2 F((g - g0) / 2) has
// the slope F' at the half strain, so the same number bounds the branches of
// a branch set.
//
// Method. With x = ln|gamma| the curve's pieces are exponentials of linear
// functions of x: the weight W = E / (1 + E), E = exp(a (ln m_c - x)),
// m_c = gamma_t 10^centre; the bending term beta Q, Q = exp(s (x - ln
// gamma_ref)); the power D = exp(d x). The slope is then in closed form,
//   F' = W T1' + (1 - W) T2' + W' (T1 - T2),
// and its excess over gmax is formed without cancellation:
//   T1' - gmax = -gmax r (1 + s / (1 + beta Q)),  r = beta Q / (1 + beta Q),
//   T2' = gmax mu d D / (m (1 + k D)^2),  k = mu gmax / tmax,
//   W' = -(a / m) W (1 - W).
// The excess is sampled on a grid in x that spans eight decades beyond the
// curve's three characteristic strains (where W = 1/2, where beta Q = 1,
// where k D = 1); beyond them every piece is a power of the strain. The step
// is 0.05 / max(1, a, |s|, d) in x, some 45 samples per e-fold of the
// steepest piece, so every peak of the excess spans several samples. The
// largest sample is refined by golden-section search between its neighbours,
// to a bracket of 1e-12 in x: the peak's height is then found to the
// rounding of its evaluation, some 1e-15 of gmax.
#pragma once

#include "tauhybfkz.h"

namespace zorvik {

struct steepest_slope {
  double slope;   // largest dtau/dgamma; gmax exactly where that is at zero strain
  double strain;  // the strain magnitude where it is; 0 for zero strain
};

// Near zero strain the strength term of the blend goes as strain^(a + d):
// for a + d < 1, with a strength term at all (mu not 0), the slope grows
// without bound there and no time step holds the curve.
bool slope_unbounded_at_zero(const parameter_set& p);

// The steepest slope of a set with gamma_t, a, gamma_ref, gmax and tmax above
// 0, d at least 0, and a bounded slope at zero. A curve with a pole (beta or
// mu below 0) gives an enormous or infinite slope.
steepest_slope find_steepest_slope(const parameter_set& p);

}  // namespace zorvik
