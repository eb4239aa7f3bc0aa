// What the run watches in its elements, step by step, to say afterwards why
// its results cannot be trusted:
// - the first element whose corrected strain or stress became NaN or
//   infinite: the earliest trace of a diverging column that the run can point
//   at. Looked for after every step whose element update saw such a value,
//   until found;
// - steps stiffer than the element's step can hold. The check before the
//   loop bounds the curves as read, but a soil can stiffen during the run: a
//   branch set weaker than its backbone is rescaled at each departure from
//   the backbone, and its modulus grows with every cycle.
//
// The stiffness a step used is what the scheme sees of the soil: the stress
// change over the change of the corrected strain, (TAU_1 - TAU_0) /
// D_GAMMA_1. The scheme is stable while every element's stiffness stays at
// or below G_LIM(e), where its Courant number is 1; a negative stiffness (a
// softening) is no Courant limit at all, so the stiffness is signed: positive
// where the stress grows with the strain. Along one curve of the soil law the
// stress change over the strain change is the mean slope of the curve over
// the step. The law is continuous but at one point: a first branch that
// reaches the mirror point of its departure rejoins the backbone with a jump
// of 2 (F2(R) - F1(R)), F2 rescaled, as the two curves differ in shape. That
// jump is a stress impulse of the model's own, the same at any step, and no
// stiffness: the shorter the step, the larger the quotient it would give.
// Such steps are left out. A stress change within a few units in the last
// place of the stresses of the step, or of the turning point where the
// element left its backbone (a branch stress is that stress plus twice the
// branch set's), is rounding, not stiffness.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "arrays.h"
#include "column.h"
#include "column_state.h"
#include "global_para.h"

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
// the strain increment dgamma was stiffer than G_lim, before rounding and the
// jump at the mirror point are ruled out: (tau - tau_prev) / dgamma > G_lim,
// multiplied out.
inline bool may_exceed_stiffness_limit(double tau, double tau_prev, double dgamma, double G_lim) {
  return (tau - tau_prev) * dgamma > G_lim * (dgamma * dgamma);
}

// The same test for every element-step, without a branch: the sign bit of
// the result is set wherever may_exceed_stiffness_limit holds (a negative
// difference stays negative, flushed to zero or not), and perhaps for a NaN.
inline std::uint64_t stiffness_alarm_bits(double tau, double tau_prev, double dgamma, double G_lim) {
  return std::bit_cast<std::uint64_t>(G_lim * (dgamma * dgamma) - (tau - tau_prev) * dgamma);
}
inline constexpr std::uint64_t kSignBit = std::uint64_t{1} << 63;

struct StiffnessExcess {
  std::int64_t step = 0;  // 0 while no step has exceeded
  std::int32_t element = 0;
  double stiffness = 0.0;  // (TAU_1 - TAU_0) / D_GAMMA_1
  double ratio = 0.0;      // stiffness / G_LIM(e)
};

struct StiffnessWatch {
  StiffnessExcess first;    // the first element-step that exceeded
  StiffnessExcess largest;  // the one of the largest ratio
};

// Notes the elements of step ISTEP whose stiffness exceeded G_LIM.
void note_stiffness_excess(const ColumnState& state, const global_para& gp, const Array1<double>& G_LIM,
                           std::int64_t ISTEP, StiffnessWatch& watch);

}  // namespace zorvik
