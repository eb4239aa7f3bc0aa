/*
 * Holds the live stages in a file-scope StageList that StageScope pushes and pops. A FatalError
 * copies them as text when made, while a MemoryFailure copies the raw list so that its report
 * needs no allocation. Messages come from a table keyed by diagnostic number, with unit, path and
 * detail appended. write_diagnostic gathers a report's pieces into iovecs, and writev is called
 * again until all of them are written.
 */
#include "fatal.h"

#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <utility>

namespace zorvik {
namespace {

constexpr std::string_view kLinePrefix = "zorvik: severe (";

// Shared by every StageScope; stages past kMaxStages still count in depth but keep no name, so
// pushes and pops stay paired.
StageList g_stages;

// Hands the call-chain listing of `stages` to put(piece) piece by piece:
// innermost first, one stage per line, main last.
template <class Put>
void put_call_chain(const StageList& stages, Put put) {
  // Counts down from depth - 1 so the innermost stage comes first, skipping indices never stored:
  // with depth 34, k runs 33 and 32 (skipped), then 31 down to 0.
  for (int k = stages.depth; k-- > 0;) {
    if (k >= kMaxStages) continue;
    put("  ");
    put(stages.names[static_cast<std::size_t>(k)]);
    put("\n");
  }
  put("  main\n");
}

std::string current_call_chain() {
  std::string chain;
  put_call_chain(g_stages, [&chain](std::string_view piece) { chain += piece; });
  return chain;
}

// Writes all of `parts` on fd in as few writes as the system takes.
template <std::size_t N>
void write_all(int fd, std::array<iovec, N>& parts) noexcept {
  std::size_t first = 0;
  while (first < N) {
    const ssize_t written = ::writev(fd, parts.data() + first, static_cast<int>(N - first));
    // A signal that came before any byte was written repeats the same call.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // nowhere left to say it
    auto left = static_cast<std::size_t>(written);
    // Drops the pieces the write covered in full and moves the first unfinished one past its
    // written bytes: lengths 16, 3 and 5 with 20 written drop two, leave 1, so the third resumes
    // at its second byte with 4 left.
    for (; first < N && left >= parts[first].iov_len; ++first) left -= parts[first].iov_len;
    if (first < N) {
      parts[first].iov_base = static_cast<char*>(parts[first].iov_base) + left;
      parts[first].iov_len -= left;
    }
  }
}

const char* message_text(int number) {
  switch (number) {
    case diag::permission_denied: return "permission to access file denied";
    case diag::file_not_found: return "file not found";
    case diag::open_failure: return "open failure";
    case diag::end_of_file: return "end-of-file during read";
    case diag::syntax_error: return "list-directed I/O syntax error";
    case diag::conversion_error: return "input conversion error";
    case diag::read_error: return "error during read";
    case diag::write_readonly: return "write to READONLY file";
    case diag::write_error: return "error during write";
    case diag::missing_value: return "missing value";
    case diag::invalid_input: return "invalid input value";
    case diag::no_memory: return "insufficient virtual memory";
    case diag::array_size_overflow: return "Cannot allocate array - overflow on array size calculation.";
    case diag::non_finite_result: return "non-finite result";
    case diag::step_too_stiff: return "time step too long for the stiffness of the soil";
    case diag::internal_error: return "internal error";
    default: return "input/output error";
  }
}

// An empty detail adds nothing, so no trailing ": " appears.
std::string with_detail(std::string text, std::string_view detail) {
  if (!detail.empty()) {
    text += ": ";
    text += detail;
  }
  return text;
}

}  // namespace

FatalError::FatalError(int number, std::string text)
    : number_(number), text_(std::move(text)), call_chain_(current_call_chain()) {}

void FatalError::locate(std::string_view where) {
  // Prepends, so the place shows as the innermost line above the stages captured at construction.
  call_chain_.insert(0, "  " + std::string(where) + "\n");
}

std::string message(int number, std::string_view detail) { return with_detail(message_text(number), detail); }

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): as every diagnostic reads
FatalError file_error(int number, int unit, std::string_view path, std::string_view detail) {
  std::string text = message_text(number);
  text += ", unit ";
  text += std::to_string(unit);
  text += ", file ";
  text += path;
  return {number, with_detail(std::move(text), detail)};
}

void fail(int number, std::string_view detail) { throw FatalError(number, message(number, detail)); }

// bad_array_new_length, a kind of bad_alloc thrown for an array size that cannot be represented,
// maps to 179 and any other bad_alloc to 41; the stage list is copied as a struct, needing no
// allocation.
MemoryFailure::MemoryFailure(const std::bad_alloc& failure) noexcept
    : number_(dynamic_cast<const std::bad_array_new_length*>(&failure) != nullptr ? diag::array_size_overflow
                                                                                   : diag::no_memory),
      stages_(g_stages) {}

const char* MemoryFailure::what() const noexcept { return message_text(number_); }

void MemoryFailure::write_report(int fd) const noexcept {
  std::array<char, 4096> chain{};  // stage names are short; clipped at its end
  std::size_t size = 0;
  put_call_chain(stages_, [&](std::string_view piece) {
    // Copies only the room left, so once the buffer is full later pieces add nothing.
    const std::size_t n = std::min(piece.size(), chain.size() - size);
    std::copy_n(piece.data(), n, chain.data() + size);
    size += n;
  });
  write_diagnostic(fd, number_, what(), {chain.data(), size});
}

std::string diagnostic_line(const FatalError& error) {
  return std::string(kLinePrefix) + std::to_string(error.number()) + "): " + error.text();
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the descriptor, then the diagnostic as it reads
void write_diagnostic(int fd, int number, std::string_view text, std::string_view call_chain) noexcept {
  std::array<char, 16> digits{};
  // Sixteen bytes hold any int's digits and sign, so to_chars has room here.
  const char* const digits_end = std::to_chars(digits.data(), digits.data() + digits.size(), number).ptr;
  const std::array<std::string_view, 6> pieces = {
      kLinePrefix, {digits.data(), digits_end}, "): ", text, "\nCall chain, innermost first:\n", call_chain};
  std::array<iovec, pieces.size()> parts{};
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    parts[k] = {const_cast<char*>(pieces[k].data()), pieces[k].size()};  // writev only reads
  }
  write_all(fd, parts);
}

StageScope::StageScope(const char* name) noexcept {
  // Stores a name only while room remains but always counts, so the destructor's decrement
  // matches.
  if (g_stages.depth < kMaxStages) g_stages.names[static_cast<std::size_t>(g_stages.depth)] = name;
  ++g_stages.depth;
}

StageScope::~StageScope() { --g_stages.depth; }

}  // namespace zorvik
