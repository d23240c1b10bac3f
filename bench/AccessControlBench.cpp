// Per-request cost of the access checks: the request filter plus the
// protected-folder check, with 50 folders, 200 users and 100 filter ranges.

#include <benchmark/benchmark.h>

#include <mutex>
#include <string>

#include "common/Codecs.h"
#include "config/IpFilter.h"
#include "server/AccessControl.h"
#include "server/RequestParser.h"
#include "server/ServerThread.h"

namespace palvex {
namespace {

constexpr int kFolders = 50;
constexpr int kUsers = 200;
constexpr int kRanges = 100;
constexpr int kGroups = 10;

// Folders dirN/sub in group gN%10, users userN:pwN in group gN%10, and block
// and permit ranges that all miss the benchmark's peer, so every list is
// scanned in full.
void SetUpTables() {
    std::string dirs, users, filter;
    for (int i = 0; i < kFolders; ++i)
        dirs += (i ? "|dir" : "dir") + std::to_string(i) + "/sub:g" + std::to_string(i % kGroups);
    for (int i = 0; i < kUsers; ++i)
        users += (i ? "|user" : "user") + std::to_string(i) + ":pw" + std::to_string(i) + ":g" +
                 std::to_string(i % kGroups);
    for (int i = 0; i < kRanges; ++i)
        filter += (i % 5 ? "block:100." : "permit:100.") + std::to_string(i) + ".0.0-100." +
                  std::to_string(i) + ".255.255,";
    ApplyProtectedFolders(dirs, users);
    ReloadIPFilter(filter);
}

void RunChecks(benchmark::State& state, const char* head, const char* path) {
    SetUpTables();
    THttpServer server;
    THttpServerThread conn{server, -1, ParseIPv4("84.1.2.3")};
    ParseHead(conn, head);
    for (auto _ : state) {
        std::lock_guard lock(HookLock);
        FilterRequest(conn);
        std::string realm = CheckProtectedFolder(conn, path, ProtectedFolders());
        benchmark::DoNotOptimize(realm);
    }
    if (conn.ReadState != 0) state.SkipWithError("request was filtered");
}

// user199:pw199 (group g9) into the last folder, dir49/sub (group g9).
void BM_GrantedInLastFolder(benchmark::State& state) {
    RunChecks(state,
              "GET /dir49/sub/a.txt HTTP/1.0\r\nHost: x\r\nUser-Agent: bench\r\n"
              "Authorization: Basic dXNlcjE5OTpwdzE5OQ==",
              "dir49\\sub\\a.txt");
}
BENCHMARK(BM_GrantedInLastFolder);

void BM_UnprotectedPath(benchmark::State& state) {
    RunChecks(state, "GET /public/a.txt HTTP/1.0\r\nHost: x\r\nUser-Agent: bench", "public\\a.txt");
}
BENCHMARK(BM_UnprotectedPath);

}  // namespace
}  // namespace palvex
