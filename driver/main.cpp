// Process entry: runs the analysis once; a failure ends the run with one
// diagnostic line and the call chain on standard error, the files opened so
// far closed, and the diagnostic's number as exit status.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <new>

#include "fatal.h"
#include "file_table.h"
#include "standard_streams.h"
#include "tamsel.h"

namespace {

int report(const zorvik::FatalError& error) {
  std::fflush(stdout);
  zorvik::write_diagnostic(STDERR_FILENO, error.number(), error.text(), error.call_chain());
  return error.number();
}

// Needs no memory: a run that cannot allocate still says so.
int report(const zorvik::MemoryFailure& failure) {
  std::fflush(stdout);
  failure.write_report(STDERR_FILENO);
  return failure.number();
}

}  // namespace

int main() {
  zorvik::FileTable files;
  try {
    zorvik::secure_standard_streams();
    zorvik::Tamsel(files);
    return 0;
  } catch (const zorvik::FatalError& error) {
    return report(error);
  } catch (const zorvik::MemoryFailure& failure) {
    return report(failure);
  } catch (const std::bad_alloc& failure) {
    // A buffer of the reader or the writer, or a text, that could not be had.
    return report(zorvik::MemoryFailure(failure));
  } catch (const std::exception& failure) {
    return report(zorvik::FatalError(zorvik::diag::internal_error,
                                     zorvik::message(zorvik::diag::internal_error, failure.what())));
  }
}
