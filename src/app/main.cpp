// Program entry: the window where a display is reachable, else (or with
// -headless) the same start-up without a window.

#include <cstdio>
#include <cstdlib>

#include <string>

#include "app/FrontEndTexts.h"
#include "app/Headless.h"
#include "app/WindowModule.h"
#include "config/ArgumentCheck.h"
#include "config/CommandLine.h"
#include "config/Settings.h"
#include "config/UnreadableIni.h"
#include "config/Usage.h"
#include "server/DescriptorLimit.h"

namespace {

bool EnvironmentSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

// A platform plugin set by hand (offscreen, for one) counts as a display.
bool DisplayReachable() {
    return EnvironmentSet("DISPLAY") || EnvironmentSet("WAYLAND_DISPLAY") ||
           EnvironmentSet("QT_QPA_PLATFORM");
}

// True when the window is to be shown; says on stderr why not when the user
// did not ask for headless.
bool WantWindow() {
    if (palvex::FindSwitch(palvex::kHeadlessSwitch).Index != 0) return false;
    if (!DisplayReachable()) {
        std::fputs("palvex: no display, running headless\n", stderr);
        return false;
    }
#if PALVEX_GUI
    return true;
#else
    std::fputs("palvex: no window in this build, running headless\n", stderr);
    return false;
#endif
}

// The help or the version, when asked for: printed before anything starts.
bool AnsweredWithoutStart() {
    const auto& args = palvex::CommandLineArgs();
    if (palvex::AsksForHelp(args))
        std::fputs(palvex::UsageText().c_str(), stdout);
    else if (palvex::AsksForVersion(args))
        std::fputs(palvex::VersionText().c_str(), stdout);
    else
        return false;
    return true;
}

void WarnAboutArguments() {
    for (const std::string& line : palvex::ArgumentWarnings(palvex::CommandLineArgs()))
        std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    palvex::SetCommandLine(argc, argv);
    if (AnsweredWithoutStart()) return 0;
    palvex::BlockStopSignals();
    palvex::RaiseDescriptorLimit();
    WarnAboutArguments();
    if (WantWindow()) {
        int exitCode = 0;
        std::string why;
        if (palvex::RunWindowModule(argc, argv, exitCode, why)) return exitCode;
        std::fprintf(stderr, "palvex: no window (%s), running headless\n", why.c_str());
    }
    if (!palvex::InitSettings()) {
        std::fputs("\a", stderr);
        std::fwrite(palvex::kInvalidPortLine.data(), 1, palvex::kInvalidPortLine.size(), stderr);
        return 0;
    }
    if (!palvex::GlobalSettings().IniError.empty()) {
        std::fputs(palvex::UnreadableIniLine(palvex::GlobalSettings()).c_str(), stderr);
        return 1;
    }
    return palvex::RunHeadless();
}
