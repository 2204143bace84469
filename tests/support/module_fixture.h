// Loads the plug-in module that sits beside the test program, as our host does.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "host.h"
#include "plugin_module.h"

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

    PluginModule module_;
    std::unique_ptr<Host> host_;
};
