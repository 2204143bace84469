// The property list as our host reads it from the module file before it runs any code, and
// the module's answers at global setup held against it, as the compositing host does.
#include <gtest/gtest.h>

#include <string>

#include "effect_identity.h"
#include "tests/support/module_fixture.h"

namespace quivera {

namespace {

TEST_F(ModuleTest, HostFindsTheEffectThroughItsPropertyList) {
    ASSERT_TRUE(module_.Pipl().has_value());
    const EffectPipl& pipl = *module_.Pipl();
    EXPECT_EQ(pipl.name, identity::kName);
    EXPECT_EQ(pipl.category, identity::kCategory);
    EXPECT_EQ(pipl.matchName, identity::kMatchName);
    EXPECT_EQ(pipl.entryPoint, "PluginMain");
    EXPECT_EQ(pipl.outFlags, identity::kOutFlags);
    EXPECT_EQ(pipl.outFlags2, identity::kOutFlags2);

    ASSERT_EQ(host().GlobalSetup(), PF_Err_NONE);
    EXPECT_EQ(host().OutData().my_version, pipl.version);
    EXPECT_EQ(static_cast<std::uint32_t>(host().OutData().out_flags), pipl.outFlags);
    EXPECT_EQ(static_cast<std::uint32_t>(host().OutData().out_flags2), pipl.outFlags2);
    std::string error;
    EXPECT_TRUE(host().VerifyGlobalSetup(error)) << error;
    ASSERT_EQ(host().ParamsSetup(), PF_Err_NONE);
    EXPECT_TRUE(host().VerifyParamsSetup(error)) << error;
    EXPECT_EQ(host().GlobalSetdown(), PF_Err_NONE);
}

}  // namespace

}  // namespace quivera
