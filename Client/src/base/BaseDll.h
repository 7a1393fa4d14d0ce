#pragma once

#include "platform/DynamicLibrary.h"

#include <cstdint>
#include <string>

/// The bridge to QELBase.dll, which lies beside the host's executable. Without the library, or without one of its
/// functions, a call does nothing and gives an empty result.
class CBaseDll {
public:
    CBaseDll();

    std::string MD5Sum(const std::string& text) const;

    /// A null name means the client's own log. Returns 0 on failure.
    uint32_t CreateShareMemLog(const char* name) const;
    void ReleaseShareMemLog(uint32_t log) const;
    void* GetShareMemLogBuf(uint32_t log, const char* item, int kind, int size) const;
    void AddItemToCircularStringBuffer(int item, char* buffer, int size) const;

private:
    template <typename Result, typename... Arguments>
    Result forward(const char* function, Arguments... arguments) const;

    platform::DynamicLibrary m_library;
};

const CBaseDll& baseDll();
