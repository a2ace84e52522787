/*
 * Saves and ignores the signal before lowering the limit, and undoes both in reverse order; only
 * the soft limit changes, so the old value can be restored without privileges.
 */
#include "file_size_limit.h"

FileSizeLimit::FileSizeLimit(std::uint64_t bytes) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  signalSaved_ = sigaction(SIGXFSZ, &ignore, &oldSignal_) == 0;
  if (!signalSaved_ || getrlimit(RLIMIT_FSIZE, &old_) != 0) return;
  rlimit lowered = old_;
  lowered.rlim_cur = static_cast<rlim_t>(bytes);
  ok_ = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
}

FileSizeLimit::~FileSizeLimit() {
  if (ok_) setrlimit(RLIMIT_FSIZE, &old_);
  if (signalSaved_) sigaction(SIGXFSZ, &oldSignal_, nullptr);
}
