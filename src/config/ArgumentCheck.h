#pragma once
// What the program says about command-line arguments it cannot use. Such an
// argument never stops the start: it is named on stderr and left out.

#include <span>
#include <string>
#include <vector>

namespace palvex {

// One line (without line end) per argument that is neither a known switch
// nor Key=Value with a known key, and per known key whose value is not used:
// empty, given a second time, not a number where one is needed, or a
// Listing value other than 0 and 1.
std::vector<std::string> ArgumentWarnings(std::span<const std::string> args);

}  // namespace palvex
