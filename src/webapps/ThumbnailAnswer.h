#pragma once
// The thumbnail answer static file serving tries before it sends an image
// file that was asked for with a "tn" parameter.

#include <cstdint>
#include <string>
#include <string_view>

#include "capture/Thumbnail.h"
#include "server/ServerThread.h"

namespace palvex {

// Answers the connection with a JPEG thumbnail of the image at fullName (or
// the blank GIF when it cannot be decoded) and returns true; false when the
// file itself is to be sent. Fits the ThumbnailResponder hook. Decoding
// takes one of the per-core slots; a connection stopped while it waits for
// a slot (or for the same thumbnail being made by another connection) is
// marked aborted and gets no answer. Finished thumbnails come from the cache.
bool ThumbnailAnswer(THttpServerThread& conn, const std::u16string& fullName,
                     const std::u16string& tnText, uint64_t fileSize);

// What makes a thumbnail that is not in the cache: MakeThumbnail, or
// something around it that observes or paces the decoding.
using TThumbnailMaker = TThumbnailOutcome (*)(const std::u16string& path,
                                              std::u16string_view tnText, long long fileSize,
                                              std::string& jpeg);
extern TThumbnailMaker ThumbnailMaker;

// Connections waiting for a thumbnail another connection is making.
int ThumbnailWaiters();

}  // namespace palvex
