// A failed allocation reported when no memory at all is left: every
// operator new of this test program can be made to fail, as it would after
// the allocation that ended the run.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#include <string>

#include "arrays.h"
#include "fatal.h"

namespace {
bool g_no_memory_left = false;
}  // namespace

void* operator new(std::size_t size) {
  void* p = g_no_memory_left ? nullptr : std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t /*size*/) noexcept { std::free(p); }

namespace zorvik {
namespace {

// Pins the handler of a failed allocation building its message and call
// chain on the heap: a second failure there aborted the run without a word.
TEST(MemoryFailure, ReportedWithoutAnyMemoryLeft) {
  constexpr std::int64_t kHuge = std::numeric_limits<std::int64_t>::max();
  const struct {
    void (*allocate)();
    const char* line;
  } cases[] = {
      {[] { throw std::bad_alloc(); }, "zorvik: severe (41): insufficient virtual memory"},
      {[] { (void)zeroed_cells<double>(kHuge, kHuge); },
       "zorvik: severe (179): Cannot allocate array - overflow on array size calculation."},
  };
  for (const auto& c : cases) {
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    bool reported = false;
    {
      const StageScope stage("allocate the arrays");
      g_no_memory_left = true;
      try {
        with_memory_diagnostics(c.allocate);
      } catch (const MemoryFailure& failure) {
        failure.write_report(pipe_ends[1]);
        reported = true;
      } catch (...) {
      }
      g_no_memory_left = false;
    }
    ::close(pipe_ends[1]);
    std::string report(4096, '\0');
    report.resize(static_cast<std::size_t>(std::max<ssize_t>(::read(pipe_ends[0], report.data(), report.size()), 0)));
    ::close(pipe_ends[0]);
    EXPECT_TRUE(reported) << c.line;
    EXPECT_EQ(report, std::string(c.line) + "\nCall chain, innermost first:\n  allocate the arrays\n  main\n");
  }
}

}  // namespace
}  // namespace zorvik
