// The module's worker threads live from the first render to global setdown: unloading
// the module then leaves no thread of ours behind and never hangs.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "tests/support/module_fixture.h"
#include "tests/support/wait_until.h"

#ifdef _WIN32
// clang-format off
#include <windows.h>
#include <tlhelp32.h>
// clang-format on
#else
#include <dirent.h>
#endif

namespace quivera {

namespace {

int ThreadsOfThisProcess() {
    int count = 0;
#ifdef _WIN32
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
    CloseHandle(snapshot);
#else
    DIR* tasks = opendir("/proc/self/task");
    while (dirent* e = readdir(tasks))
        if (e->d_name[0] != '.') ++count;
    closedir(tasks);
#endif
    return count;
}

// A thread that has been joined can stay listed for a moment while the system finishes
// removing it (the Linux kernel wakes the joiner before it drops the task from /proc; the
// Wine server is told of an exit asynchronously). These wait, within the usual patience,
// for the list to settle before counting.
int ThreadsOnceAtMost(int expected) {
    int count = 0;
    WaitUntil([&] {
        count = ThreadsOfThisProcess();
        return count <= expected;
    });
    return count;
}

// The count once two readings 200 ms apart agree.
int ThreadsOnceSteady() {
    int count = ThreadsOfThisProcess();
    WaitUntil([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const int now = ThreadsOfThisProcess();
        const bool steady = now == count;
        count = now;
        return steady;
    });
    return count;
}

void RenderOneFrame(Host& host) {
    HostWorld input(256, 64, 4);
    FrameRequest request;
    request.input = &input;
    request.bitDepth = 32;
    ASSERT_EQ(host.RenderFrame(request).render, PF_Err_NONE);
}

TEST(ModuleLifetimeTest, SetdownAndUnloadLeaveNoWorkerBehind) {
    // The platform may start threads of its own on the first load (Wine's loader does);
    // count after one whole round, then every further round must return to that count.
    int before = -1;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        PluginModule module;
        std::string error;
        ASSERT_TRUE(module.Load(PluginModule::DefaultPath(), error)) << error;
        {
            Host host(module);
            ASSERT_EQ(host.GlobalSetup(), PF_Err_NONE);
            ASSERT_EQ(host.ParamsSetup(), PF_Err_NONE);
            RenderOneFrame(host);
            if (before >= 0) {
                EXPECT_GT(ThreadsOfThisProcess(), before) << "rendering starts the workers";
            }
            ASSERT_EQ(host.GlobalSetdown(), PF_Err_NONE);
        }
        EXPECT_TRUE(module.Unload());
        if (before < 0) {
            before = ThreadsOnceSteady();
        } else {
            EXPECT_EQ(ThreadsOnceAtMost(before), before);
        }
    }
}

TEST(ModuleLifetimeTest, GlobalSetupAfterSetdownRendersWithFreshWorkers) {
    PluginModule module;
    std::string error;
    ASSERT_TRUE(module.Load(PluginModule::DefaultPath(), error)) << error;
    Host host(module);
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(host.GlobalSetup(), PF_Err_NONE);
        ASSERT_EQ(host.ParamsSetup(), PF_Err_NONE);
        RenderOneFrame(host);
        ASSERT_EQ(host.GlobalSetdown(), PF_Err_NONE);
    }
}

}  // namespace

}  // namespace quivera
