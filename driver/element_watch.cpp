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

void note_stiffness_excess(const ColumnState& s, const Array1<double>& G_LIM, std::int64_t ISTEP,
                           StiffnessWatch& watch) {
  for (std::int32_t e = 1; e <= G_LIM.size(); ++e) {
    if (!exceeds_stiffness_limit(s.TAU_1(e), s.TAU_0(e), s.D_GAMMA_1(e), G_LIM(e))) continue;
    // A change of the stress with none of the strain is an infinite stiffness.
    const double stiffness = std::fabs(s.TAU_1(e) - s.TAU_0(e)) / std::fabs(s.D_GAMMA_1(e));
    const StiffnessExcess excess{ISTEP, e, stiffness, stiffness / G_LIM(e)};
    if (watch.first.step == 0) watch.first = excess;
    if (excess.ratio > watch.largest.ratio) watch.largest = excess;
  }
}

}  // namespace zorvik
