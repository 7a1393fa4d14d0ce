#include "crash/ReportText.h"

#include <cstdarg>
#include <cstring>

namespace {

constexpr DWORD kBufferSize = 8192;
constexpr DWORD kLongestPiece = 1024;

char printBuffer[kBufferSize + 1]; // The formatter ends even the longest piece with a NUL.
DWORD pendingBytes = 0;

} // namespace

void ReportPrintf(HANDLE report, const char* format, ...)
{
    if (pendingBytes > kBufferSize - kLongestPiece)
        flushReport(report);

    char* const piece = printBuffer + pendingBytes;
    va_list arguments;
    va_start(arguments, format);
    wvsprintfA(piece, format, arguments);
    va_end(arguments);
    pendingBytes += static_cast<DWORD>(strnlen(piece, kLongestPiece));
}

void flushReport(HANDLE report)
{
    DWORD written = 0;
    WriteFile(report, printBuffer, pendingBytes, &written, nullptr);
    pendingBytes = 0;
}

TimeText timeText(const FILETIME& time)
{
    constexpr int kFirstDosYear = 1980;

    TimeText text{};
    FILETIME local;
    WORD date = 0;
    WORD clock = 0;
    if (FileTimeToLocalFileTime(&time, &local) && FileTimeToDosDateTime(&local, &date, &clock))
        wsprintfA(text.data(), "%d/%d/%d %02d:%02d:%02d", (date >> 5) & 0xF, date & 0x1F, (date >> 9) + kFirstDosYear,
                  clock >> 11, (clock >> 5) & 0x3F, (clock & 0x1F) * 2);
    return text;
}
