// The entry point and command dispatch, driven through PluginMain exactly as a host does.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "effect_identity.h"
#include "tests/support/module_fixture.h"

namespace quivera {

namespace {

// The project version as MAJOR.MINOR.BUILD.
const std::string kVersion = std::to_string(identity::kVersionMajor) + "." +
                             std::to_string(identity::kVersionMinor) + "." +
                             std::to_string(identity::kVersionBuild);
const std::string kAboutText = "Quivera v" + kVersion +
                               "\n\nhttps://www.orvalen.com\n\nCopyright (c) 2026 Orvalen. All "
                               "rights reserved.";

using EntryTest = ModuleTest;

TEST_F(EntryTest, GlobalSetupAnnouncesVersionFlagsAndBanner) {
    // Capturing stderr checks that global setup writes exactly the version banner, with no
    // trailing newline and nothing else.
    testing::internal::CaptureStderr();
    EXPECT_EQ(host().GlobalSetup(), PF_Err_NONE);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "## Quivera " + kVersion);
    // The host's packed form: 1.0.31 is 0x8001F.
    EXPECT_EQ(host().OutData().my_version,
              PF_VERSION(identity::kVersionMajor, identity::kVersionMinor, 0, PF_Stage_DEVELOP,
                         identity::kVersionBuild));
    // Deep colour, expands its buffer, changes with time; never pixel-independent (0x400):
    // every output pixel reads pixels around it.
    EXPECT_EQ(host().OutData().out_flags, 0x2000204);
    EXPECT_EQ(host().OutData().out_flags & 0x400, 0);
    // Float colour, smart render, reveals zero alpha, groups start collapsed; the 64-bit
    // builds (and the native one) render frames on several threads at once (1 << 27).
    EXPECT_EQ(host().OutData().out_flags2, sizeof(void*) == 8 ? 0x8001488 : 0x1488);
    EXPECT_NE(host().InData().global_data, nullptr);
    EXPECT_EQ(host().InData().global_data, host().OutData().global_data);
    // Setup must allocate exactly one host handle for the global data, which setdown later frees.
    EXPECT_EQ(host().LiveHandles(), 1);
    EXPECT_EQ(host().GlobalSetdown(), PF_Err_NONE);
}

TEST_F(EntryTest, AboutTextIsAppendedWithinTheMessageBuffer) {
    ASSERT_EQ(host().GlobalSetup(), PF_Err_NONE);
    std::string text;
    EXPECT_EQ(host().About(text), PF_Err_NONE);
    EXPECT_EQ(text, kAboutText);

    // After text the host already put there.
    PF_OutData& out = host().OutData();
    // Text placed in the buffer before the command must survive, so the about text is appended
    // rather than copied over it.
    std::strcpy(out.return_msg, "Host says: ");
    EXPECT_EQ(host().Send(PF_Cmd_ABOUT), PF_Err_NONE);
    EXPECT_EQ(std::string(out.return_msg), std::string("Host says: ") + kAboutText);

    // Nearly full: cut at 255 characters and terminated, nothing written beyond.
    struct {
        // The canary sits right after the out record in one struct, so a write past the end of
        // return_msg would change its bytes.
        PF_OutData out;
        unsigned char canary[64];
    } guarded;
    guarded.out = out;
    std::memset(guarded.canary, 0x5A, sizeof guarded.canary);
    // Setting 250 characters and a terminator leaves room for exactly 5 more characters before the
    // 255-character limit.
    std::memset(guarded.out.return_msg, 'x', 250);
    guarded.out.return_msg[250] = '\0';
    // The entry is called directly because the host helper would use the fixture's own out record,
    // not the guarded copy.
    EXPECT_EQ(
        module_.Entry()(PF_Cmd_ABOUT, &host().InData(), &guarded.out, nullptr, nullptr, nullptr),
        PF_Err_NONE);
    EXPECT_EQ(std::strlen(guarded.out.return_msg), 255u);
    // The test expects 250 + 5 = 255: only the first five characters of the about text fit.
    EXPECT_EQ(std::string(guarded.out.return_msg + 250), kAboutText.substr(0, 5));
    for (unsigned char c : guarded.canary) ASSERT_EQ(c, 0x5A);

    // Already full, without a terminator: left exactly as it was.
    std::memset(out.return_msg, 'y', sizeof out.return_msg);
    // The buffer holds no terminator at all, and the test expects every byte to still be 'y' after
    // the command.
    EXPECT_EQ(host().Send(PF_Cmd_ABOUT), PF_Err_NONE);
    for (char c : out.return_msg) ASSERT_EQ(c, 'y');
    EXPECT_EQ(host().GlobalSetdown(), PF_Err_NONE);
}

TEST_F(EntryTest, UnhandledSelectorsDoNothing) {
    ASSERT_EQ(host().GlobalSetup(), PF_Err_NONE);
    // The whole out record is copied so it can be compared byte for byte after each unhandled
    // selector.
    const PF_OutData before = host().OutData();
    // The list includes far-off and negative values alongside unused small selectors; each must
    // return no error and leave the out record unchanged.
    for (A_long selector :
         {2, 5, 6, 7, 8, 9, 10, 11, 12, 13, 16, 17, 18, 20, 21, 22, 25, 26, 1000, -1, -24}) {
        SCOPED_TRACE(selector);
        EXPECT_EQ(host().Send(selector), PF_Err_NONE);
        EXPECT_EQ(std::memcmp(&before, &host().OutData(), sizeof before), 0);
    }
    EXPECT_EQ(host().GlobalSetdown(), PF_Err_NONE);
}

TEST_F(EntryTest, ParamsSetupCountsTheInputLayer) {
    ASSERT_EQ(host().GlobalSetup(), PF_Err_NONE);
    // A stale count is preset to 77 before the command; afterwards at least one parameter, the
    // input layer, must be declared.
    host().OutData().num_params = 77;
    EXPECT_EQ(host().ParamsSetup(), PF_Err_NONE);
    EXPECT_GE(host().OutData().num_params, 1);
    EXPECT_EQ(host().GlobalSetdown(), PF_Err_NONE);
}

TEST_F(EntryTest, GlobalSetdownFreesTheHandleAndClearsBothFields) {
    ASSERT_EQ(host().GlobalSetup(), PF_Err_NONE);
    EXPECT_EQ(host().GlobalSetdown(), PF_Err_NONE);
    EXPECT_EQ(host().LiveHandles(), 0);
    EXPECT_EQ(host().InData().global_data, nullptr);
    EXPECT_EQ(host().OutData().global_data, nullptr);
}

// Every command sent before global setup must return success without touching anything.
TEST_F(EntryTest, CommandsWithoutAnObjectTouchNothing) {
    // Before global setup.
    for (A_long selector : {PF_Cmd_PARAMS_SETUP, PF_Cmd_SMART_PRE_RENDER, PF_Cmd_SMART_RENDER,
                            PF_Cmd_GLOBAL_SETDOWN, PF_Cmd_EVENT}) {
        SCOPED_TRACE(selector);
        EXPECT_EQ(host().Send(selector), PF_Err_NONE);
    }
    // The about text needs no object.
    std::string text;
    EXPECT_EQ(host().About(text), PF_Err_NONE);
    EXPECT_EQ(text, kAboutText);

    // After global setdown, and a second setdown.
    ASSERT_EQ(host().GlobalSetup(), PF_Err_NONE);
    ASSERT_EQ(host().GlobalSetdown(), PF_Err_NONE);
    // A second setdown after the object is gone must also succeed and leave no handles live.
    EXPECT_EQ(host().ParamsSetup(), PF_Err_NONE);
    EXPECT_EQ(host().GlobalSetdown(), PF_Err_NONE);
    EXPECT_EQ(host().LiveHandles(), 0);
}

TEST_F(EntryTest, MissingRecordsAreIgnored) {
    // The raw entry is used so that null in and out records can be passed, which the host helpers
    // never do.
    PF_PluginMainFunc entry = module_.Entry();
    PF_OutData out{};
    PF_InData in = host().InData();
    for (A_long selector : {PF_Cmd_ABOUT, PF_Cmd_GLOBAL_SETUP, PF_Cmd_PARAMS_SETUP,
                            PF_Cmd_SMART_RENDER, PF_Cmd_GLOBAL_SETDOWN}) {
        SCOPED_TRACE(selector);
        EXPECT_EQ(entry(selector, nullptr, &out, nullptr, nullptr, nullptr), PF_Err_NONE);
        EXPECT_EQ(entry(selector, &in, nullptr, nullptr, nullptr, nullptr), PF_Err_NONE);
        EXPECT_EQ(entry(selector, nullptr, nullptr, nullptr, nullptr, nullptr), PF_Err_NONE);
    }
    // The zeroed out record must still hold no global data, showing setup allocated nothing.
    EXPECT_EQ(out.global_data, nullptr);
    EXPECT_EQ(host().LiveHandles(), 0);
}

TEST_F(EntryTest, RefusedHandleFailsGlobalSetupCleanly) {
    host().RefuseHandles(true);
    // When the host refuses the handle, setup reports out of memory and leaves both global_data
    // fields null.
    EXPECT_EQ(host().GlobalSetup(), PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(host().InData().global_data, nullptr);
    EXPECT_EQ(host().OutData().global_data, nullptr);
    // The later commands then behave as if setup never ran: they succeed and do nothing.
    EXPECT_EQ(host().ParamsSetup(), PF_Err_NONE);
    EXPECT_EQ(host().GlobalSetdown(), PF_Err_NONE);

    // Once handles are allowed again, a normal setup and setdown must work and leave no handles
    // live.
    host().RefuseHandles(false);
    EXPECT_EQ(host().GlobalSetup(), PF_Err_NONE);
    EXPECT_EQ(host().GlobalSetdown(), PF_Err_NONE);
    EXPECT_EQ(host().LiveHandles(), 0);
}

TEST_F(EntryTest, FaultHandledInsideAHostCallbackIsNotTheModulesBusiness) {
    // With a handled host fault injected, setup and setdown are still expected to succeed.
    host().InjectFault(HostFault::Handled);
    EXPECT_EQ(host().GlobalSetup(), PF_Err_NONE);
    EXPECT_EQ(host().GlobalSetdown(), PF_Err_NONE);
}

}  // namespace

}  // namespace quivera
