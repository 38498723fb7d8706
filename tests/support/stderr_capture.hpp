#pragma once

#include <string>

namespace vyra_test {

// Sends this process's standard error (fd 2) into a memory file until finish(), which puts the
// old fd 2 back and returns what was written. The destructor restores fd 2 if finish() was
// not called.
class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    std::string finish();

private:
    int saved_fd_ = -1;
    int capture_fd_ = -1;
};

}  // namespace vyra_test
