// The crash guard on its own, under the installer's identity (the second deliverable
// that links it).
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "crash_report.h"
#include "guard.h"

namespace {

struct Tracked {
    int* destroyed;
    ~Tracked() { ++*destroyed; }
};

__attribute__((noinline)) void Throw(int* destroyed) {
    Tracked t{destroyed};
    throw std::runtime_error("thrown inside the guard");
}

TEST(GuardTest, CompletedBodyReportsSuccess) {
    int runs = 0;
    EXPECT_TRUE(RunGuarded([&] { ++runs; }));
    EXPECT_EQ(runs, 1);
}

TEST(GuardTest, CaughtInsideTheBodyIsNotTheGuardsBusiness) {
    bool caught = false;
    EXPECT_TRUE(RunGuarded([&] {
        try {
            int destroyed = 0;
            Throw(&destroyed);
        } catch (const std::exception&) {
            caught = true;
        }
    }));
    EXPECT_TRUE(caught);
}

#ifndef _WIN32
TEST(GuardTest, EscapingExceptionIsReportedOnStandardError) {
    int destroyed = 0;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(RunGuarded([&] { Throw(&destroyed); }));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Nimbrel: unhandled exception: thrown inside the guard\n");
    EXPECT_EQ(destroyed, 1);
}
#endif

}  // namespace
