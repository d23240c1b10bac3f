/*
 * Finds and runs the window module at run time. ExecutableFolder locates the running binary,
 * WindowModuleCandidates turns that folder into an ordered list of paths, LoadWindowEntry opens
 * the first path that exists and resolves its entry, and RunWindowModule calls that entry with the
 * program's arguments. A failure comes back as false with a reason, so the caller can carry on
 * without a window.
 */
#include "app/WindowModule.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

#ifndef PALVEX_MODULE_FOLDER
#define PALVEX_MODULE_FOLDER "lib/palvex"
#endif

namespace palvex {

namespace {

constexpr std::string_view kOwnModuleFolder = "lib/palvex";

// The folder of the running executable (not of ActAsOriginExe: the module
// belongs to the binary that runs).
std::string ExecutableFolder() {
    char path[PATH_MAX];
    // readlink does not add a terminating NUL, so one byte is kept spare and the string is built
    // from n; a failed or empty result falls back to the current folder.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    const std::string exe(path, static_cast<size_t>(n));
    const size_t slash = exe.rfind('/');
    // An executable at the root, such as /palvex, gives slash 0 and therefore "/" rather than an
    // empty folder.
    return slash == std::string::npos || slash == 0 ? "/" : exe.substr(0, slash);
}

}  // namespace

std::string_view InstalledModuleFolder() {
    return PALVEX_MODULE_FOLDER;
}

std::vector<std::string> WindowModuleCandidates(const std::string& executableFolder) {
    const std::string parent = executableFolder + "/../";
    std::vector<std::string> candidates{
        executableFolder + "/" + kWindowModuleName,
        parent + std::string(kOwnModuleFolder) + "/" + kWindowModuleName};
    // When the build keeps the default folder, a third candidate would repeat the second, so it is
    // skipped.
    if (InstalledModuleFolder() != kOwnModuleFolder)
        candidates.push_back(parent + std::string(InstalledModuleFolder()) + "/" +
                             kWindowModuleName);
    return candidates;
}

TWindowEntry LoadWindowEntry(const std::vector<std::string>& candidates, std::string& why) {
    why = "no " + std::string(kWindowModuleName);
    for (const std::string& path : candidates) {
        // Only a missing file moves on to the next path; the first file that exists decides the
        // outcome, even if it then fails to load.
        if (access(path.c_str(), F_OK) != 0) continue;
        // Every symbol now: a module that does not fit this executable is
        // refused here, not halfway through the window.
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            const char* error = dlerror();
            why = error ? error : path;
            return nullptr;
        }
        if (void* entry = dlsym(module, kWindowEntryName))
            return reinterpret_cast<TWindowEntry>(entry);
        why = path + ": no " + kWindowEntryName;
        dlclose(module);
        return nullptr;
    }
    // Reached only when no candidate exists, so why keeps the "no <module>" text set at the start.
    return nullptr;
}

bool RunWindowModule(int& argc, char** argv, int& exitCode, std::string& why) {
    const TWindowEntry entry = LoadWindowEntry(WindowModuleCandidates(ExecutableFolder()), why);
    if (!entry) return false;
    exitCode = entry(&argc, argv);
    return true;
}

}  // namespace palvex
