// The explicit scheme is stable only while DT^2 times the largest eigenvalue
// of the column (its stiffness over its node masses) stays at 4 or below. A
// longer step does not overflow (the stress is bounded by the strength) but
// gives plausible-looking nonsense, so it is refused before the loop:
// diagnostic 72 on "control.dat".
//
// The scheme gives node i the mass RHO(i) (DZ(i-1) + DZ(i)) / 2: the density
// of the element below the node, for the whole node. Split that mass between
// the two elements that meet there, half of each element's thickness at the
// node's density. Element e then carries RHO(e) DZ(e) / 2 at its top node and
// RHO_below DZ(e) / 2 at its bottom node, and with the stiffness G / DZ(e) its
// own largest eigenvalue is 2 G (1 / RHO(e) + 1 / RHO_below) / DZ(e)^2. The
// assembled column's largest eigenvalue is at most the largest of the
// elements' own, so the column is stable when every element's Courant number
//   C(e) = DT / DZ(e) x sqrt(G (1 / RHO(e) + 1 / RHO_below) / 2)
// is 1 or less. In a uniform column this is DT x sqrt(G / RHO) / DZ; where a
// heavy, stiff layer lies on a light one, the node between them is far
// lighter than the heavy layer's density makes it seem.
//
// G is the stiffness the soil can show: the steepest slope of the element's
// backbone and of its branch curves, as read. That is gmax wherever the
// curves are steepest at zero strain; where the strength curve takes over,
// the blend can be steeper. A soil that stiffens during the run (a branch set
// rescaled at each departure from the backbone) is watched in the loop.
#pragma once

#include <cstdint>
#include <string>

#include "arrays.h"
#include "column.h"
#include "global_para.h"
#include "incident_motion.h"
#include "input_files.h"

namespace zorvik {

class FileTable;

// Refuses the run when an element's Courant number C(e), with G the steepest
// slope of its two parameter sets as read, exceeds 1, naming the smallest
// M_SUB that brings every element to 1 or below.
void check_stable_step(const Column& column, const global_para& gp, const Profile& profile,
                       const RunSettings& s, const TimeBase& time_base, const FileTable& files);

// G_LIM(e): the stiffness at which element e's Courant number is 1 for the
// step DT, fixed for the run.
Array1<double> stiffness_limits(const Column& column, const Profile& profile, const RunSettings& s, double DT);
inline constexpr std::size_t stiffness_limits_bytes_per_element = sizeof(double);

// Element e's Courant number for the stiffness G and the step DT.
double courant_number(double DT, double G, const Column& column, const Profile& profile, const RunSettings& s,
                      std::int32_t e);

// The smallest M_SUB that brings element e's Courant number for the
// stiffness G to 1 or below, or 0 when none does within a 32-bit step count.
std::int64_t smallest_M_SUB_holding(double G, const Column& column, const Profile& profile, const RunSettings& s,
                                    const TimeBase& time_base, std::int32_t e);

// A Courant number to three significant digits, or as many more as it takes
// to show the number above 1.
std::string courant_text(double C);

}  // namespace zorvik
