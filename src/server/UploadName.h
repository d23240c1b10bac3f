#pragma once
// The name an uploaded file is stored under: the client's name reduced to
// one safe name in the target folder, numbered when it is taken.

#include <string>
#include <string_view>

#include "common/SystemTime.h"

namespace palvex {

// Listings show names up to this many characters; the file system takes
// 255 bytes, a numbered name's suffix included.
constexpr size_t kMaxUploadNameChars = 250;
constexpr size_t kMaxUploadNameBytes = 240;
// An extension longer than this is cut with the rest of a long name.
constexpr size_t kMaxKeptExtensionChars = 16;

// The client's name reduced to a single safe name (UTF-8): no folders, no
// control or reserved characters, no leading dot or blank, no trailing dot
// or blank, never a name the server refuses to serve; empty when nothing
// usable remains.
std::string SafeUploadName(std::string_view clientName);
// The name for an upload whose name reduced to nothing.
std::string GeneratedUploadName(const TSystemTime& t);
// The n-th choice for a safe name: n = 1 the name itself, else
// "photo (n).jpg"; within the length limits.
std::string NumberedName(std::string_view safeName, unsigned n);

}  // namespace palvex
