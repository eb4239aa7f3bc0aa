// A result file that is another file of the run (a link to an input, a hard
// link, two result names leading to one file) would overwrite that file: the
// record, another result, or "check.dat" and "bug.dat", which keep their
// content. Such a run is refused once all 21 files are open, before anything
// is read or written.
#pragma once

namespace zorvik {

class FileTable;

// Diagnostic 30 on the first result file, in table order, that is the same
// regular file (device and inode) as a file before it in the table; the call
// chain names both. Devices such as /dev/null are not one stored file and
// may stand for several results.
void refuse_shared_result_files(const FileTable& files);

}  // namespace zorvik
