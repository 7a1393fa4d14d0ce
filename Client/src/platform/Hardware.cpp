#include "platform/Hardware.h"

#include "platform/Handle.h"

#include <cstring>

#include <cpuid.h>
#include <windows.h>

#include <ntddscsi.h>
#include <winioctl.h>
#include <winternl.h>

extern "C" {
NTSTATUS NTAPI NtOpenSection(HANDLE* section, ACCESS_MASK access, OBJECT_ATTRIBUTES* attributes);
NTSTATUS NTAPI NtMapViewOfSection(HANDLE section, HANDLE process, void** base, ULONG_PTR zeroBits, SIZE_T commitSize,
                                  LARGE_INTEGER* offset, SIZE_T* viewSize, DWORD inherit, ULONG type, ULONG protection);
NTSTATUS NTAPI NtUnmapViewOfSection(HANDLE process, void* base);
}

namespace platform {
namespace {

constexpr DWORD kMiniportIdentify = 0x001B0501;

// The system's two records end in a one-byte stand-in for the data that follows them.
constexpr size_t kCommandSize = sizeof(SENDCMDINPARAMS) - 1;
constexpr size_t kAnswerHeaderSize = sizeof(SENDCMDOUTPARAMS) - 1;

Handle openDevice(const std::string& name)
{
    return adoptHandle(CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, 0, nullptr));
}

bool control(const Handle& device, DWORD code, void* in, DWORD inSize, void* out, DWORD outSize)
{
    DWORD returned = 0;
    return device && DeviceIoControl(device.get(), code, in, inSize, out, outSize, &returned, nullptr);
}

void appendBytes(std::string& out, unsigned word)
{
    out.append(reinterpret_cast<const char*>(&word), sizeof word);
}

} // namespace

std::vector<IdentifyData> identifyDisksBySmart()
{
    std::vector<IdentifyData> disks;
    for (BYTE drive = 0; drive < 4; ++drive) {
        const Handle device = openDevice(R"(\\.\PhysicalDrive)" + std::to_string(drive));
        GETVERSIONINPARAMS version{};
        if (!control(device, SMART_GET_VERSION, nullptr, 0, &version, sizeof version) || !version.bIDEDeviceMap)
            continue;

        SENDCMDINPARAMS command{};
        command.cBufferSize = IDENTIFY_BUFFER_SIZE;
        command.bDriveNumber = drive;
        command.irDriveRegs.bSectorCountReg = 1;
        command.irDriveRegs.bSectorNumberReg = 1;
        command.irDriveRegs.bDriveHeadReg = drive % 2 ? 0xB0 : 0xA0;
        command.irDriveRegs.bCommandReg = version.bIDEDeviceMap >> drive & 0x10 ? ATAPI_ID_CMD : ID_CMD;

        struct {
            char header[kAnswerHeaderSize];
            IdentifyData data;
        } answer{};
        if (control(device, SMART_RCV_DRIVE_DATA, &command, kCommandSize, &answer, sizeof answer))
            disks.push_back(answer.data);
    }
    return disks;
}

std::vector<IdentifyData> identifyDisksByMiniport()
{
    std::vector<IdentifyData> disks;
    for (int controller = 0; controller < 2; ++controller) {
        const Handle device = openDevice(R"(\\.\Scsi)" + std::to_string(controller) + ':');
        for (BYTE drive = 0; drive < 2; ++drive) {
            // The answer overwrites the command.
            struct {
                SRB_IO_CONTROL header;
                char body[sizeof(SENDCMDOUTPARAMS) + IDENTIFY_BUFFER_SIZE];
            } request{};
            request.header.HeaderLength = sizeof request.header;
            std::memcpy(request.header.Signature, "SCSIDISK", sizeof request.header.Signature);
            request.header.Timeout = 10000;
            request.header.ControlCode = kMiniportIdentify;
            request.header.Length = sizeof request.body;

            SENDCMDINPARAMS command{};
            command.bDriveNumber = drive;
            command.irDriveRegs.bCommandReg = ID_CMD;
            std::memcpy(request.body, &command, kCommandSize);

            if (control(device, IOCTL_SCSI_MINIPORT, &request, sizeof request.header + kCommandSize, &request,
                        sizeof request))
                std::memcpy(disks.emplace_back().data(), request.body + kAnswerHeaderSize, IDENTIFY_BUFFER_SIZE);
        }
    }
    return disks;
}

std::string identifyProcessor()
{
    // __get_cpuid first tests that the processor has the instruction, so it cannot fault.
    unsigned unused = 0;
    unsigned features = 0;
    unsigned vendor[3] = {};
    if (!__get_cpuid(0, &unused, &vendor[0], &vendor[2], &vendor[1]) ||
        !__get_cpuid(1, &unused, &unused, &unused, &features))
        return {};

    std::string identity;
    for (const unsigned word : {features, vendor[0], vendor[1], vendor[2]})
        appendBytes(identity, word);
    return identity;
}

std::string readFirmwareArea()
{
    constexpr LONGLONG kStart = 0xF0000;
    constexpr SIZE_T kSize = 0xFFFF;
    constexpr DWORD kViewShare = 1;

    UNICODE_STRING name;
    RtlInitUnicodeString(&name, LR"(\Device\PhysicalMemory)");
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
    HANDLE opened = nullptr;
    if (!NT_SUCCESS(NtOpenSection(&opened, SECTION_MAP_READ, &attributes)))
        return {};
    const Handle section(opened);

    void* view = nullptr;
    LARGE_INTEGER offset{.QuadPart = kStart};
    SIZE_T size = kSize;
    if (!NT_SUCCESS(NtMapViewOfSection(section.get(), GetCurrentProcess(), &view, 0, kSize, &offset, &size, kViewShare,
                                       0, PAGE_READONLY)))
        return {};
    std::string area(static_cast<const char*>(view), kSize);
    NtUnmapViewOfSection(GetCurrentProcess(), view);
    return area;
}

} // namespace platform
