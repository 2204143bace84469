// A band of a frame that runs out of memory fails the frame as a fault does, but the host
// hears PF_Err_OUT_OF_MEMORY (4) and no crash is reported; a band that faults keeps 512 and
// its report. The effect is linked in, so that the scheduler's band hook reaches it.
#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

#include "cli/host.h"
#include "effect/render/schedule/band_scheduler.h"

namespace quivera {

extern "C" PF_Err PluginMain(A_long selector, PF_InData* in_data, PF_OutData* out_data,
                             PF_ParamList params, PF_LayerDef* output, void* extra);

namespace {

std::atomic<bool> gThrowBadAlloc{true};

// The first band of every pass fails.
void FailFirstBand(const ThreadWorkData& band) {
    if (band.index != 0) return;
    if (gThrowBadAlloc) throw std::bad_alloc();
    throw std::runtime_error("band fault");
}

TEST(BandFailureTest, OutOfMemoryInABandIsOutOfMemoryForTheHost) {
    PluginModule module;
    module.Adopt(&PluginMain);
    Host host(module);
    ASSERT_EQ(host.GlobalSetup(), PF_Err_NONE);
    ASSERT_EQ(host.ParamsSetup(), PF_Err_NONE);
    HostWorld input(32, 24, 1);
    FrameRequest request;
    request.input = &input;
    struct Case {
        bool badAlloc;
        PF_Err result;
        const char* report;
    };
    for (const Case c : {Case{true, PF_Err_OUT_OF_MEMORY, ""},
                         Case{false, PF_Err_INTERNAL_STRUCT_DAMAGED, "band fault"}}) {
        SCOPED_TRACE(c.badAlloc ? "bad_alloc" : "fault");
        gThrowBadAlloc = c.badAlloc;
        SetBandHook(&FailFirstBand);
        testing::internal::CaptureStderr();
        const FrameResult r = host.RenderFrame(request);
        const std::string report = testing::internal::GetCapturedStderr();
        SetBandHook(nullptr);
        EXPECT_EQ(r.render, c.result);
        if (*c.report)
            EXPECT_NE(report.find(c.report), std::string::npos) << report;
        else
            EXPECT_EQ(report, "");
        EXPECT_EQ(host.RenderFrame(request).render, PF_Err_NONE) << "the next frame renders";
    }
    EXPECT_EQ(host.GlobalSetdown(), PF_Err_NONE);
}

// Two commands at once, each with a failing band: the band of the 24-row frame runs out
// of memory, the band of the 36-row frame faults. Each command must hear of its own bands
// only, whatever the other's did meanwhile.
void FailBandsBySize(const ThreadWorkData& band) {
    if (band.index != 0) return;
    if (band.end - band.begin == 12) throw std::bad_alloc();  // 24 rows on 2 workers
    if (band.end - band.begin == 18) throw std::runtime_error("band fault");  // 36 rows
}

// The first host's parameter reads, forwarded to our host; its second read of "Render"
// (index 22: the last value smart render reads before the renderer runs) waits until the
// other frame has ended.
PF_Err(PF_CALLBACK* gHostCheckoutParam)(PF_ProgPtr, PF_ParamIndex, A_long, A_long, A_u_long,
                                        PF_ParamDef*) = nullptr;
std::atomic<int> gRenderReads{0};
std::atomic<bool> gFirstWaits{false};
std::atomic<bool> gSecondEnded{false};

PF_Err PF_CALLBACK CheckoutParamAfterTheOtherFrame(PF_ProgPtr effect_ref, PF_ParamIndex index,
                                                   A_long time, A_long step, A_u_long scale,
                                                   PF_ParamDef* def) {
    if (index == 22 && ++gRenderReads == 2) {
        gFirstWaits = true;
        while (!gSecondEnded) std::this_thread::yield();
    }
    return gHostCheckoutParam(effect_ref, index, time, step, scale, def);
}

TEST(BandFailureTest, EachCommandHearsOfItsOwnBandsOnly) {
    PluginModule module;
    module.Adopt(&PluginMain);
    Host first(module);
    ASSERT_EQ(first.GlobalSetup(), PF_Err_NONE);
    ASSERT_EQ(first.ParamsSetup(), PF_Err_NONE);
    Host second(module);  // another render thread of the host: same effect object
    second.InData().global_data = first.OutData().global_data;
    ASSERT_EQ(second.ParamsSetup(), PF_Err_NONE);
    gHostCheckoutParam = first.InData().inter.checkout_param;
    first.InData().inter.checkout_param = &CheckoutParamAfterTheOtherFrame;

    SetProcessWorkerCount(2);
    SetBandHook(&FailBandsBySize);
    HostWorld outOfMemoryInput(20, 24, 1), faultInput(20, 36, 1);
    FrameRequest outOfMemory, fault;
    outOfMemory.input = &outOfMemoryInput;
    fault.input = &faultInput;
    testing::internal::CaptureStderr();
    FrameResult firstResult;
    std::thread firstThread([&] { firstResult = first.RenderFrame(outOfMemory); });
    while (!gFirstWaits) std::this_thread::yield();
    const FrameResult secondResult = second.RenderFrame(fault);
    gSecondEnded = true;
    firstThread.join();
    const std::string report = testing::internal::GetCapturedStderr();
    SetBandHook(nullptr);
    SetProcessWorkerCount(0);

    EXPECT_EQ(firstResult.render, PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(secondResult.render, PF_Err_INTERNAL_STRUCT_DAMAGED);
    EXPECT_NE(report.find("band fault"), std::string::npos) << report;
    first.InData().inter.checkout_param = gHostCheckoutParam;
    EXPECT_EQ(first.GlobalSetdown(), PF_Err_NONE);
}

}  // namespace

}  // namespace quivera
