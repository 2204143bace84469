// Faults inside a command end in a crash report and result 512, and the module lives on.
// Windows only: the native build's guard is a stand-in.
#include <gtest/gtest.h>
#include <shlobj.h>
#include <windows.h>

#include <chrono>
#include <regex>
#include <set>
#include <string>

#include "cli/text_win.h"
#include "tests/support/crash_dumps.h"
#include "tests/support/message_box_watcher.h"
#include "tests/support/module_fixture.h"

namespace quivera {

namespace {

using namespace std::chrono_literals;

std::uint64_t FileSize(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    return (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
}

class CrashGuardTest : public ModuleTest, public testing::WithParamInterface<HostFault> {};

TEST_P(CrashGuardTest, FaultInACommandIsReportedAndTheModuleLivesOn) {
    const std::wstring folder = CrashLogFolder();
    const std::set<std::wstring> before = CrashDumpsIn(folder);

    MessageBoxWatcher watcher(L"Debug");
    host().InjectFault(GetParam());
    EXPECT_EQ(host().GlobalSetup(), PF_Err_INTERNAL_STRUCT_DAMAGED);

    // One new dump, named after the effect, the time, this process and this thread.
    std::set<std::wstring> created;
    for (const std::wstring& name : CrashDumpsIn(folder))
        if (!before.count(name)) created.insert(name);
    ASSERT_EQ(created.size(), 1u);
    const std::wstring name = *created.begin();
    const std::wregex pattern(L"Quivera_v1\\.0\\.31-\\d{8}-\\d{6}-" +
                              std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(GetCurrentThreadId()) + L"\\.dmp");
    EXPECT_TRUE(std::regex_match(name, pattern)) << WideToUtf8(name);
    EXPECT_GT(FileSize(folder + L"\\" + name), 1000u) << "a real minidump";

    // The message box named that file; the watcher closed it, or the command would still wait.
    const auto texts = watcher.WaitFor(1, 10s);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0],
              L"Quivera has encountered an unrecoverable error.\n\nPlease compress the "
              L"following file and contact support (support@orvalen.com):\n\n" +
                  folder + L"\\" + name);

    // The next commands on the same module work.
    EXPECT_EQ(host().GlobalSetup(), PF_Err_NONE);
    EXPECT_EQ(host().ParamsSetup(), PF_Err_NONE);
    std::string about;
    EXPECT_EQ(host().About(about), PF_Err_NONE);
    EXPECT_EQ(host().GlobalSetdown(), PF_Err_NONE);
}

INSTANTIATE_TEST_SUITE_P(HostFaults, CrashGuardTest,
                         testing::Values(HostFault::AccessViolation, HostFault::Exception),
                         [](const testing::TestParamInfo<HostFault>& info) {
                             return info.param == HostFault::AccessViolation ? "AccessViolation"
                                                                             : "Exception";
                         });

TEST_F(ModuleTest, FaultHandledByTheHostItselfWritesNoReport) {
    const std::wstring folder = CrashLogFolder();
    const std::set<std::wstring> before = CrashDumpsIn(folder);
    MessageBoxWatcher watcher(L"Debug");
    host().InjectFault(HostFault::Handled);
    EXPECT_EQ(host().GlobalSetup(), PF_Err_NONE);
    EXPECT_EQ(host().GlobalSetdown(), PF_Err_NONE);
    EXPECT_EQ(CrashDumpsIn(folder), before);
    EXPECT_TRUE(watcher.WaitFor(1, 500ms).empty());
}

}  // namespace

}  // namespace quivera
