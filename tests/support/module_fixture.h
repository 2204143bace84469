// Loads the plug-in module that sits beside the test program, as our host does.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cli/host.h"
#include "cli/plugin_module.h"

namespace quivera {

class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(module_.Load(PluginModule::DefaultPath(), error)) << error;
        host_ = std::make_unique<Host>(module_);
    }
    void TearDown() override {
        host_.reset();
        module_.Unload();
    }

    Host& host() { return *host_; }

    // Sets a parameter as `quivera-render --param "name=value"` does.
    void Set(const std::string& name, const std::string& value) {
        std::string error;
        ASSERT_TRUE(host().Params().SetFromText(name, value, error)) << error;
    }

    PluginModule module_;
    std::unique_ptr<Host> host_;
};

// The effect after global and parameter setup, with "Layer Mask" as the mask layer: where
// a host stands when it renders. Global setdown at the end.
class SetUpEffectTest : public ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        ASSERT_EQ(host().GlobalSetup(), PF_Err_NONE);
        ASSERT_EQ(host().ParamsSetup(), PF_Err_NONE);
        host().SetMaskParamIndex(host().Params().Find("Layer Mask"));
    }
    void TearDown() override {
        EXPECT_EQ(host().GlobalSetdown(), PF_Err_NONE);
        ModuleTest::TearDown();
    }
};

}  // namespace quivera
