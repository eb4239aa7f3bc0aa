#pragma once

#include "arrays.h"
#include "column.h"
#include "column_state.h"
#include "column_stress.h"
#include "global_para.h"
#include "relaxation_damping.h"

namespace zorvik {

// What a step's element update saw, over all elements.
struct ElementAlarms {
  bool non_finite;  // some strain or stress is NaN or infinite
  bool too_stiff;   // some element's stiffness may have exceeded its G_LIM
};

// Every element, surface down: total strain from its two nodes, damping
// memory, corrected strain and increment; then the stresses of all elements
// from the soil model, the stresses before them kept as the previous ones;
// then the current strains and increments become the previous ones. The
// alarms are raised without a branch per element.
[[nodiscard]] ElementAlarms update_elements(ColumnState& state, const Column& column, const Array2<double>& W_K_SUB,
                                            const Array1<double>& G_LIM, const MemoryDecay& decay, global_para& gp,
                                            column_stress_space& stress_space);

}  // namespace zorvik
