// Build tool: writes the manual page palvex.1 from the texts of --help.

#include <cstdio>
#include <string>

#include "config/Usage.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: palvex_manual_page OUTPUT\n", stderr);
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    const std::string page = palvex::ManualPage();
    const bool written = std::fwrite(page.data(), 1, page.size(), out) == page.size();
    if (std::fclose(out) != 0 || !written) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
