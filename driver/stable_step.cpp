#include "stable_step.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "diagnostic_text.h"
#include "fatal.h"
#include "file_table.h"
#include "steepest_slope.h"

namespace zorvik {
namespace {

// The density the scheme gives the node under element e: that of the next
// element, of the half-space under the lowest element on an elastic base,
// and the element's own above a base that moves as prescribed (such a node
// takes no mass from the column; the element's own density keeps the bound
// of a uniform column).
double density_below(const Column& c, const Profile& p, std::int32_t BASE_TYPE, std::int32_t e) {
  if (e < c.lay_max) return c.RHO(e + 1);
  return BASE_TYPE == 1 ? p.RHO_B : c.RHO(e);
}

// The stiffness a layer's curves can show: the steeper of its two sets'
// steepest slopes, the backbone's where they are equal.
struct CurveStiffness {
  double G = 0.0;
  steepest_slope slope{};
  int set = 1;  // the set that gives G: 1 backbone, 2 branch set
};

// Per layer, at 1..NL; every element of a layer has its material's sets, and
// each material's are found once.
std::vector<CurveStiffness> layer_stiffness(const Column& c, const global_para& gp, const Profile& p,
                                            std::int32_t NL) {
  std::vector<CurveStiffness> layers(static_cast<std::size_t>(NL) + 1);
  std::map<std::int32_t, CurveStiffness> of_material;
  for (std::int64_t j = 1; j <= NL; ++j) {
    auto [found, is_new] = of_material.try_emplace(p.MA(j));
    if (is_new) {
      const std::int32_t e = c.NODE_INDEX(j);
      const steepest_slope backbone = find_steepest_slope(gp.parameters(1, e));
      const steepest_slope branch = find_steepest_slope(gp.parameters(2, e));
      found->second = branch.slope > backbone.slope ? CurveStiffness{branch.slope, branch, 2}
                                                    : CurveStiffness{backbone.slope, backbone, 1};
    }
    layers[static_cast<std::size_t>(j)] = found->second;
  }
  return layers;
}

struct Courant {
  double number = 0.0;
  std::int64_t layer = 0;
  std::int32_t element = 0;
};

// The largest Courant number of the column for the step DT, a NaN counting
// as the largest. Every element of a layer has the layer's thickness,
// density and stiffness, and all but the last have a node of that density
// below them, so the first and the last stand for all of them.
Courant largest_courant(double DT, const Column& c, const std::vector<CurveStiffness>& stiffness, const Profile& p,
                        const RunSettings& s) {
  Courant worst;
  for (std::int64_t j = 1; j <= s.NL; ++j) {
    for (const std::int32_t e : {c.NODE_INDEX(j), c.NODE_INDEX(j + 1) - 1}) {
      const double C = courant_number(DT, stiffness[static_cast<std::size_t>(j)].G, c, p, s, e);
      if (worst.element == 0 || (!std::isnan(worst.number) && !(C <= worst.number))) worst = {C, j, e};
    }
  }
  return worst;
}

// The smallest M_SUB above the run's for which stable(DT) holds, or 0 when
// none does within a 32-bit step count. A larger M_SUB never gives a longer
// step, so the search may halve the interval.
template <class Stable>
std::int64_t smallest_stable_M_SUB(const RunSettings& s, double DT0, const Stable& stable) {
  constexpr std::int64_t kMost = std::numeric_limits<std::int32_t>::max();
  if (!stable(computation_step(DT0, kMost))) return 0;
  std::int64_t unstable = s.M_SUB;
  std::int64_t enough = kMost;
  while (enough - unstable > 1) {
    const std::int64_t middle = unstable + (enough - unstable) / 2;
    if (stable(computation_step(DT0, middle))) {
      enough = middle;
    } else {
      unstable = middle;
    }
  }
  return computation_steps(s.NT, enough) <= kMost ? enough : 0;
}

// " at the steepest slope of ...", when that is what makes the stiffness.
std::string slope_clause(const CurveStiffness& k, const global_para& gp, std::int32_t e) {
  if (k.slope.strain == 0.0) return {};
  const std::string ratio = significant_text(k.G / gp.gmax(k.set, e), 3) + " × gmax at ";
  char strain[32];
  if (k.set == 1) {
    std::snprintf(strain, sizeof strain, "%.1E", k.slope.strain);
    return " at the steepest slope of its backbone, " + ratio + "strain " + strain;
  }
  // A branch has the slope F2' at half its strain from the reversal.
  std::snprintf(strain, sizeof strain, "%.1E", 2.0 * k.slope.strain);
  return " at the steepest slope of its unloading and reloading branches, " + ratio + strain + " from a reversal";
}

}  // namespace

std::string courant_text(double C) {
  std::string shown;
  for (int digits = 3; digits <= 17; ++digits) {
    shown = significant_text(C, digits);
    if (!std::isfinite(C) || std::strtod(shown.c_str(), nullptr) > 1.0) break;
  }
  return shown;
}

// DT / DZ x sqrt(G (1 / RHO(e) + 1 / RHO_below) / 2), grouped so that equal
// densities give exactly DT x sqrt(G / RHO) / DZ.
double courant_number(double DT, double G, const Column& column, const Profile& profile, const RunSettings& s,
                      std::int32_t e) {
  const double rho_below = density_below(column, profile, s.BASE_TYPE, e);
  return DT * std::sqrt(G / column.RHO(e) * 0.5 + G / rho_below * 0.5) / column.DZ(e);
}

std::int64_t smallest_M_SUB_holding(double G, const Column& column, const Profile& profile, const RunSettings& s,
                                    const TimeBase& time_base, std::int32_t e) {
  return smallest_stable_M_SUB(
      s, time_base.DT0, [&](double DT) { return courant_number(DT, G, column, profile, s, e) <= 1.0; });
}

Array1<double> stiffness_limits(const Column& column, const Profile& profile, const RunSettings& s, double DT) {
  Array1<double> G_LIM(column.lay_max);
  for (std::int32_t e = 1; e <= column.lay_max; ++e) {
    const double rho_below = density_below(column, profile, s.BASE_TYPE, e);
    const double per_step = column.DZ(e) / DT;
    G_LIM(e) = per_step * per_step / (0.5 / column.RHO(e) + 0.5 / rho_below);
  }
  return G_LIM;
}

void check_stable_step(const Column& column, const global_para& gp, const Profile& profile,
                       const RunSettings& s, const TimeBase& time_base, const FileTable& files) {
  const std::vector<CurveStiffness> stiffness = layer_stiffness(column, gp, profile, s.NL);
  const Courant worst = largest_courant(time_base.DT, column, stiffness, profile, s);
  if (worst.number <= 1.0) return;
  const CurveStiffness& k = stiffness[static_cast<std::size_t>(worst.layer)];
  const auto M_SUB = written(files, Unit::control, control_item(ControlItem::M_SUB), std::to_string(s.M_SUB));
  std::string text = "M_SUB = " + M_SUB.text + " gives DT = " + digits_text(time_base.DT, 6) +
                     ", too long for element " + std::to_string(worst.element) + " of layer " +
                     std::to_string(worst.layer) + " (Courant number " + courant_text(worst.number) + " > 1" +
                     slope_clause(k, gp, worst.element) + "); ";
  const std::int64_t needed = smallest_stable_M_SUB(s, time_base.DT0, [&](double DT) {
    return largest_courant(DT, column, stiffness, profile, s).number <= 1.0;
  });
  if (needed != 0) {
    text += "M_SUB >= " + std::to_string(needed) + " is needed";
  } else if (k.slope.strain != 0.0) {
    text += "no M_SUB within a 32-bit step count is enough: check the parameters of material " +
            std::to_string(profile.MA(worst.layer)) + " in " + (k.set == 1 ? "HH_G.dat" : "HH_x.dat");
  } else {
    text += "no M_SUB within a 32-bit step count is enough: check gmax and the density of layer " +
            std::to_string(worst.layer) + ", or use thicker elements (a lower FMAX or NPW)";
  }
  files.fail(diag::invalid_input, Unit::control, text);
}

}  // namespace zorvik
