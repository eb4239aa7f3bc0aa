/*
 * Checks each input after it is read and before later stages use it, ending the run through
 * FileTable::fail with invalid_input at the first bad value. Each refusal quotes the value as the
 * user wrote it, found through its place in the file, or else the read value in its shortest text.
 * The damping weights and the material tables are checked once derived or read, so each message
 * can name the layer or material concerned.
 */
#include "input_checks.h"

#include <cmath>
#include <limits>
#include <string>

#include "diagnostic_text.h"
#include "fatal.h"
#include "file_table.h"
#include "free_format.h"
#include "incident_motion.h"
#include "relaxation_damping.h"
#include "steepest_slope.h"

namespace zorvik {
namespace {

[[noreturn]] void refuse(const FileTable& files, Unit unit, const std::string& what) {
  files.fail(diag::invalid_input, unit, what);
}

// An item's value as the user wrote it, or as read.
std::string as_written(const FileTable& files, Unit unit, const ItemPlace& place, double read) {
  // When the written text is not known, the read value in shortest form stands in.
  return written(files, unit, place, shortest_text(read)).text;
}

// The control value `name` must be at least `least`.
void require_at_least(const FileTable& files, const char* name, ControlItem item, std::int32_t value,
                      std::int32_t least) {
  // The refusal quotes the value as written, falling back on its decimal form.
  if (value < least) {
    refuse(files, Unit::control,
           std::string(name) + " = " + written(files, Unit::control, control_item(item), std::to_string(value)).text +
               " is below " + std::to_string(least));
  }
}

// Material m's nine parameters, in file order.
parameter_set parameter_column(const Array2<double>& PARA_HY, std::int32_t m) {
  // Column m holds rows 1..9 of PARA_HY, one per parameter.
  const auto v = [&](std::int64_t row) { return PARA_HY(row, m); };
  return {v(1), v(2), v(3), v(4), v(5), v(6), v(7), v(8), v(9)};
}

}  // namespace

void check_control(const RunSettings& s, const FileTable& files) {
  if (s.FMAX <= 0.0) {
    refuse(files, Unit::control,
           "FMAX = " + as_written(files, Unit::control, control_item(ControlItem::FMAX), s.FMAX) + " is not above 0");
  }
  require_at_least(files, "NPW", ControlItem::NPW, s.NPW, 1);
  require_at_least(files, "M_SUB", ControlItem::M_SUB, s.M_SUB, 1);
  if (s.BASE_TYPE < 1 || s.BASE_TYPE > 3) {
    refuse(files, Unit::control,
           "BASE_TYPE = " +
               written(files, Unit::control, control_item(ControlItem::BASE_TYPE), std::to_string(s.BASE_TYPE)).text +
               " is not 1, 2 or 3");
  }
  require_at_least(files, "NL", ControlItem::NL, s.NL, 1);
  require_at_least(files, "NT", ControlItem::NT, s.NT, 2);
  require_at_least(files, "NMAT", ControlItem::NMAT, s.NMAT, 1);
  // Later code narrows the step count to 32 bits, so a count above 2147483647 is refused here.
  const std::int64_t steps = computation_steps(s.NT, s.M_SUB);
  if (steps > std::numeric_limits<std::int32_t>::max()) {
    refuse(files, Unit::control,
           "(NT - 1) x M_SUB + 1 = " + std::to_string(steps) + " steps exceed the 32-bit range");
  }
}

void check_incident(const IncidentRecord& r, const FileTable& files) {
  // "T(i) = <as written>", with " on line N" where asked for and known.
  const auto time = [&](std::int64_t i, bool with_line) {
    // Line numbers are given only where asked for and where the written item knows its line,
    // nonzero.
    const auto T = written(files, Unit::incident, incident_time(i), shortest_text(r.T(i)));
    const bool line = with_line && T.line != 0;
    return "T(" + std::to_string(i) + ") = " + T.text + (line ? " on line " + std::to_string(T.line) : "");
  };
  // The first interval must be strictly positive.
  if (r.T(2) <= r.T(1)) refuse(files, Unit::incident, time(2, false) + " is not greater than " + time(1, false));
  // A time below the one before it is a shifted record (a decimal comma
  // splits one value in two) that would run on accelerations read as times.
  // Equal times, as a record written with too few digits repeats them, pass.
  for (std::int64_t i = 3; i <= r.T.size(); ++i) {
    // Times 5.0, 4.9 are refused at i = 4 if they are T(3) and T(4); 5.0, 5.0 pass.
    if (r.T(i) < r.T(i - 1)) refuse(files, Unit::incident, time(i, true) + " is below " + time(i - 1, false));
  }
}

void check_profile(const Profile& p, const RunSettings& s, const FileTable& files) {
  const auto value = [&](std::int64_t j, ProfileColumn column, double read) {
    return as_written(files, Unit::profile, profile_item(j, column), read);
  };
  for (std::int64_t j = 1; j <= s.NL; ++j) {
    const auto refuse_layer = [&](const std::string& what) {
      refuse(files, Unit::profile, "layer " + std::to_string(j) + ": " + what);
    };
    // Thickness, velocity and damping ratio must all be above 0.
    if (p.H(j) <= 0.0) refuse_layer("thickness " + value(j, ProfileColumn::H, p.H(j)) + " is not above 0");
    if (p.V(j) <= 0.0) refuse_layer("velocity " + value(j, ProfileColumn::V, p.V(j)) + " is not above 0");
    if (p.X(j) <= 0.0) refuse_layer("damping ratio " + value(j, ProfileColumn::X, p.X(j)) + " is not above 0");
    if (p.X(j) >= 0.5) {
      refuse_layer("damping ratio " + value(j, ProfileColumn::X, p.X(j)) +
                   " is not below 0.5: damping ratios are fractions (0.03 for 3 %)");
    }
    // The density read is finite; times 1000 it may not be.
    if (!(std::isfinite(p.R(j)) && p.R(j) > 0.0)) {
      // The density is quoted divided by 1000, back in the unit it was read in.
      refuse_layer("density " + value(j, ProfileColumn::R, p.R(j) / 1000.0) +
                   " x 1000 is not a positive finite value");
    }
    // MA selects a column of PARA_HY, so it must lie in 1..NMAT.
    if (p.MA(j) < 1 || p.MA(j) > s.NMAT) {
      refuse_layer("material number " +
                   written(files, Unit::profile, profile_item(j, ProfileColumn::MA), std::to_string(p.MA(j))).text +
                   " is outside 1.." + std::to_string(s.NMAT));
    }
  }
  if (s.BASE_TYPE == 1) {
    // The half-space values are only needed for BASE_TYPE 1; they are quoted as row NL + 1 of the
    // profile.
    const std::int64_t half_space = std::int64_t{s.NL} + 1;
    if (p.VS_B <= 0.0) {
      refuse(files, Unit::profile,
             "half-space: velocity " + value(half_space, ProfileColumn::V, p.VS_B) + " is not above 0");
    }
    if (p.RHO_B <= 0.0) {
      refuse(files, Unit::profile,
             "half-space: density " + value(half_space, ProfileColumn::R, p.RHO_B / 1000.0) + " is not above 0");
    }
  }
}

void check_tabk(const RelaxationTable& t, const FileTable& files) {
  // T_K is indexed from 0 while mechanisms are numbered from 1.
  for (std::size_t k = 0; k < kMechanisms; ++k) {
    if (t.T_K[k] < 0.0) {
      const auto mechanism = static_cast<std::int64_t>(k) + 1;
      refuse(files, Unit::tabk,
             "mechanism " + std::to_string(mechanism) + ": relaxation time " +
                 as_written(files, Unit::tabk, relaxation_time_item(mechanism), t.T_K[k]) + " is negative");
    }
  }
}

void check_damping_weights(const DampingWeights& w, const Profile& p, std::int32_t NL,
                           const FileTable& files) {
  for (std::int64_t j = 1; j <= NL; ++j) {
    double S = w.W_K(1, j);
    for (std::int64_t k = 2; k <= kMechanisms; ++k) S = S + w.W_K(k, j);
    // The negated test also refuses a NaN sum; eight weights of 0.1 sum to 0.8 and pass.
    if (!(S >= 0.0 && S < 2.0)) {
      refuse(files, Unit::tabk,
             "layer " + std::to_string(j) + " with damping ratio " +
                 as_written(files, Unit::profile, profile_item(j, ProfileColumn::X), p.X(j)) +
                 ": the weights (A_K x CHI + B_K) x CHI of the eight mechanisms sum to " + digits_text(S, 3) +
                 "; a sum of 2 or more, or below 0, makes the column diverge");
    }
  }
}

void check_parameter_table(const Array2<double>& PARA_HY, const Profile& p, std::int32_t NL,
                           const FileTable& files, Unit unit) {
  // gamma_t, a, gamma_ref, gmax and tmax must be above 0, d at least 0:
  // otherwise the backbone gives a not-a-number stress at every strain.
  static constexpr std::array<bool, kParameters> kMustBePositive{true, true,  true, false, false,
                                                                 true, false, true, false};
  constexpr std::size_t kD = 8;
  constexpr std::int64_t kRowA = 2;
  constexpr std::int64_t kRowD = 9;
  for (std::int64_t j = 1; j <= NL; ++j) {
    // A material shared by several layers is checked again for each, and the message names the
    // layer that first led to it.
    const std::int32_t m = p.MA(j);
    const auto material = [&](std::int64_t layer) {
      return "material " + std::to_string(m) + " (layer " + std::to_string(layer) + "): ";
    };
    for (std::size_t q = 0; q < kParameters; ++q) {
      const double v = PARA_HY(static_cast<std::int64_t>(q) + 1, m);
      const char* fault = nullptr;
      if (kMustBePositive[q] && v <= 0.0) {
        fault = " is not above 0";
      } else if (q == kD && v < 0.0) {
        fault = " is below 0";
      }
      if (fault != nullptr) {
        const auto row = static_cast<std::int64_t>(q) + 1;
        refuse(files, unit,
               material(j) + kParameterNames[q] + " = " +
                   as_written(files, unit, parameter_item(row, m, PARA_HY.extent2()), v) + fault);
      }
    }
    const parameter_set set = parameter_column(PARA_HY, m);
    // As the message states, a and d summing below 1 make the slope grow without bound near zero
    // strain: a = 0.5 with d = 0.3 is refused.
    if (slope_unbounded_at_zero(set)) {
      const auto value = [&](std::int64_t row, double v) {
        return as_written(files, unit, parameter_item(row, m, PARA_HY.extent2()), v);
      };
      refuse(files, unit,
             material(j) + "a = " + value(kRowA, set.a) + " and d = " + value(kRowD, set.d) +
                 " sum to less than 1: near zero strain the slope of its curve grows without bound, and no time "
                 "step holds it");
    }
  }
}

}  // namespace zorvik
