/*
 * Sets up a run in a fixed order of stages, then runs the time loop over the state they leave.
 * Each stage reads one input or derives one table and checks it before a later stage uses it. A
 * StageScope names the stage, so a failure inside it shows that stage in the call chain. The order
 * matters: the settings give the sizes of every later read, the time base feeds the memory and
 * step checks, and the column must be divided before the parameter sets are allocated and filled.
 */
#include "analysis.h"

#include "fatal.h"
#include "file_table.h"
#include "free_format.h"
#include "input_checks.h"
#include "memory_check.h"
#include "model_handover.h"
#include "relaxation_damping.h"
#include "stable_step.h"
#include "time_loop.h"

namespace zorvik {
namespace {

// The reader carries the unit's number and path besides its descriptor, so a read error can name
// the file.
FreeFormatReader reader(const FileTable& files, Unit unit) {
  return FreeFormatReader(files.fd(unit), unit_number(unit), files.path(unit));
}

// "HH_G.dat" or "HH_x.dat" into the material table, checked, and copied to
// the layers.
void read_material_table(const FileTable& files, Unit unit, Analysis& run) {
  FreeFormatReader in = reader(files, unit);
  // PARA_HY and layers are overwritten by each call, so fill_parameter_row must copy one table
  // into gp before the next table is read.
  read_parameter_table(in, run.PARA_HY);
  check_parameter_table(run.PARA_HY, run.profile, run.settings.NL, files, unit);
  copy_layer_parameters(run.PARA_HY, run.profile.MA, run.settings.NL, run.layers);
}

}  // namespace

void set_up(FileTable& files, Analysis& run) {
  RunSettings& s = run.settings;
  {
    const StageScope stage("read control.dat");
    FreeFormatReader in = reader(files, Unit::control);
    s = read_control(in);
    check_control(s, files);
  }
  {
    const StageScope stage("read incident.dat");
    FreeFormatReader in = reader(files, Unit::incident);
    run.incident = read_incident(in, s.NT);
    check_incident(run.incident, files);
    // check_control refuses more than the 32-bit maximum of (NT - 1) x M_SUB + 1 steps, so this
    // cast keeps the value; NT = 1000 and M_SUB = 4 give 3997 steps.
    const auto NTT = static_cast<std::int32_t>(computation_steps(s.NT, s.M_SUB));  // checked to fit
    // The record's memory is checked before make_time_base allocates the resampled record of NTT
    // steps.
    check_record_memory(s, NTT);
    run.time_base = make_time_base(run.incident, s.M_SUB, NTT);
  }
  {
    const StageScope stage("read profile.dat");
    FreeFormatReader in = reader(files, Unit::profile);
    run.profile = read_profile(in, s.NL);
    check_profile(run.profile, s, files);
  }
  {
    const StageScope stage("read curve.dat");
    FreeFormatReader in = reader(files, Unit::curve);
    // No result depends on the curves; the file must still be complete.
    run.DEGRADATION = read_curve(in, s);
  }
  {
    const StageScope stage("read tabk.dat");
    FreeFormatReader in = reader(files, Unit::tabk);
    run.relaxation = read_tabk(in);
    check_tabk(run.relaxation, files);
  }
  {
    const StageScope stage("compute the damping weights");
    run.weights = damping_weights(run.profile.X, s.NL, run.relaxation);
    check_damping_weights(run.weights, run.profile, s.NL, files);
  }

  // Both arrays must be sized before read_material_table writes into them: PARA_HY holds
  // kParameters rows by NMAT materials.
  run.layers = LayerParameters(s.NL);
  run.PARA_HY = Array2<double>(kParameters, s.NMAT);
  {
    const StageScope stage("read HH_G.dat");
    read_material_table(files, Unit::HH_G, run);
  }
  {
    const StageScope stage("divide the layers into elements");
    run.column = divide_layers(run.profile, s, files);
    // The memory check needs the element count, so it follows divide_layers and comes before the
    // arrays sized by lay_max.
    check_memory(s, run.time_base.NTT, run.column);
    set_element_properties(run.column, run.profile, s.NL);
    run.W_K_SUB = element_weights(run.weights, run.column, s.NL);
    with_memory_diagnostics([&] { run.gp.allocate_parameter_sets(run.column.lay_max); });
    // Row 1 of the parameter sets comes from HH_G.dat, row 2 below from HH_x.dat.
    fill_parameter_row(run.gp, 1, run.layers, run.column, s.NL);
  }
  {
    const StageScope stage("read HH_x.dat");
    read_material_table(files, Unit::HH_x, run);
    fill_parameter_row(run.gp, 2, run.layers, run.column, s.NL);
  }
  {
    const StageScope stage("check the time step");
    // The step check reads both parameter sets, so it waits until HH_x.dat has filled row 2.
    check_stable_step(run.column, run.gp, run.profile, s, run.time_base, files);
    run.G_LIM = stiffness_limits(run.column, run.profile, s, run.time_base.DT);
  }
  {
    const StageScope stage("reset the state of the loop");
    run.state = ColumnState(run.column.lay_max);
    run.records = Records(s.NT, s.NL);
    with_memory_diagnostics([&] {
      run.gp.reset_hysteresis_state();
      run.stress_space = column_stress_space(run.column.lay_max);
    });
  }
}

double time_of_step(const Analysis& run, std::int64_t ISTEP) {
  // Step 1 sits at the record's first time: T(1) = 0, DT = 0.005 and ISTEP = 201 give 1.0.
  return run.incident.T(1) + static_cast<double>(ISTEP - 1) * run.time_base.DT;
}

void integrate(Analysis& run, const ProgressBar& progress) {
  const StageScope stage("time loop");
  // The read-only results of the set-up are grouped here; the state, parameter sets, working space
  // and records are passed apart because the loop changes them.
  const LoopInputs inputs{run.settings, run.profile, run.time_base, run.column, run.W_K_SUB, run.relaxation,
                          run.G_LIM};
  // Growing a turning-point stack is the only allocation the loop can make.
  with_memory_diagnostics([&] { run_time_loop(inputs, run.state, run.gp, run.stress_space, run.records, progress); });
}

}  // namespace zorvik
