// How quivera-render passes a failure up: a step that can fail returns false and fills a
// Failure (its exit code and its message); helpers below it return false with a message
// and let the caller choose the code. Exceptions come only from the libraries we call
// (the standard library running out of memory, the image library); the step that knows
// what it was doing turns them into a Failure, so nothing is lost and nothing crosses a
// thread.
#pragma once

#include <exception>
#include <new>
#include <string>
#include <utility>

#include "cli/exit_code.h"

namespace quivera {

struct Failure {
    ExitCode code = ExitCode::kSuccess;
    std::string message;
};

inline bool Fail(Failure& failure, ExitCode code, std::string message) {
    failure = Failure{code, std::move(message)};
    return false;
}

// What an escaping exception says to the user.
inline std::string Reason(const std::exception& e) {
    if (dynamic_cast<const std::bad_alloc*>(&e)) return "out of memory";
    return e.what();
}

// Runs `step` (a callable returning bool that fills `failure` when it returns false). An
// exception escaping it fails the step with `code` and "<what>: <reason>".
template <class Step>
bool RunStep(ExitCode code, const std::string& what, Failure& failure, Step&& step) {
    try {
        return std::forward<Step>(step)();
    } catch (const std::exception& e) {
        return Fail(failure, code, what + ": " + Reason(e));
    } catch (...) {
        return Fail(failure, code, what + ": unknown exception");
    }
}

}  // namespace quivera
