#pragma once

namespace vyra_runner {

// Does nothing; a call of it links global_new_delete.cpp, and with it the program's replaced
// operator new and delete, into the executable (see there).
void useGlobalNewDelete();

}  // namespace vyra_runner
