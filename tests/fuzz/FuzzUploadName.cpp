// Reduces arbitrary client file names; traps when a result could leave the
// folder, hide itself, be refused by the server or the file system, is not
// UTF-8, or changes when reduced again; the same for its numbered forms.

#include <cstdint>
#include <string>

#include "common/TextConv.h"
#include "server/StaticFiles.h"
#include "server/UploadName.h"

namespace {

using namespace palvex;

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

void CheckSafe(const std::string& name) {
    if (name.empty()) return;
    Check(IsValidUtf8(name));
    Check(name.size() <= kMaxUploadNameBytes);
    const std::u16string wide = Utf8ToWide(name);
    Check(wide.size() <= kMaxUploadNameChars);
    Check(name.front() != '.' && name.front() != ' ');
    Check(name.back() != '.' && name.back() != ' ');
    Check(!IsForbiddenName(wide));
    for (char16_t c : wide)
        Check(c >= 32 && c != 127 && c != u'/' && c != u'\\' && c != u'*' && c != u':');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string in(reinterpret_cast<const char*>(data), size);
    const std::string safe = SafeUploadName(in);
    CheckSafe(safe);
    Check(SafeUploadName(safe) == safe);
    if (!safe.empty()) {
        for (unsigned n : {2u, 10u, 9999u}) {
            const std::string numbered = NumberedName(safe, n);
            CheckSafe(numbered);
            Check(numbered != safe);
        }
    }
    return 0;
}
