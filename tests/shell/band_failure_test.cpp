// A band of a frame that runs out of memory fails the frame as a fault does, but the host
// hears PF_Err_OUT_OF_MEMORY (4) and no crash is reported; a band that faults keeps 512 and
// its report. The effect is linked in, so that the scheduler's band hook reaches it.
#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <stdexcept>
#include <string>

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

}  // namespace

}  // namespace quivera
