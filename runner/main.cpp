/*
 * Hands the fixed check table to the runner and returns its exit status.
 */
#include "runner/entry.hpp"
#include "runner/registry.hpp"

int main(int argc, char** argv) {
    return vyra_runner::runMain(argc, argv, vyra_runner::checkRegistry());
}
