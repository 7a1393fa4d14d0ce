// A host compiled for Microsoft's C++ ABI and linked with the import library. It logs in as carol and returns whatever
// reaches its socket 10 to the sender, until its standard input ends. The exit status is 0, or the number of the step
// that failed.

// The header's structures keep their layout under any packing, which the host's build may set.
#pragma pack(1)
#include "DLL_TARN.h"

// Without a Windows SDK or a C runtime, the little that is needed of either is declared here.
extern "C" {
void* __stdcall GetStdHandle(long which);
int __stdcall ReadFile(void* file, void* buffer, unsigned long size, unsigned long* read, void* overlapped);
[[noreturn]] void __stdcall ExitProcess(unsigned status);

int _purecall()
{
    ExitProcess(100);
}
}

void operator delete(void*) noexcept {}

namespace {

class Echo final : public CZorvaSocket {
public:
    explicit Echo(CZorvaSocket& socket) : m_socket(socket) {}

    int Send(const char* peer, const char* data, int length, int) override
    {
        return m_socket.Send(peer, data, length, 0);
    }
    void SetRecvSink(CZorvaSocket*, int) override { ExitProcess(101); }
    void Close() override { ExitProcess(102); }

private:
    CZorvaSocket& m_socket;
};

void waitForEndOfInput()
{
    constexpr long kStandardInput = -10;
    char byte = 0;
    unsigned long read = 0;
    while (ReadFile(GetStdHandle(kStandardInput), &byte, 1, &read, nullptr) != 0 && read != 0) {
    }
}

unsigned run()
{
    if (VPNLogIn("office", "carol", "singer", nullptr) != 1)
        return 1;
    CZorvaSocket* socket = nullptr;
    if (CreateZorvaSocket(&socket, 10) != 1)
        return 2;
    Echo echo(*socket);
    socket->SetRecvSink(&echo, 0);
    waitForEndOfInput();
    socket->Close();
    return VPNLogOut() == 1 ? 0 : 3;
}

} // namespace

extern "C" void start()
{
    ExitProcess(run());
}
