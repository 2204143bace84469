// The crash guard on its own, under the installer's identity (the second deliverable
// that links it).
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

#include "common/crashreport/crash_report.h"
#include "common/crashreport/guard.h"

namespace quivera {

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

// Running out of memory ends the body like a fault, but is no crash: the guard says so
// and writes no report (natively: prints nothing).
TEST(GuardTest, OutOfMemoryEndsTheBodyWithoutAReport) {
    int destroyed = 0;
#ifndef _WIN32
    testing::internal::CaptureStderr();
#endif
    EXPECT_EQ(RunGuardedWithOutcome([&] {
                  Tracked t{&destroyed};
                  throw std::bad_alloc();
              }),
              GuardOutcome::kOutOfMemory);
    EXPECT_EQ(RunGuardedWithOutcome([] { throw std::bad_array_new_length(); }),
              GuardOutcome::kOutOfMemory);
    EXPECT_FALSE(RunGuarded([] { throw std::bad_alloc(); }));
#ifndef _WIN32
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
#endif
    EXPECT_EQ(destroyed, 1);
}

#ifdef _WIN32
int gFiltered = 0;
int* volatile gNowhere = nullptr;

LONG WINAPI CountingFilter(EXCEPTION_POINTERS*) {
    ++gFiltered;
    return EXCEPTION_EXECUTE_HANDLER;
}

// The frame-based guard itself: std::bad_alloc never reaches the filter (which writes the
// crash report and shows the message box); every other escaping exception and every
// hardware fault does, once.
TEST(GuardTest, OnlyRealFaultsReachTheFilter) {
    struct Case {
        const char* what;
        void (*body)(void*);
        GuardOutcome outcome;
        int filtered;
    };
    const Case cases[] = {
        {"bad_alloc", [](void*) { throw std::bad_alloc(); }, GuardOutcome::kOutOfMemory, 0},
        {"bad_alloc caught inside",
         [](void*) {
             try {
                 throw std::bad_alloc();
             } catch (const std::bad_alloc&) {
             }
         },
         GuardOutcome::kCompleted, 0},
        {"runtime_error", [](void*) { throw std::runtime_error("fault"); }, GuardOutcome::kFault,
         1},
        {"access violation", [](void*) { *gNowhere = 1; }, GuardOutcome::kFault, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gFiltered = 0;
        EXPECT_EQ(RunGuardedWithFilterOutcome(c.body, nullptr, &CountingFilter), c.outcome);
        EXPECT_EQ(gFiltered, c.filtered);
    }
}
#endif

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

}  // namespace quivera
