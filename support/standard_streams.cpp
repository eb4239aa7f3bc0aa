#include "standard_streams.h"

#include <fcntl.h>

#include <cerrno>
#include <csignal>

#include "fatal.h"

namespace zorvik {

void secure_standard_streams() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  // An open takes the lowest free descriptor: taken in order, each closed
  // one of 0, 1, 2 gets /dev/null.
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    if (::open("/dev/null", O_RDWR | O_NOCTTY) != fd) {
      throw FatalError(diag::open_failure, message(diag::open_failure) + ", file /dev/null");
    }
  }
}

}  // namespace zorvik
