// Program entry: parses the command line and starts the window or a headless mode.
#include <cstdio>

int main(int, char**) {
    std::puts("kvnetw8 " KV_VERSION);
    return 0;
}
