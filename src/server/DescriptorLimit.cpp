/*
 * Reads the soft limit of open descriptors, lifting it to the hard limit first on request; both
 * functions return 0 when getrlimit fails.
 */
#include "server/DescriptorLimit.h"

#include <sys/resource.h>

namespace palvex {

uint64_t RaiseDescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        // If setrlimit fails, the soft limit as first read is returned.
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    return static_cast<uint64_t>(limit.rlim_cur);
}

uint64_t DescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    return static_cast<uint64_t>(limit.rlim_cur);
}

}  // namespace palvex
