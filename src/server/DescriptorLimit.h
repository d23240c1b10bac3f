#pragma once
// The number of descriptors the process may hold open. The usual soft limit
// of 1024 is far below what a server meets; the hard limit is what the system
// grants this process, and raising the soft one to it needs no privilege.

#include <cstdint>

namespace palvex {

// Raises the soft limit of open descriptors to the hard limit (on start, once
// for the process); returns the soft limit in force afterwards.
uint64_t RaiseDescriptorLimit();
// The soft limit in force now.
uint64_t DescriptorLimit();

}  // namespace palvex
