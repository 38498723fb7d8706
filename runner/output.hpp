#pragma once

#include <initializer_list>
#include <mutex>
#include <span>
#include <string_view>

#include "runner/services/text_sink.hpp"

namespace vyra_runner {

class ProgressDisplay;

// The one process-wide lock on standard error. Every write below takes it; whoever else draws
// on standard error (the progress display) takes it too, so output is never interleaved.
std::mutex& stderrLock();

// Writes the pieces one after another to standard error under one hold of the lock, after
// erasing the progress display if one is shown. A write that fails is ignored: interrupted
// writes are retried, partial writes are completed, and any other error (a closed pipe among
// them) drops the rest of the output.
void writeStderr(std::span<const std::string_view> pieces);
void writeStderr(std::initializer_list<std::string_view> pieces);
void writeStderr(std::string_view text);

// The services' messages (log lines, traces) go through writeStderr by this sink.
TextSink stderrSink();

// The display that writers erase before they write; null when none runs. Taking the lock to
// swap it keeps a writer from erasing a display that is being torn down.
void setActiveProgressDisplay(ProgressDisplay* display);

// Erases the active display. The caller holds stderrLock().
void eraseActiveProgressDisplay();

}  // namespace vyra_runner
