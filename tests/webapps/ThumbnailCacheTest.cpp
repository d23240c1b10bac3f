// The thumbnail cache: its bounds, and through the thumbnail answer that it
// gives the same bytes as a fresh decode and never a stale picture.

#include "webapps/ThumbnailCache.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>

#include "capture/BmpFormat.h"
#include "capture/ImageWriters.h"
#include "common/Codecs.h"
#include "common/TextConv.h"
#include "support/TempDir.h"
#include "webapps/ThumbnailAnswer.h"

namespace palvex {
namespace {

TThumbnailKey Key(int n) {
    TThumbnailKey key;
    key.Path = u"/pics/" + AnsiToWide(std::to_string(n)) + u".jpg";
    key.Edge = 100;
    return key;
}

std::shared_ptr<const TThumbnail> Jpeg(size_t bytes) {
    auto thumbnail = std::make_shared<TThumbnail>();
    thumbnail->Outcome = TThumbnailOutcome::Jpeg;
    thumbnail->Jpeg.assign(bytes, 'j');
    return thumbnail;
}

TEST(ThumbnailCache, LeastRecentlyUsedGoFirstByBytesAndByCount) {
    TThumbnailCache cache(10000, 3);
    for (int n = 0; n < 3; ++n)
        cache.Store(Key(n), Jpeg(100));
    ASSERT_NE(cache.Find(Key(0)), nullptr);  // 0 is now the most recent
    cache.Store(Key(3), Jpeg(100));
    EXPECT_EQ(cache.Count(), 3u);
    EXPECT_EQ(cache.Find(Key(1)), nullptr);
    EXPECT_NE(cache.Find(Key(0)), nullptr);
    // A large one pushes out as many as its bytes need.
    cache.Store(Key(4), Jpeg(9500));
    EXPECT_LE(cache.Bytes(), 10000u);
    EXPECT_NE(cache.Find(Key(4)), nullptr);
    EXPECT_EQ(cache.Count(), 1u);
    // One beyond the whole budget is not kept, and pushes nothing out.
    cache.Store(Key(5), Jpeg(20000));
    EXPECT_EQ(cache.Find(Key(5)), nullptr);
    EXPECT_NE(cache.Find(Key(4)), nullptr);
}

TEST(ThumbnailCache, StoringAKeyAgainReplacesIt) {
    TThumbnailCache cache(100000, 10);
    cache.Store(Key(1), Jpeg(100));
    const size_t one = cache.Bytes();
    cache.Store(Key(1), Jpeg(300));
    EXPECT_EQ(cache.Count(), 1u);
    EXPECT_EQ(cache.Bytes(), one + 200);
    EXPECT_EQ(cache.Find(Key(1))->Jpeg.size(), 300u);
}

std::atomic<int> g_decodes{0};

TThumbnailOutcome CountingMaker(const std::u16string& path, std::u16string_view tn,
                                long long fileSize, std::string& jpeg) {
    ++g_decodes;
    return MakeThumbnail(path, tn, fileSize, jpeg);
}

// The thumbnail answer over a picture file, counting the decodes.
class CachedThumbnails : public ::testing::Test {
  protected:
    void SetUp() override { ThumbnailMaker = CountingMaker; }
    void TearDown() override { ThumbnailMaker = MakeThumbnail; }

    // Writes a picture of the given size whose pixels depend on shade.
    std::string Picture(int width, int height, int shade) {
        TBitmap bitmap = testing::TestPicture(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                bitmap.Pixel(x, y)[2] = static_cast<uint8_t>(shade);
        const std::vector<uint8_t> bmp = EncodeBmp(bitmap);
        return {bmp.begin(), bmp.end()};
    }
    // The answer body for tn=edge, or "" when the file itself is to be sent.
    std::string Answer(const std::string& name, const std::u16string& edge) {
        THttpServer server;
        THttpServerThread conn{server, -1, ParseIPv4("127.0.0.1")};
        const std::string path = dir.Path() + name;
        struct stat st {};
        stat(path.c_str(), &st);
        if (!ThumbnailAnswer(conn, Utf8ToWide(path), edge, static_cast<uint32_t>(st.st_size)))
            return "";
        return conn.ResponseBody;
    }
    // A fresh decode of the file as it is now, without the cache.
    std::string Fresh(const std::string& name, const std::u16string& edge) {
        const std::string path = dir.Path() + name;
        std::string jpeg;
        MakeThumbnail(Utf8ToWide(path), edge,
                      static_cast<long long>(std::filesystem::file_size(path)), jpeg);
        return jpeg;
    }
    void SetTime(const std::string& name, time_t seconds) {
        const auto path = dir.Path() + name;
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }

    test::TempDir dir;
};

TEST_F(CachedThumbnails, SecondAnswerComesFromTheCacheWithTheSameBytes) {
    dir.Write("a.bmp", Picture(400, 300, 1));
    const int before = g_decodes;
    const std::string first = Answer("a.bmp", u"100");
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first, Fresh("a.bmp", u"100"));
    EXPECT_EQ(Answer("a.bmp", u"100"), first);
    EXPECT_EQ(g_decodes - before, 1);
    // Another edge is another thumbnail; an edge below the least is the least.
    EXPECT_NE(Answer("a.bmp", u"50"), first);
    EXPECT_EQ(Answer("a.bmp", u"5"), Answer("a.bmp", u"20"));
    EXPECT_EQ(g_decodes - before, 3);
}

TEST_F(CachedThumbnails, ChangedFileNeverGetsTheOldThumbnail) {
    dir.Write("a.bmp", Picture(400, 300, 1));
    SetTime("a.bmp", 1000000000);
    const std::string old = Answer("a.bmp", u"100");
    // Same size, new picture, new time.
    dir.Write("a.bmp", Picture(400, 300, 255));
    SetTime("a.bmp", 1000000001);
    const std::string sameSize = Answer("a.bmp", u"100");
    EXPECT_NE(sameSize, old);
    EXPECT_EQ(sameSize, Fresh("a.bmp", u"100"));
    // New size.
    dir.Write("a.bmp", Picture(300, 300, 7));
    EXPECT_EQ(Answer("a.bmp", u"100"), Fresh("a.bmp", u"100"));
    // Replaced by another file with the same size and the same time.
    dir.Write("b.bmp", Picture(400, 300, 99));
    SetTime("b.bmp", 1000000001);
    dir.Write("a.bmp", Picture(400, 300, 255));
    SetTime("a.bmp", 1000000001);
    EXPECT_EQ(Answer("a.bmp", u"100"), sameSize);
    std::filesystem::rename(dir.Path() + "b.bmp", dir.Path() + "a.bmp");
    EXPECT_EQ(Answer("a.bmp", u"100"), Fresh("a.bmp", u"100"));
    EXPECT_NE(Answer("a.bmp", u"100"), sameSize);
}

TEST_F(CachedThumbnails, DeclinedAndUndecodableAnswersAreKeptToo) {
    const std::vector<uint8_t> png = testing::WritePng(testing::TestPicture(10, 10));
    dir.Write("small.png", std::string(png.begin(), png.end()));
    dir.Write("broken.jpg", "\xFF\xD8\xFF not really a picture");
    const int before = g_decodes;
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(Answer("small.png", u"100"), "");
        EXPECT_EQ(Answer("broken.jpg", u"100").substr(0, 6), "GIF89a");
    }
    EXPECT_EQ(g_decodes - before, 2);
}

}  // namespace
}  // namespace palvex
