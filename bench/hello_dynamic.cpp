// The baseline for the size of a check executable: a dynamically linked program that writes.
#include <cstdio>

int main() {
    std::puts("hello");
    return 0;
}
