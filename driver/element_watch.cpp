#include "element_watch.h"

#include <cmath>

namespace zorvik {

void note_non_finite_element(const ColumnState& s, const Column& column, std::int64_t ISTEP,
                             NonFiniteElement& first) {
  if (first.step != 0) return;
  for (std::int32_t e = 1; e <= column.lay_max; ++e) {
    if (!std::isfinite(s.GAMMA_1(e)) || !std::isfinite(s.TAU_1(e))) {
      first = {ISTEP, e, s.GAMMA_1(e), s.TAU_1(e)};
      return;
    }
  }
}

namespace {

// Whether element e's step to the strain g1 rejoined the backbone at the
// mirror point of its departure: a loop closed onto the backbone (the call
// flagged an event and left no branch open), past the mirror point, that is
// on the other side of zero from the departure (row 3). A closure past the
// departure point itself (from the second branch) is continuous.
bool rejoined_at_mirror_point(const global_para& gp, std::int32_t e, double g1) {
  const double departure = gp.xtu(3, e);
  return gp.par(e) == 1 && gp.bb(e) == 0 && ((g1 < 0.0 && departure > 0.0) || (g1 > 0.0 && departure < 0.0));
}

}  // namespace

void note_stiffness_excess(const ColumnState& s, const global_para& gp, const Array1<double>& G_LIM,
                           std::int64_t ISTEP, StiffnessWatch& watch) {
  for (std::int32_t e = 1; e <= G_LIM.size(); ++e) {
    const double tau = s.TAU_1(e);
    const double tau_prev = s.TAU_0(e);
    const double dgamma = s.D_GAMMA_1(e);
    if (!may_exceed_stiffness_limit(tau, tau_prev, dgamma, G_LIM(e))) continue;
    if (rejoined_at_mirror_point(gp, e, s.GAMMA_1(e))) continue;
    // Four to sixteen units in the last place of the largest stress.
    const double noise = (std::fabs(tau) + std::fabs(tau_prev) + 2.0 * std::fabs(gp.ytu(3, e))) * 0x1p-50;
    const double stiffness = (tau - tau_prev) / dgamma;
    if (!(std::fabs(tau - tau_prev) > noise && stiffness > G_LIM(e) && std::isfinite(stiffness))) continue;
    const StiffnessExcess excess{ISTEP, e, stiffness, stiffness / G_LIM(e)};
    if (watch.first.step == 0) watch.first = excess;
    if (excess.ratio > watch.largest.ratio) watch.largest = excess;
  }
}

}  // namespace zorvik
