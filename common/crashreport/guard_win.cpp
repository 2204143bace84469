// Windows crash guard: frame-based structured exception handling without compiler
// support (GCC has no __try). x64 registers its handler through unwind information
// (seh_call_x64.S), x86 links a record into the thread's FS:[0] handler chain. Both see
// only exceptions that no deeper frame handled, which is what a host relies on when its
// own callbacks probe memory under their own guards.
#include "common/crashreport/guard_frame.h"

#include <cstring>
#include <new>

#include "common/crashreport/crash_report.h"
#include "common/crashreport/guard_endings.h"

namespace quivera {

namespace {

// Exception codes libgcc uses to carry C++ exceptions through SEH (x64). Only THROW is
// an exception of the program; the others are libgcc's internal unwinding signals.
constexpr DWORD kGccThrow = 0x20474343;
constexpr DWORD kGccUnwind = 0x21474343;
constexpr DWORD kGccForced = 0x22474343;

// Code of the synthesized record for a C++ exception caught after its unwinding ("QVC").
constexpr DWORD kEscapedCxxException = 0xE0515643;

void OfferCxxExceptionToFilter(GuardFrameData& data) noexcept {
    if (data.reported) return;
    data.reported = true;
    EXCEPTION_RECORD record;
    std::memset(&record, 0, sizeof record);
    record.ExceptionCode = kEscapedCxxException;
    record.ExceptionFlags = EXCEPTION_NONCONTINUABLE;
    CONTEXT context;
    std::memset(&context, 0, sizeof context);
    context.ContextFlags = CONTEXT_FULL;
    RtlCaptureContext(&context);
#ifdef _WIN64
    record.ExceptionAddress = reinterpret_cast<void*>(context.Rip);
#else
    record.ExceptionAddress = reinterpret_cast<void*>(context.Eip);
#endif
    EXCEPTION_POINTERS pointers{&record, &context};
    data.filter(&pointers);
}

}  // namespace

#ifdef _WIN64

namespace {

// Runs the body and catches std::bad_alloc inside the guard's frame: the exception then
// never reaches the frame-based handler, so no report is written for it.
struct OutOfMemoryCatcher {
    GuardBody body;
    void* argument;
    bool outOfMemory;
};

void CatchOutOfMemory(void* p) {
    auto* catcher = static_cast<OutOfMemoryCatcher*>(p);
    try {
        catcher->body(catcher->argument);
    } catch (const std::bad_alloc&) {
        catcher->outOfMemory = true;
    }
}

}  // namespace

extern "C" void QvSehResume();

extern "C" EXCEPTION_DISPOSITION QvSehHandler(EXCEPTION_RECORD* record, void* establisherFrame,
                                              CONTEXT* context, DISPATCHER_CONTEXT* dispatcher) {
    if (record->ExceptionFlags & EXCEPTION_UNWIND) return ExceptionContinueSearch;
    const DWORD code = record->ExceptionCode;
    if (code == kGccUnwind || code == kGccForced) return ExceptionContinueSearch;

    auto* data = *reinterpret_cast<GuardFrameData**>(static_cast<char*>(establisherFrame) + 16);
    EXCEPTION_POINTERS pointers{record, context};
    if (code == kGccThrow) {
        // A C++ exception that nothing inside the body catches. Report it now, while the
        // throwing stack still exists, and let the catch in RunGuardedWithFilter unwind
        // it so that destructors run.
        if (!data->reported) {
            data->reported = true;
            data->filter(&pointers);
        }
        return ExceptionContinueSearch;
    }
    if (data->filter(&pointers) != EXCEPTION_EXECUTE_HANDLER) return ExceptionContinueSearch;
    data->reported = true;

    static_assert(alignof(CONTEXT) >= 16, "RtlUnwindEx needs an aligned context");
    CONTEXT scratch;
    RtlUnwindEx(establisherFrame, reinterpret_cast<void*>(&QvSehResume), record,
                reinterpret_cast<void*>(1), &scratch, dispatcher->HistoryTable);
    __builtin_unreachable();
}

GuardOutcome RunGuardedWithFilterOutcome(GuardBody body, void* argument,
                                         GuardFilter filter) noexcept {
    GuardFrameData data{filter, false};
    OutOfMemoryCatcher catcher{body, argument, false};
    try {
        if (QvSehCall(&CatchOutOfMemory, &catcher, &data) != 0) return GuardOutcome::kFault;
    } catch (...) {
        OfferCxxExceptionToFilter(data);
        return GuardOutcome::kFault;
    }
    return catcher.outOfMemory ? GuardOutcome::kOutOfMemory : GuardOutcome::kCompleted;
}

#else  // 32-bit

namespace {

// An FS:[0] registration record followed by what the handler needs to resume.
struct X86Registration {
    X86Registration* next;
    void* handler;
    GuardFrameData* data;
    void* jumpBuffer[5];
};

// RtlUnwind may clobber callee-saved registers on some systems; keep ours around it.
__attribute__((noinline)) void UnwindToFrame(void* frame, EXCEPTION_RECORD* record) {
    __asm__ volatile(
        "pushl %%ebp\n\t"
        "pushl %%ebx\n\t"
        "pushl %%esi\n\t"
        "pushl %%edi\n\t"
        "pushl $0\n\t"
        "pushl %1\n\t"
        "pushl $0\n\t"
        "pushl %0\n\t"
        "call _RtlUnwind@16\n\t"
        "popl %%edi\n\t"
        "popl %%esi\n\t"
        "popl %%ebx\n\t"
        "popl %%ebp\n\t"
        :
        : "r"(frame), "r"(record)
        : "eax", "ecx", "edx", "memory", "cc");
}

extern "C" EXCEPTION_DISPOSITION __cdecl QvSehHandlerX86(EXCEPTION_RECORD* record, void* frame,
                                                         CONTEXT* context, void*) {
    if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND))
        return ExceptionContinueSearch;
    auto* registration = static_cast<X86Registration*>(frame);
    EXCEPTION_POINTERS pointers{record, context};
    if (registration->data->filter(&pointers) != EXCEPTION_EXECUTE_HANDLER)
        return ExceptionContinueSearch;
    registration->data->reported = true;
    UnwindToFrame(frame, record);  // runs the unwind handlers of the frames in between
    __builtin_longjmp(registration->jumpBuffer, 1);
}

// Head of the thread's handler chain, FS:[0].
X86Registration* ChainHead() {
    X86Registration* head;
    __asm__ volatile("movl %%fs:0, %0" : "=r"(head));
    return head;
}
void SetChainHead(X86Registration* head) {
    __asm__ volatile("movl %0, %%fs:0" : : "r"(head) : "memory");
}

struct CxxTrampoline {
    GuardBody body;
    void* argument;
    GuardFrameData* data;
    GuardOutcome outcome;
};

// C++ exceptions on this architecture unwind with DWARF tables, not through SEH, so they
// are caught here, inside the registered frame: they must never unwind past it without
// the registration being removed.
void CatchCxx(void* p) {
    auto* t = static_cast<CxxTrampoline*>(p);
    try {
        t->body(t->argument);
    } catch (const std::bad_alloc&) {
        t->outcome = GuardOutcome::kOutOfMemory;
    } catch (...) {
        OfferCxxExceptionToFilter(*t->data);
        t->outcome = GuardOutcome::kFault;
    }
}

}  // namespace

extern "C" __attribute__((noinline)) int QvSehCall(GuardBody body, void* argument,
                                                   GuardFrameData* data) {
    X86Registration registration;
    registration.handler = reinterpret_cast<void*>(&QvSehHandlerX86);
    registration.data = data;
    registration.next = ChainHead();
    if (__builtin_setjmp(registration.jumpBuffer)) {
        SetChainHead(registration.next);
        return 1;
    }
    SetChainHead(&registration);
    body(argument);
    SetChainHead(registration.next);
    return 0;
}

GuardOutcome RunGuardedWithFilterOutcome(GuardBody body, void* argument,
                                         GuardFilter filter) noexcept {
    GuardFrameData data{filter, false};
    CxxTrampoline trampoline{body, argument, &data, GuardOutcome::kCompleted};
    if (QvSehCall(&CatchCxx, &trampoline, &data) != 0) return GuardOutcome::kFault;
    return trampoline.outcome;
}

#endif

GuardOutcome RunGuardedWithOutcome(GuardBody body, void* argument) noexcept {
    return CountGuardEnding(RunGuardedWithFilterOutcome(body, argument, &WriteCrashReport));
}

}  // namespace quivera
