/*
 * Turns the stiffness watch kept during the loop into the text of diagnostic 74, and decides,
 * together with the non-finite report, how a finished run ends. stiffness_report describes the
 * watch's first and largest excess through excess_text, which reuses courant_number and
 * smallest_M_SUB_holding from the step check. run_verdict compares the step of the first excess
 * with the step that the non-finite report gives, puts the earlier one's diagnostic first and
 * names the other after it.
 */
#include "stiffness_report.h"

#include "analysis.h"
#include "diagnostic_text.h"
#include "fatal.h"
#include "non_finite_report.h"
#include "stable_step.h"

namespace zorvik {
namespace {

// "element 6 of layer 1 at time 2.5: 1.52 × gmax, Courant number 1.07 > 1
// (M_SUB >= 7 would hold it)"
std::string excess_text(const Analysis& run, const StiffnessExcess& x) {
  const Column& c = run.column;
  // The search uses this one element's stiffness alone, so it can give less than the whole column
  // would need.
  const std::int64_t M_SUB =
      smallest_M_SUB_holding(x.stiffness, c, run.profile, run.settings, run.time_base, x.element);
  const double C = courant_number(run.time_base.DT, x.stiffness, c, run.profile, run.settings, x.element);
  return "element " + std::to_string(x.element) + " of layer " + std::to_string(layer_of(c, x.element)) +
         " at time " + digits_text(time_of_step(run, x.step), 6) + ": " +
         significant_text(x.stiffness / run.gp.gmax(1, x.element), 3) + " × gmax, Courant number " + courant_text(C) +
         " > 1 (" +
         (M_SUB != 0 ? "M_SUB >= " + std::to_string(M_SUB) + " would hold it"
                     : std::string("no M_SUB within a 32-bit step count would hold it")) +
         ")";
}

}  // namespace

std::string stiffness_report(const Analysis& run) {
  const StiffnessWatch& w = run.records.stiffness_watch;
  if (w.first.step == 0) return {};
  return "the stiffness of a step (its stress change over its strain change) passed what M_SUB = " +
         std::to_string(run.settings.M_SUB) + " holds, first in " + excess_text(run, w.first) + "; at most in " +
         excess_text(run, w.largest);
}

Verdict run_verdict(const Analysis& run, const FileTable& files) {
  const NonFiniteReport non_finite = non_finite_report(run, files);
  const std::string stiff = stiffness_report(run);
  if (stiff.empty()) {
    return non_finite.text.empty() ? Verdict{} : Verdict{diag::non_finite_result, non_finite.text};
  }
  if (non_finite.text.empty()) return {diag::step_too_stiff, stiff};
  // Strictly less: when both first show in the same step, diagnostic 73 wins.
  if (run.records.stiffness_watch.first.step < non_finite.step) {
    return {diag::step_too_stiff, stiff + "; later a result became non-finite: " + non_finite.text};
  }
  return {diag::non_finite_result,
          non_finite.text + "; the time step was also too long for the stiffness of the soil: " + stiff};
}

}  // namespace zorvik
