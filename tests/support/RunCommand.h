#pragma once
// Runs a shell command for a test (curl, unzip, python3) and returns what it
// wrote to stdout, with "EXIT FAILED" appended when it failed.

#include <string>

namespace palvex::test {

std::string RunCommand(const std::string& command);

}  // namespace palvex::test
