/*
 * Swaps descriptor 2 for a memory file and back, flushing stdio at both switches so that buffered
 * text lands on the side where it was written.
 */
#include "stderr_capture.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

namespace vyra_test {

StderrCapture::StderrCapture() {
    std::fflush(stderr);
    capture_fd_ = ::memfd_create("captured-stderr", MFD_CLOEXEC);
    saved_fd_ = ::dup(STDERR_FILENO);
    if (capture_fd_ < 0 || saved_fd_ < 0 || ::dup2(capture_fd_, STDERR_FILENO) < 0) {
        throw std::runtime_error("cannot redirect standard error");
    }
}

StderrCapture::~StderrCapture() {
    if (saved_fd_ >= 0) (void)finish();
}

std::string StderrCapture::finish() {
    std::fflush(stderr);
    ::dup2(saved_fd_, STDERR_FILENO);
    ::close(saved_fd_);
    // Tells the destructor that finish() has already run.
    saved_fd_ = -1;

    std::string text;
    char buffer[4096];
    // Writing moved the file offset that both descriptors share, so reading starts with a rewind.
    ssize_t got;
    ::lseek(capture_fd_, 0, SEEK_SET);
    while ((got = ::read(capture_fd_, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(got));
    ::close(capture_fd_);
    capture_fd_ = -1;
    return text;
}

}  // namespace vyra_test
