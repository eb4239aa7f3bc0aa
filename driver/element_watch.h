// What the run watches in its elements, step by step, to say afterwards why
// its results cannot be trusted:
// - the first element whose corrected strain or stress became NaN or
//   infinite: the earliest trace of a diverging column that the run can point
//   at. Looked for after every step whose element update saw such a value,
//   until found;
// - steps whose stiffness an element's step could not hold: the stress change
//   over the change of the corrected strain, |TAU_1 - TAU_0| / |D_GAMMA_1|,
//   above G_LIM(e), the stiffness at which the element's Courant number is 1.
//   The check before the loop bounds the curves as read; a soil that stiffens
//   during the run (a branch set rescaled at each departure from the
//   backbone) can pass it. Looked for after every step where some element's
//   did.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "arrays.h"
#include "column.h"
#include "column_state.h"

namespace zorvik {

struct NonFiniteElement {
  std::int64_t step = 0;  // 0 while every element has stayed finite
  std::int32_t element = 0;
  double strain = 0.0;  // GAMMA_1 and TAU_1 of that element in that step
  double stress = 0.0;
};

// Records the lowest-numbered non-finite element of step ISTEP, unless one
// was found before.
void note_non_finite_element(const ColumnState& state, const Column& column, std::int64_t ISTEP,
                             NonFiniteElement& first);

// Whether a step that changed an element's stress from tau_prev to tau with
// the strain increment dgamma was stiffer than G_lim. A stress change within
// a few units in the last place of the stresses is rounding, not stiffness;
// a change that is not finite is the other watch's.
inline bool exceeds_stiffness_limit(double tau, double tau_prev, double dgamma, double G_lim) {
  constexpr double kRounding = 0x1p-50;  // 4 to 16 units in the last place of the larger stress
  const double change = std::fabs(tau - tau_prev);
  const double noise = (std::fabs(tau) + std::fabs(tau_prev)) * kRounding;
  return (change > G_lim * std::fabs(dgamma)) & (change > noise) & (change <= std::numeric_limits<double>::max());
}

struct StiffnessExcess {
  std::int64_t step = 0;  // 0 while no step has exceeded
  std::int32_t element = 0;
  double stiffness = 0.0;  // |TAU_1 - TAU_0| / |D_GAMMA_1|
  double ratio = 0.0;      // stiffness / G_LIM(e)
};

struct StiffnessWatch {
  StiffnessExcess first;    // the first element-step that exceeded
  StiffnessExcess largest;  // the one of the largest ratio
};

// Notes the elements of step ISTEP whose stiffness exceeded G_LIM.
void note_stiffness_excess(const ColumnState& state, const Array1<double>& G_LIM, std::int64_t ISTEP,
                           StiffnessWatch& watch);

}  // namespace zorvik
