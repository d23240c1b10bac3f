// The texts of a request line: status column, client and path.

#include "server/LogText.h"

#include <gtest/gtest.h>

#include "common/Codecs.h"
#include "server/RequestParser.h"

namespace palvex {
namespace {

struct Conn {
    THttpServer server;
    THttpServerThread conn{server, -1, ParseIPv4("192.168.1.7")};
};

// Traced from the table: "0 %" in blue appears only for rsOk or rsPartial with progress. HEAD and
// POST show a method word. An ended 200 or 304 GET gets empty black text.
TEST(LogText, StatusColumnByStatusAndMethod) {
    struct Case {
        uint8_t status, method;
        bool progress;
        const char* text;
        TStatusColour colour;
    } cases[] = {
        {rsBadRequest, kMethodGet, false, "bad", TStatusColour::DarkRed},
        {rsAuthRequired, kMethodGet, false, "Auth", TStatusColour::Grey},
        {rsForbidden, kMethodGet, false, "fbdd", TStatusColour::DarkRed},
        {rsNotFound, kMethodHead, false, "not", TStatusColour::DarkRed},
        {rsOverload, kMethodGet, true, "over", TStatusColour::Grey},
        {rsOk, kMethodGet, true, "0 %", TStatusColour::Blue},
        {rsPartial, kMethodPost, true, "0 %", TStatusColour::Blue},
        {rsOk, kMethodHead, false, "head", TStatusColour::Grey},
        {rsNotModified, kMethodPost, true, "post", TStatusColour::Grey},
        {rsNotModified, kMethodGet, false, "", TStatusColour::Black},
        {rsOk, kMethodGet, false, "", TStatusColour::Black},
    };
    for (const auto& c : cases) {
        // A fresh record per case, so no status or method carries over.
        Conn t;
        t.conn.Status = c.status;
        t.conn.Method = c.method;
        const TLogStatus s = LogStatusOf(t.conn, c.progress);
        EXPECT_EQ(s.Text, c.text) << int(c.status) << " " << int(c.method);
        EXPECT_EQ(s.Colour, c.colour) << int(c.status) << " " << int(c.method);
    }
}

TEST(LogText, ClientIsTheUserOrTheAddress) {
    Conn t;
    EXPECT_EQ(LogClientText(t.conn), "192.168.1.7");
    t.conn.UserName = "anna";
    EXPECT_EQ(LogClientText(t.conn), "anna");
    t.conn.UserName = "abcdefghijklmno";  // 15 characters: the last one becomes a dot
    EXPECT_EQ(LogClientText(t.conn), "abcdefghijklmn.");
    t.conn.UserName = "abcdefghijklmnopqrstuvwxyz";
    EXPECT_EQ(LogClientText(t.conn), "abcdefghijklmn.");
    // Umlauts take two bytes each: the cut never splits one.
    t.conn.UserName = "\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC";
    EXPECT_EQ(LogClientText(t.conn), "\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC.");
    t.conn.UserName = "abcdefghijklm\xE2\x82\xAC";  // 16 bytes, the euro sign from byte 14
    // The euro sign would need bytes 14 to 16, so it is dropped whole and the dot follows the 13
    // letters.
    EXPECT_EQ(LogClientText(t.conn), "abcdefghijklm.");
}

// Path is shown as UTF-8. When Path is empty, RequestURI is used instead with each control byte
// replaced by a dot.
TEST(LogText, PathFallsBackToTheRawTargetWithoutControlCharacters) {
    Conn t;
    t.conn.Path = u"Fotos\\Müll.jpg";
    EXPECT_EQ(LogPathText(t.conn), "Fotos\\M\xC3\xBCll.jpg");
    t.conn.Path.clear();
    t.conn.RequestURI =
        "/a\x01\x1F"
        "b";
    EXPECT_EQ(LogPathText(t.conn), "/a..b");
    t.conn.Path = std::u16string(300, u'x');
    EXPECT_EQ(LogPathText(t.conn).size(), kLogPathChars);
    // 222 ASCII characters and a two-byte one: the path ends before it.
    t.conn.Path = std::u16string(222, u'x') + u"\u00fc\u00fc";
    EXPECT_EQ(LogPathText(t.conn), std::string(222, 'x'));
    // From these cases the cut is 223 bytes: 221 + 2 = 223 fits, while 222 + 2 and 221 + 3 (both
    // 224) do not.
    t.conn.Path = std::u16string(221, u'x') + u"\u20ac";  // three bytes
    EXPECT_EQ(LogPathText(t.conn), std::string(221, 'x'));
    t.conn.Path = std::u16string(221, u'x') + u"\u00fc\u00fc";
    EXPECT_EQ(LogPathText(t.conn), std::string(221, 'x') + "\xC3\xBC");
}

// Columns are padded to fixed widths. The request text is the head, a blank line and only the
// first kLogRequestBodyChars of the body. StampLogTime returns 14 characters and stores a
// 19-character LogTimeText.
TEST(LogText, ColumnsAndRequestText) {
    EXPECT_EQ(FormatLogColumns("12-08 06:50:45", "127.0.0.1", "not", "nope"),
              "12-08 06:50:45  127.0.0.1        not        nope");
    Conn t;
    ParseHead(t.conn, "POST /x HTTP/1.0\r\nHost: h");
    t.conn.RequestBody = std::string(300, 'b');
    EXPECT_EQ(LogRequestText(t.conn),
              "POST /x HTTP/1.0\r\nHost: h\r\n\r\n" + std::string(kLogRequestBodyChars, 'b'));
    EXPECT_EQ(StampLogTime(t.conn).size(), 14u);
    EXPECT_EQ(t.conn.LogTimeText.size(), 19u);
}

}  // namespace
}  // namespace palvex
