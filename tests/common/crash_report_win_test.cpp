// The Windows crash guard and report under the installer's identity: frame-based
// handling of hardware faults and C++ exceptions, dump naming and the fallback folder.
#include <gtest/gtest.h>
#include <shlobj.h>
#include <windows.h>

#include <chrono>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>

#include "common/crashreport/crash_report.h"
#include "common/crashreport/guard.h"
#include "tests/support/crash_dumps.h"
#include "tests/support/message_box_watcher.h"

namespace quivera {

namespace {

using namespace std::chrono_literals;

// The pointer itself is volatile, so the compiler must load it at run time and cannot drop the
// store through it. Writing through it therefore raises a real access violation inside the guarded
// body.
int* volatile gNull = nullptr;
// Being volatile, the divisor is read at run time, so 10 / gZero is a true integer divide by zero
// at run time rather than something the compiler can fold or remove.
volatile int gZero = 0;
// Counts calls to CountReports. Each test that checks it resets it to 0 first.
int gReports = 0;

// Counts each fault it sees and returns EXCEPTION_EXECUTE_HANDLER, so the guard that owns it
// handles the fault and its RunGuardedWithFilter call returns false.
LONG WINAPI CountReports(EXCEPTION_POINTERS*) {
    ++gReports;
    return EXCEPTION_EXECUTE_HANDLER;
}
// Returns EXCEPTION_CONTINUE_SEARCH, so the search for a handler moves on to the next enclosing
// frame.
LONG WINAPI DeclineAll(EXCEPTION_POINTERS*) {
    return EXCEPTION_CONTINUE_SEARCH;
}

// Each destruction increments the counter it points to, so a test can tell whether unwinding ran a
// frame's destructors.
struct Tracked {
    int* destroyed;
    ~Tracked() { ++*destroyed; }
};
// noinline keeps the Tracked local in its own frame, which the exception has to unwind out of
// before it leaves the guarded lambda.
__attribute__((noinline)) void Throw(int* destroyed) {
    Tracked t{destroyed};
    throw std::runtime_error("escapes");
}

// A null write, an integer divide by zero and an escaping C++ exception each make the guard return
// false after exactly one filter call, so gReports ends at 3.
TEST(WindowsGuardTest, HardwareFaultsAndEscapingExceptionsEndTheBody) {
    gReports = 0;
    EXPECT_FALSE(RunGuardedWithFilter([] { *gNull = 1; }, &CountReports));
    EXPECT_FALSE(RunGuardedWithFilter([] { gZero = 10 / gZero; }, &CountReports));
    int destroyed = 0;
    EXPECT_FALSE(RunGuardedWithFilter([&] { Throw(&destroyed); }, &CountReports));
    EXPECT_EQ(destroyed, 1) << "the escaping exception still unwinds the body";
    EXPECT_EQ(gReports, 3);
}

// The inner guard's filter handles the fault, so the outer body completes and the outer call
// returns true. The single count comes from the inner filter.
TEST(WindowsGuardTest, InnerGuardsSeeTheirFaultsFirst) {
    gReports = 0;
    bool innerResult = true;
    EXPECT_TRUE(RunGuardedWithFilter(
        [&] { innerResult = RunGuardedWithFilter([] { *gNull = 1; }, &CountReports); },
        &CountReports));
    EXPECT_FALSE(innerResult);
    EXPECT_EQ(gReports, 1) << "the outer guard never saw the fault the inner one handled";

    // An inner filter that declines passes the fault on to the outer guard.
    gReports = 0;
    // DeclineAll counts nothing, so the single count shows that the outer CountReports handled the
    // fault that the inner filter passed on.
    EXPECT_FALSE(RunGuardedWithFilter([] { RunGuardedWithFilter([] { *gNull = 1; }, &DeclineAll); },
                                      &CountReports));
    EXPECT_EQ(gReports, 1);
}

// 500 rounds of one hardware fault and one escaping exception give 2 × 500 = 1000 filter calls.
// The empty body that follows must still succeed. ASSERT stops at the first failure rather than
// repeating it a thousand times.
TEST(WindowsGuardTest, ManyFaultsInARowLeaveTheThreadSound) {
    gReports = 0;
    for (int i = 0; i < 500; ++i) {
        ASSERT_FALSE(RunGuardedWithFilter([] { *gNull = 1; }, &CountReports));
        int destroyed = 0;
        ASSERT_FALSE(RunGuardedWithFilter([&] { Throw(&destroyed); }, &CountReports));
    }
    EXPECT_EQ(gReports, 1000);
    EXPECT_TRUE(RunGuardedWithFilter([] {}, &CountReports));
}

// Returns the shell folder's current path, or an empty string when SHGetFolderPathW fails.
std::wstring Folder(int csidl) {
    wchar_t path[MAX_PATH];
    if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path))) return {};
    return path;
}

// Returns the one dump name in the folder that is not in before. It is empty when no dump was
// added, and the test fails when more than one was added.
std::wstring OnlyNewDump(const std::wstring& folder, const std::set<std::wstring>& before) {
    std::wstring created;
    for (const std::wstring& name : CrashDumpsIn(folder))
        if (!before.count(name)) {
            EXPECT_TRUE(created.empty()) << "more than one new dump";
            created = name;
        }
    return created;
}

// Name prefix and version come from the installer identity (2.2.2100). They are followed by an
// 8-digit and a 6-digit group and two numbers; the worker-thread test shows that the last number
// is the faulting thread's id.
const std::wregex kInstallerDumpName(L"Nimbrel_v2\\.2\\.2100-\\d{8}-\\d{6}-\\d+-\\d+\\.dmp");

TEST(CrashReportTest, ReportWithoutExceptionPointersStillWritesAndTells) {
    const std::wstring folder = CrashLogFolder();
    const auto before = CrashDumpsIn(folder);
    MessageBoxWatcher watcher(L"Debug");
    // With null exception pointers the report still returns EXCEPTION_EXECUTE_HANDLER. The watcher
    // exists before the call, so it catches the box the report shows.
    EXPECT_EQ(WriteCrashReport(nullptr), EXCEPTION_EXECUTE_HANDLER);
    const std::wstring name = OnlyNewDump(folder, before);
    EXPECT_TRUE(std::regex_match(name, kInstallerDumpName));
    const auto texts = watcher.WaitFor(1, 10s);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find(L"Nimbrel has encountered an unrecoverable error."),
              std::wstring::npos);
    // The box text must carry the full dump path: the folder, a backslash and the file name.
    EXPECT_NE(texts[0].find(folder + L"\\" + name), std::wstring::npos);
}

// RunGuarded uses its default filter, which writes a real report, not CountReports. The result
// goes back to the test through the bool pointer passed as the thread argument.
DWORD WINAPI FaultOnThisThread(void* result) {
    *static_cast<bool*>(result) = RunGuarded([] { *gNull = 1; });
    return 0;
}

TEST(CrashReportTest, GuardedFaultOnAWorkerThreadNamesThatThread) {
    const std::wstring folder = CrashLogFolder();
    const auto before = CrashDumpsIn(folder);
    MessageBoxWatcher watcher(L"Debug");
    DWORD threadId = 0;
    // Starts as true, so reading false afterwards proves the guard ran and returned.
    bool result = true;
    HANDLE thread = CreateThread(nullptr, 0, &FaultOnThisThread, &result, 0, &threadId);
    // Writing a dump under Wine takes seconds, and many on a loaded machine.
    ASSERT_EQ(WaitForSingleObject(thread, 120000), WAIT_OBJECT_0);
    CloseHandle(thread);
    EXPECT_FALSE(result);
    const std::wstring name = OnlyNewDump(folder, before);
    const std::wstring suffix = L"-" + std::to_wstring(threadId) + L".dmp";
    // Checked first so that substr below cannot start before the beginning of a name that is empty
    // or short.
    ASSERT_GT(name.size(), suffix.size());
    EXPECT_EQ(name.substr(name.size() - suffix.size()), suffix);
    EXPECT_EQ(watcher.WaitFor(1, 10s).size(), 1u);
}

// Points the documents folder somewhere that does not exist for the life of the object.
class MissingDocumentsFolder {
public:
    // Saves the Personal value, with its type and byte size when present, and then sets it to a
    // path on a drive that does not exist. sizeof missing includes the terminating null that
    // REG_EXPAND_SZ data carries.
    MissingDocumentsFolder() {
        RegOpenKeyExW(HKEY_CURRENT_USER,
                      L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders",
                      0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key_);
        // Size in bytes. saved_ holds MAX_PATH * 2 wide characters.
        DWORD size = sizeof saved_;
        hadValue_ = RegQueryValueExW(key_, L"Personal", nullptr, &type_,
                                     reinterpret_cast<BYTE*>(saved_), &size) == ERROR_SUCCESS;
        savedSize_ = size;
        const wchar_t missing[] = L"Q:\\no such drive\\Documents";
        RegSetValueExW(key_, L"Personal", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(missing),
                       sizeof missing);
    }
    // Puts back the saved value with its original type and size, or deletes the value if there was
    // none. Because this is a destructor, an ASSERT that returns from inside the test's scope
    // still restores the user's folder.
    ~MissingDocumentsFolder() {
        if (hadValue_)
            RegSetValueExW(key_, L"Personal", 0, type_, reinterpret_cast<const BYTE*>(saved_),
                           savedSize_);
        else
            RegDeleteValueW(key_, L"Personal");
        RegCloseKey(key_);
    }

private:
    HKEY key_ = nullptr;
    bool hadValue_ = false;
    DWORD type_ = REG_EXPAND_SZ;
    wchar_t saved_[MAX_PATH * 2] = {};
    DWORD savedSize_ = 0;
};

TEST(CrashReportTest, WithoutDocumentsFolderTheDumpGoesToTheTemporaryFolder) {
    wchar_t temp[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    // The temporary folder's path is used as the system returns it (with its final separator).
    const std::wstring folder = std::wstring(temp) + L"\\Orvalen\\Error Logs";
    const auto before = CrashDumpsIn(folder);
    MessageBoxWatcher watcher(L"Debug");
    {
        // The documents folder is broken only while the report is written and is restored before
        // the dump is looked for.
        MissingDocumentsFolder missing;
        // Confirms that the override took effect. Without it, finding the dump in the temporary
        // folder would prove nothing.
        ASSERT_TRUE(Folder(CSIDL_PERSONAL).empty());
        EXPECT_EQ(WriteCrashReport(nullptr), EXCEPTION_EXECUTE_HANDLER);
    }
    const std::wstring name = OnlyNewDump(folder, before);
    EXPECT_TRUE(std::regex_match(name, kInstallerDumpName));
    const auto texts = watcher.WaitFor(1, 10s);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find(folder + L"\\" + name), std::wstring::npos);
}

}  // namespace

}  // namespace quivera
