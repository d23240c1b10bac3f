/*
 * Runs a shell command through popen and collects its stdout in 4096-byte reads; a failed popen
 * returns "popen failed", and a nonzero pclose status appends "EXIT FAILED".
 */
#include "support/RunCommand.h"

#include <cstdio>

namespace palvex::test {

std::string RunCommand(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return "popen failed";
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    if (pclose(pipe) != 0) out += "\nEXIT FAILED";
    return out;
}

}  // namespace palvex::test
