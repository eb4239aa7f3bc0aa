/*
 * Runs a whole analysis in order: it opens the files and refuses shared result files, sets up and
 * integrates the run with a progress bar, and writes every result file. It judges the run while
 * incident.dat is still open, and fails with the verdict's diagnostic only after all files are
 * closed.
 */
#include "tamsel.h"

#include <string>

#include "analysis.h"
#include "fatal.h"
#include "file_table.h"
#include "fp_mode.h"
#include "progress_bar.h"
#include "result_files.h"
#include "shared_result_file.h"
#include "stiffness_report.h"

namespace zorvik {

void Tamsel(FileTable& files) {
  const StageScope tamsel("Tamsel");
  set_flush_to_zero_mode();
  {
    const StageScope stage("open the 21 files");
    files.open_all();
    refuse_shared_result_files(files);
  }
  Analysis run;
  set_up(files, run);

  ProgressBar progress;
  progress.header(run.time_base.NTT);
  integrate(run, progress);
  progress.closing_lines();
  {
    const StageScope stage("write the result files");
    write_result_files(files, run.incident, run.column, run.records);
  }
  // Made while "incident.dat" is open: the message may name one of its lines.
  const Verdict verdict = run_verdict(run, files);
  files.close_all();
  if (verdict.number != 0) fail(verdict.number, verdict.text);
}

}  // namespace zorvik
