// The log files beside the host's executable. Any thread may write; a line is on disk when the call returns.
// Callers end their lines themselves. No line may show the password or IKeyValue.
#pragma once

#include "base/Text.h"

/// The folder of the host's executable, without a closing backslash.
std::string GetExeDir();

/// Always writes to QEL.LOG.
void ErrorLog(const char* format, ...) PRINTF_LIKE(1, 2);

/// Writes to QEL.LOG while debugging is on. A macro, so that a disabled line does not even evaluate its arguments.
#define DebugLog(...) (IsDebugEnabled() ? writeDebugLine(__VA_ARGS__) : void())
void writeDebugLine(const char* format, ...) PRINTF_LIKE(1, 2);

/// True with the file C:\EnableDebug, with a debug level, or while another process has the shared flag set.
bool IsDebugEnabled();

/// The debug level's switch. Turning it on writes a banner to STUN.LOG.
void switchDebugLog(bool on);

/// One line in VPN_Pkt_Dump.LOG, when the file C:\EnableDebugPrintPkt exists.
void DumpPacket(bool outgoing, const char* peer, const char* data, int length);

/// Whether the file C:\QEL_EnableDebug exists.
bool IsQelDebugEnabled();

/// Writes to QELBase.log when IsQelDebugEnabled.
void BaseDllLog(const char* format, ...) PRINTF_LIKE(1, 2);
