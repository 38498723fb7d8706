// The smallest useful static program, built with vyra_check's flags: the baseline that
// vyra_check's start-up time, peak memory and size are set against.
#include <cstdio>

int main() {
    std::fputs("hello\n", stderr);
    return 0;
}
