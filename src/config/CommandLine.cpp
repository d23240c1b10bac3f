/*
 * Keeps the program's arguments in a function-local static vector that SetCommandLine refills and
 * CommandLineArgs reads, and finds switches by name, in any case, in an argument list.
 */
#include "config/CommandLine.h"

#include "common/TextConv.h"

namespace palvex {

namespace {

std::vector<std::string>& Args() {
    static std::vector<std::string> args;
    return args;
}

}  // namespace

void SetCommandLine(int argc, const char* const* argv) {
    std::vector<std::string>& args = Args();
    args.clear();
    // Starts at 1 to leave out the program path; null entries are skipped.
    for (int i = 1; i < argc; ++i)
        if (argv[i]) args.emplace_back(argv[i]);
}

const std::vector<std::string>& CommandLineArgs() {
    return Args();
}

namespace {

std::string_view WithoutSwitchMark(std::string_view arg) {
    if (!arg.empty() && (arg[0] == '-' || arg[0] == '/' || arg[0] == '\\')) arg.remove_prefix(1);
    return arg;
}

}  // namespace

std::string_view SwitchNameOf(std::string_view arg) {
    arg = WithoutSwitchMark(arg);
    return arg.substr(0, arg.find_first_of(":="));
}

TSwitch FindSwitch(std::span<const std::string> args, std::string_view name) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string_view key = SwitchNameOf(args[i]);
        if (!EqualsNoCase(key, name)) continue;
        TSwitch found;
        found.Index = static_cast<int>(i + 1);
        const std::string_view arg = WithoutSwitchMark(args[i]);
        // The separator is one character, so the value starts at key.size() + 1: "-camera:2" gives
        // "2", and a bare "-camera" leaves Value empty.
        if (key.size() < arg.size()) found.Value = arg.substr(key.size() + 1);
        return found;
    }
    return {};
}

TSwitch FindSwitch(std::string_view name) {
    return FindSwitch(CommandLineArgs(), name);
}

}  // namespace palvex
