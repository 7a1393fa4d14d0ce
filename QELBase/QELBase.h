// QELBase.dll: the support library that lies beside the host. Any thread may call any of its functions.
//
// A memory log is a page of named shared memory with a few named slots in it. All processes of a Windows session that
// open a log of one name see the same slots, which keep their contents while any handle to the log is open.
#pragma once

#include <cstdint>

extern "C" {

/// 32 lower-case hexadecimal digits, valid until the calling thread's next call.
const char* __cdecl MD5Sum(const char* text);

/// A null name means the client's own log; a peer's log has the peer's name. Returns 0 on failure.
uint32_t __cdecl CreateShareMemLog(const char* name);

void __cdecl ReleaseShareMemLog(uint32_t log);

/// The slot of that name, made and zeroed at its first use, or null. Kind 8 is a text of `size` bytes, at most 256;
/// kind 1 is a single byte, whatever the size.
void* __cdecl GetShareMemLogBuf(uint32_t log, const char* item, int kind, int size);

/// Appends the number and a comma to a text. The oldest numbers go when it is full.
void __cdecl AddItemToCircularStringBuffer(int item, char* buffer, int size);
}
