// Running out of memory inside the shipped 32-bit module, under its real crash guard: while
// the module runs a command, this program leaves it only a small budget of free address
// space. Every command must end in success or PF_Err_OUT_OF_MEMORY (4), never in 512, a
// crash report or a message box, and the module must render normally afterwards.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "tests/support/crash_dumps.h"
#include "tests/support/message_box_watcher.h"
#include "tests/support/module_fixture.h"

namespace quivera {

namespace {

using namespace std::chrono_literals;

// Reserves every free region of the address space but `budget` bytes, and gives it all
// back when it goes. The module's allocations then fail wherever they need more.
class AddressSpaceSqueeze {
public:
    explicit AddressSpaceSqueeze(SIZE_T budget) {
        void* kept = budget ? VirtualAlloc(nullptr, budget, MEM_RESERVE, PAGE_NOACCESS) : nullptr;
        // Whatever the system still hands out, largest pieces first. (Walking the free
        // regions is not enough: Wine hands out parts of areas it shows as reserved.)
        for (SIZE_T size = SIZE_T{1} << 30; size >= 0x10000; size /= 2)
            while (void* p = VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS))
                reserved_.push_back(p);
        if (kept) VirtualFree(kept, 0, MEM_RELEASE);
    }
    ~AddressSpaceSqueeze() {
        for (void* p : reserved_) VirtualFree(p, 0, MEM_RELEASE);
    }
    AddressSpaceSqueeze(const AddressSpaceSqueeze&) = delete;
    AddressSpaceSqueeze& operator=(const AddressSpaceSqueeze&) = delete;

private:
    std::vector<void*> reserved_;
};

PF_PluginMainFunc gRealEntry = nullptr;
SIZE_T gBudget = 0;
bool gSqueeze = false;

PF_Err PF_CALLBACK SqueezedEntry(A_long selector, PF_InData* in_data, PF_OutData* out_data,
                                 PF_ParamList params, PF_LayerDef* output, void* extra) {
    if (!gSqueeze) return gRealEntry(selector, in_data, out_data, params, output, extra);
    AddressSpaceSqueeze squeeze(gBudget);
    return gRealEntry(selector, in_data, out_data, params, output, extra);
}

TEST(OutOfMemoryWinTest, SqueezedCommandsAnswerOutOfMemoryWithoutAReport) {
    PluginModule real;
    std::string error;
    ASSERT_TRUE(real.Load(PluginModule::DefaultPath(), error)) << error;
    gRealEntry = real.Entry();
    PluginModule squeezed;
    squeezed.Adopt(&SqueezedEntry);
    const std::wstring folder = CrashLogFolder();
    const std::set<std::wstring> dumps = CrashDumpsIn(folder);
    MessageBoxWatcher watcher(L"Debug");
    {
        Host host(squeezed);
        ASSERT_EQ(host.GlobalSetup(), PF_Err_NONE);
        ASSERT_EQ(host.ParamsSetup(), PF_Err_NONE);
        for (auto [name, value] : {std::pair<const char*, const char*>{"Clip Bounds", "off"},
                                   {"Distortion Amount", "10"}})
            ASSERT_TRUE(host.Params().SetFromText(name, value, error)) << error;
        HostWorld input(256, 256, 4);
        FrameRequest request;
        request.input = &input;
        request.bitDepth = 32;
        // Unsqueezed first: the worker pool, which lives on between frames, starts here.
        ASSERT_EQ(host.RenderFrame(request).render, PF_Err_NONE);

        int outOfMemory = 0, rendered = 0;
        for (SIZE_T budget = 0; budget <= (24u << 20); budget += 1u << 20) {
            SCOPED_TRACE("budget " + std::to_string(budget));
            gBudget = budget;
            gSqueeze = true;
            const FrameResult r = host.RenderFrame(request);
            gSqueeze = false;
            const PF_Err result = r.preRender != PF_Err_NONE ? r.preRender : r.render;
            EXPECT_TRUE(result == PF_Err_NONE || result == PF_Err_OUT_OF_MEMORY) << result;
            (result == PF_Err_NONE ? rendered : outOfMemory) += 1;
            ASSERT_EQ(host.RenderFrame(request).render, PF_Err_NONE) << "the module lives on";
        }
        EXPECT_GT(outOfMemory, 0);
        EXPECT_GT(rendered, 0);
        EXPECT_EQ(host.GlobalSetdown(), PF_Err_NONE);
    }
    EXPECT_TRUE(watcher.Texts().empty()) << "no crash message";
    EXPECT_EQ(CrashDumpsIn(folder), dumps) << "no crash dump";
}

}  // namespace

}  // namespace quivera
