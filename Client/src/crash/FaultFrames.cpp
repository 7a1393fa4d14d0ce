#include "crash/FaultFrames.h"

#include <csetjmp>
#include <iterator>
#include <utility>

// Calls between C++ and the assembly code below.
extern "C" {
void tarnCallWithHandler(const Step* body, const FaultFilter* filter);
void tarnCallOnStack(const Step* step, void* top);

void tarnRunStep(const Step* step)
{
    (*step)();
}

/// `frame` is the frame of tarnCallWithHandler, which keeps the filter in a slot of its own.
EXCEPTION_DISPOSITION tarnFrameHandler(EXCEPTION_RECORD* record, const FaultFilter** frame, CONTEXT* context, void*)
{
    // Four pointers above the frame in either build: past the callee's four slots on 64 bits, and past the record and
    // two unused words on 32 (drawn at the 32-bit code below).
    constexpr size_t kFilterSlot = 4;
    constexpr DWORD kUnwinding = EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND;

    if (!(record->ExceptionFlags & kUnwinding)) {
        EXCEPTION_POINTERS fault{record, context};
        (*frame[kFilterSlot])(fault);
    }
    return ExceptionContinueSearch;
}
}

#ifdef _WIN64
// The system finds a handler in the function's unwind data. A caller leaves four slots for its callee's use.
asm(R"(
    .text
    .seh_proc tarnCallWithHandler
tarnCallWithHandler:
    sub $40, %rsp
    .seh_stackalloc 40
    .seh_endprologue
    .seh_handler tarnFrameHandler, @except
    mov %rdx, 32(%rsp)
    call tarnRunStep
    nop                     # A return address inside the epilogue would not be covered by the handler.
    add $40, %rsp
    ret
    .seh_endproc

    .seh_proc tarnCallOnStack
tarnCallOnStack:
    push %rbp
    .seh_pushreg %rbp
    mov %rsp, %rbp
    .seh_setframe %rbp, 0
    .seh_endprologue
    lea -32(%rdx), %rsp
    call tarnRunStep
    leave
    ret
    .seh_endproc
)");
#else
// The system finds a handler in a chain of records {next, handler} that starts at fs:0. These functions have no unwind
// data, so the search for a catch clause ends here and no C++ exception can leave a stale record in the chain.
//
// The stack of tarnCallWithHandler while the body runs, one 4-byte word a line; the handler gets the record's address
// as its frame. The two unused words above the record keep the copy of the filter four pointers above it, where the
// 64-bit frame has the filter too, so that one kFilterSlot serves both. The unused word below the record brings what
// the function pushes, with its return address, to 32 bytes, so tarnRunStep finds the stack aligned as it was found.
//
//     frame + 28   filter               second argument
//     frame + 24   body                 first argument
//     frame + 20   return address
//     frame + 16   filter               frame[kFilterSlot]
//     frame + 12   unused
//     frame +  8   unused
//     frame +  4   _tarnFrameHandler
//     frame +  0   next record          fs:0 points here
//     frame -  4   unused
//     frame -  8   body                 tarnRunStep's argument
asm(R"(
    .text
_tarnCallWithHandler:
    push 8(%esp)            # The filter.
    sub $8, %esp
    push $_tarnFrameHandler
    push %fs:0
    mov %esp, %fs:0
    sub $4, %esp
    push 28(%esp)           # The body.
    call _tarnRunStep
    add $8, %esp
    pop %fs:0
    add $16, %esp
    ret

_tarnCallOnStack:
    push %ebp
    mov %esp, %ebp
    mov 12(%ebp), %esp
    sub $12, %esp
    push 8(%ebp)
    call _tarnRunStep
    leave
    ret
)");
#endif

namespace {

/// An overflow has to leave the system room to find the handler. Only 64-bit Wine leaves too little by itself.
void leaveRoomForDispatch()
{
#ifdef _WIN64
    constexpr ULONG kRoom = 32 * 1024;

    ULONG guarantee = kRoom;
    SetThreadStackGuarantee(&guarantee);

    // Wine commits the whole stack at once, and does not move the guard page up to where the guarantee begins.
    MEMORY_BASIC_INFORMATION stack{};
    if (!VirtualQuery(&guarantee, &stack, sizeof stack))
        return;
    void* const guardPage = static_cast<std::byte*>(stack.AllocationBase) + kRoom;
    DWORD previous = 0;
    if (threadBlock().StackLimit < guardPage)
        VirtualProtect(guardPage, 1, PAGE_READWRITE | PAGE_GUARD, &previous);
#endif
}

} // namespace

void callFiltered(const Step& body, const FaultFilter& filter)
{
    tarnCallWithHandler(&body, &filter);
}

bool attempt(const Step& step)
{
    // The runtime's longjmp unwinds through the system, which lets system code release what it holds.
    std::jmp_buf start;
    if (setjmp(start))
        return false;
    callFiltered(step, [&](EXCEPTION_POINTERS&) { std::longjmp(start, 1); });
    return true;
}

SpareStack::SpareStack() : m_outerHandlers(threadBlock().ExceptionList)
{
    leaveRoomForDispatch();
}

void SpareStack::run(const Step& step)
{
    // The chain of handlers must climb the stack, so those of the deeper frames are hidden meanwhile.
    const auto handlers = std::exchange(threadBlock().ExceptionList, m_outerHandlers);
    tarnCallOnStack(&step, std::end(m_room));
    threadBlock().ExceptionList = handlers;
}

NT_TIB& threadBlock()
{
    NT_TIB* block;
#ifdef _WIN64
    asm volatile("mov %%gs:%c1, %0" : "=r"(block) : "i"(offsetof(NT_TIB, Self)));
#else
    asm volatile("mov %%fs:%c1, %0" : "=r"(block) : "i"(offsetof(NT_TIB, Self)));
#endif
    return *block;
}
