// A run whose soil showed a stiffness that its step could not hold never
// reports success: after all twelve result files are written it ends with
// diagnostic 74, unless a non-finite result came first (73). Either names the
// other.
#pragma once

#include <string>

namespace zorvik {

struct Analysis;
class FileTable;

// What diagnostic 74 says after its message: the first element-step whose
// stiffness exceeded its element's limit and the largest excess, each with
// its time, its stiffness as a multiple of the element's gmax, its Courant
// number and the smallest M_SUB that would hold it. Empty when no step
// exceeded.
std::string stiffness_report(const Analysis& run);

// How a run that went through its time loop ends: its diagnostic number (0
// for none, 73 or 74, whichever the run showed first; 73 on a tie) and what
// the diagnostic says. May read "incident.dat" again, which must still be
// open.
struct Verdict {
  int number = 0;
  std::string text;
};
Verdict run_verdict(const Analysis& run, const FileTable& files);

}  // namespace zorvik
