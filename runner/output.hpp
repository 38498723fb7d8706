#pragma once

#include <initializer_list>
#include <mutex>
#include <span>
#include <string_view>

namespace vyra_runner {

// The one process-wide lock on standard error. Every write below takes it; whoever else draws
// on standard error (the progress display) takes it too, so output is never interleaved.
std::mutex& stderrLock();

// Writes the pieces one after another to standard error under one hold of the lock. A write
// that fails is ignored: interrupted writes are retried, partial writes are completed, and
// any other error (a closed pipe among them) drops the rest of the output.
void writeStderr(std::span<const std::string_view> pieces);
void writeStderr(std::initializer_list<std::string_view> pieces);
void writeStderr(std::string_view text);

// Writes all of `bytes` to `fd`, with the failure rules of writeStderr; takes no lock.
// Returns false when an error stopped it.
bool writeAll(int fd, std::string_view bytes);

}  // namespace vyra_runner
