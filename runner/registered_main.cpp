// `main` of a check executable made of VYRA_CHECK checks (vyra::runner_main): the runner over
// the registered checks, with leaks through the global operator new reported per check.
#include "runner/check_registration.hpp"
#include "runner/entry.hpp"
#include "runner/global_new_delete.hpp"

int main(int argc, char** argv) {
    vyra_runner::useGlobalNewDelete();
    return vyra_runner::runMain(argc, argv, vyra_runner::registeredChecks());
}
