#include "crash/ReportSections.h"

#include "base/Text.h"
#include "crash/FaultFrames.h"
#include "crash/Names.h"
#include "crash/ReportText.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace {

#ifdef _WIN64
constexpr auto kInstructionPointer = &CONTEXT::Rip;
constexpr auto kStackPointer = &CONTEXT::Rsp;
#else
constexpr auto kInstructionPointer = &CONTEXT::Eip;
constexpr auto kStackPointer = &CONTEXT::Esp;
#endif

constexpr size_t kCodeBytes = 16;
constexpr size_t kMostStackWords = 3072;
constexpr size_t kWordsPerLine = 4;

using Word = uintptr_t;

/// A segment register has 16 bits. The rest of its field in a 32-bit context may be left-over stack contents.
uint16_t selector(DWORD field)
{
    return LOWORD(field);
}

bool readMemory(uintptr_t address, void* out, size_t size)
{
    return attempt([&] { std::memcpy(out, reinterpret_cast<const void*>(address), size); });
}

ModulePath moduleHolding(uintptr_t address)
{
    MEMORY_BASIC_INFORMATION region{};
    const bool found = VirtualQuery(reinterpret_cast<void*>(address), &region, sizeof region);
    return ModulePath(found && region.State != MEM_FREE ? region.AllocationBase : nullptr);
}

void writeStackLine(HANDLE report, uintptr_t address, std::span<const Word> words)
{
    constexpr size_t kColumnWidth = 2 * sizeof(Word) + 1;

    ReportPrintf(report, "0x" HEX_WORD ": ", address);
    for (const Word word : words)
        ReportPrintf(report, HEX_WORD " ", word);

    char padding[kWordsPerLine * kColumnWidth + 1] = {};
    std::fill_n(padding, (kWordsPerLine - words.size()) * kColumnWidth, ' ');
    char characters[kWordsPerLine * sizeof(Word) + 1] = {};
    std::ranges::transform(std::as_bytes(words), characters,
                           [](std::byte byte) { return isPrintable(char(byte)) ? char(byte) : '.'; });
    ReportPrintf(report, "%s%s\r\n", padding, characters);
}

} // namespace

void writeHeadline(HANDLE report, const EXCEPTION_POINTERS& fault, const ModulePath& host, const char* label)
{
    const uint32_t code = fault.ExceptionRecord->ExceptionCode;
    const uint32_t segment = selector(fault.ContextRecord->SegCs);
    const uintptr_t instruction = fault.ContextRecord->*kInstructionPointer;
    ReportPrintf(report, "%s caused %s (0x%08x) \r\nin module %s at %04x:" HEX_WORD ".\r\n\r\n",
                 host.nameWithoutExtension().data(), exceptionName(code), code, moduleHolding(instruction).fileName(),
                 segment, instruction);
    ReportPrintf(report, "Exception handler called in %s.\r\n", label);
}

void writeAccessViolation(HANDLE report, const EXCEPTION_RECORD& record)
{
    if (record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record.NumberParameters > 1)
        ReportPrintf(report, "%s location " HEX_WORD " caused an access violation.\r\n",
                     record.ExceptionInformation[0] ? "Write to" : "Read from",
                     uintptr_t{record.ExceptionInformation[1]});
}

void writeRegisters(HANDLE report, const CONTEXT& context)
{
    ReportPrintf(report, "\r\nContext:\r\n");
#ifdef _WIN64
    ReportPrintf(report, "RDI:    0x" HEX_WORD "  RSI: 0x" HEX_WORD "  RAX:   0x" HEX_WORD "\r\n", context.Rdi,
                 context.Rsi, context.Rax);
    ReportPrintf(report, "RBX:    0x" HEX_WORD "  RCX: 0x" HEX_WORD "  RDX:   0x" HEX_WORD "\r\n", context.Rbx,
                 context.Rcx, context.Rdx);
    ReportPrintf(report, "R8:     0x" HEX_WORD "  R9:  0x" HEX_WORD "  R10:   0x" HEX_WORD "\r\n", context.R8,
                 context.R9, context.R10);
    ReportPrintf(report, "R11:    0x" HEX_WORD "  R12: 0x" HEX_WORD "  R13:   0x" HEX_WORD "\r\n", context.R11,
                 context.R12, context.R13);
    ReportPrintf(report, "R14:    0x" HEX_WORD "  R15: 0x" HEX_WORD "\r\n", context.R14, context.R15);
    ReportPrintf(report, "RIP:    0x" HEX_WORD "  RBP: 0x" HEX_WORD "  SegCs: 0x%08x\r\n", context.Rip, context.Rbp,
                 selector(context.SegCs));
    ReportPrintf(report, "EFlags: 0x%016lx  RSP: 0x" HEX_WORD "  SegSs: 0x%08x\r\n", context.EFlags, context.Rsp,
                 selector(context.SegSs));
#else
    ReportPrintf(report, "EDI:    0x%08lx  ESI: 0x%08lx  EAX:   0x%08lx\r\n", context.Edi, context.Esi, context.Eax);
    ReportPrintf(report, "EBX:    0x%08lx  ECX: 0x%08lx  EDX:   0x%08lx\r\n", context.Ebx, context.Ecx, context.Edx);
    ReportPrintf(report, "EIP:    0x%08lx  EBP: 0x%08lx  SegCs: 0x%08x\r\n", context.Eip, context.Ebp,
                 selector(context.SegCs));
    ReportPrintf(report, "EFlags: 0x%08lx  ESP: 0x%08lx  SegSs: 0x%08x\r\n", context.EFlags, context.Esp,
                 selector(context.SegSs));
#endif
}

void writeCodeBytes(HANDLE report, const CONTEXT& context)
{
    ReportPrintf(report, "\r\nBytes at CS:EIP:\r\n");
    for (size_t offset = 0; offset < kCodeBytes; ++offset) {
        uint8_t byte = 0;
        if (readMemory(context.*kInstructionPointer + offset, &byte, sizeof byte))
            ReportPrintf(report, "%02x ", byte);
        else
            ReportPrintf(report, "?? ");
    }
}

void writeStack(HANDLE report, const CONTEXT& context)
{
    ReportPrintf(report, "\r\n\r\nStack:\r\n");

    const uintptr_t first = context.*kStackPointer;
    const auto base = reinterpret_cast<uintptr_t>(threadBlock().StackBase);
    const size_t total = first < base ? std::min((base - first) / sizeof(Word), kMostStackWords) : 0;
    for (size_t done = 0; done < total; done += kWordsPerLine) {
        const uintptr_t address = first + done * sizeof(Word);
        const size_t count = std::min(kWordsPerLine, total - done);
        Word words[kWordsPerLine];
        if (!readMemory(address, words, count * sizeof(Word))) {
            ReportPrintf(report, "Exception encountered during stack dump.\r\n");
            return;
        }
        writeStackLine(report, address, {words, count});
    }
    ReportPrintf(report, "\r\n");
}
