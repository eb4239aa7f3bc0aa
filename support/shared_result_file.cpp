/*
 * Refuses a run whose result file is the same regular file as an earlier table entry. The device
 * and inode of every entry's descriptor are gathered first, then each result file is compared with
 * the entries before it, and the first match throws the open diagnostic naming both files.
 */
#include "shared_result_file.h"

#include <sys/stat.h>

#include <array>
#include <cstddef>
#include <string>

#include "fatal.h"
#include "file_table.h"

namespace zorvik {
namespace {

struct Identity {
  bool regular = false;
  dev_t device = 0;
  ino_t inode = 0;
};

// A failed fstat or a non-regular file leaves regular false, so such entries never match.
Identity identity_of(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return {};
  return {true, st.st_dev, st.st_ino};
}

std::string named(const FileEntry& entry) {
  return std::string(entry.name) + " (unit " + std::to_string(unit_number(entry.unit)) + ")";
}

}  // namespace

void refuse_shared_result_files(const FileTable& files) {
  std::array<Identity, kFileTable.size()> identities{};
  for (std::size_t k = 0; k < kFileTable.size(); ++k) identities[k] = identity_of(files.fd(kFileTable[k].unit));
  for (std::size_t k = 0; k < kFileTable.size(); ++k) {
    if (!is_result_file(kFileTable[k].unit) || !identities[k].regular) continue;
    // Comparing only with earlier entries reports each pair once, at the later file.
    for (std::size_t earlier = 0; earlier < k; ++earlier) {
      const Identity& other = identities[earlier];
      if (other.regular && other.device == identities[k].device && other.inode == identities[k].inode) {
        const Unit unit = kFileTable[k].unit;
        FatalError error = file_error(diag::open_failure, unit_number(unit), files.path(unit));
        error.locate(named(kFileTable[k]) + " is the same file as " + named(kFileTable[earlier]));
        throw error;
      }
    }
  }
}

}  // namespace zorvik
