/*
 * Advances the column through NTT steps, each in a fixed order: the elements first, then the
 * incident velocity, the base node, the other nodes and the kinematics, and last the row of every
 * recorded step.
 */
#include "time_loop.h"

#include "element_update.h"
#include "element_watch.h"
#include "node_update.h"

namespace zorvik {

void run_time_loop(const LoopInputs& in, ColumnState& state, global_para& gp, column_stress_space& stress_space,
                   Records& records, const ProgressBar& progress) {
  const double DT = in.time_base.DT;
  const MemoryDecay decay(in.relaxation, DT);
  const StepConstants constants(DT, in.settings, in.profile);
  IncidentVelocity incident(DT);
  const std::int32_t NTT = in.time_base.NTT;
  for (std::int64_t ISTEP = 1; ISTEP <= NTT; ++ISTEP) {
    progress.marks(ISTEP);
    // Alarms are checked in every step, not only recorded ones, so the first non-finite element
    // and each stiffness excess keep their exact step for the reports.
    const ElementAlarms alarms = update_elements(state, in.column, in.W_K_SUB, in.G_LIM, decay, gp, stress_space);
    if (alarms.non_finite) note_non_finite_element(state, in.column, ISTEP, records.first_non_finite_element);
    if (alarms.too_stiff) note_stiffness_excess(state, gp, in.G_LIM, ISTEP, records.stiffness_watch);
    incident.advance(in.time_base.A_IN(ISTEP));
    move_base_node(state, in.column, constants, incident.V_IN);
    move_column_nodes(state, in.column, constants);
    advance_kinematics(state, in.column, constants);
    if (is_recorded_step(ISTEP, in.settings.M_SUB)) record_step(records, state, in.column, in.settings.NL);
  }
}

}  // namespace zorvik
