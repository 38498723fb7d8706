#pragma once

namespace vyra_runner {

// Whether a live display may be drawn on `fd`: it is a terminal, and TERM names one that can
// move the cursor (set, not empty and not "dumb"). The one rule for the runner and the driver:
// where it holds, passing checks leave no line and a display shows the run; elsewhere every
// check writes its line and nothing is drawn.
bool drawsOnTerminal(int fd);

}  // namespace vyra_runner
