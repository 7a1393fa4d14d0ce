#include "crash/ReportSections.h"

#include "crash/CFileVersionInfo.h"
#include "crash/FaultFrames.h"
#include "crash/ReportText.h"
#include "platform/Handle.h"

namespace {

#ifdef _WIN64
constexpr uint64_t kAddressSpace = 1ULL << 47;
#else
constexpr uint64_t kAddressSpace = 1ULL << 32;
#endif

constexpr size_t kAllocationStep = 64 * 1024;
constexpr size_t kVersionTextSize = 199;

/// Read whole before any of it is printed, so that a fault leaves no half entry.
struct Module {
    IMAGE_NT_HEADERS headers;
    DWORD fileSize;
    TimeText fileTime;
    char company[kVersionTextSize];
    char product[kVersionTextSize];
    char description[kVersionTextSize];
    CFileVersionInfo::Version fileVersion;
    CFileVersionInfo::Version productVersion;
};

bool readHeaders(const void* base, Module& module)
{
    const auto& dos = *static_cast<const IMAGE_DOS_HEADER*>(base);
    if (dos.e_magic != IMAGE_DOS_SIGNATURE)
        return false;
    module.headers = *reinterpret_cast<const IMAGE_NT_HEADERS*>(static_cast<const char*>(base) + dos.e_lfanew);
    return module.headers.Signature == IMAGE_NT_SIGNATURE;
}

void readFileFacts(const char* path, Module& module)
{
    const platform::Handle file = platform::adoptHandle(
        CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return;
    module.fileSize = GetFileSize(file.get(), nullptr);
    FILETIME lastWrite;
    if (GetFileTime(file.get(), nullptr, nullptr, &lastWrite))
        module.fileTime = timeText(lastWrite);
}

void readVersion(const char* path, Module& module)
{
    const CFileVersionInfo version(path);
    version.getCompanyName(module.company, sizeof module.company);
    version.getProductName(module.product, sizeof module.product);
    version.getFileDescription(module.description, sizeof module.description);
    version.getFileVersion(module.fileVersion);
    version.getProductVersion(module.productVersion);
}

bool readModule(const void* base, const char* path, Module& module)
{
    bool isImage = false;
    const bool survived = attempt([&] {
        isImage = readHeaders(base, module);
        if (isImage) {
            readFileFacts(path, module);
            readVersion(path, module);
        }
    });
    return survived && isImage;
}

void writeModule(HANDLE report, int number, const char* path, const Module& module)
{
    const IMAGE_OPTIONAL_HEADER& image = module.headers.OptionalHeader;
    const auto& file = module.fileVersion;
    const auto& product = module.productVersion;

    ReportPrintf(report, "Module %d\r\n", number);
    ReportPrintf(report, "%s\r\n", path);
    ReportPrintf(report, "Image Base: 0x" HEX_WORD "  Image Size: 0x%08lx\r\n", uintptr_t{image.ImageBase},
                 image.SizeOfImage);
    ReportPrintf(report, "Checksum:   0x%08lx  Time Stamp: 0x%08lx\r\n", image.CheckSum,
                 module.headers.FileHeader.TimeDateStamp);
    ReportPrintf(report, "File Size:  %-10ld  File Time:  %s\r\n", module.fileSize, module.fileTime.data());
    ReportPrintf(report, "Version Information:\r\n");
    ReportPrintf(report, "   Company:    %s\r\n", module.company);
    ReportPrintf(report, "   Product:    %s\r\n", module.product);
    ReportPrintf(report, "   FileDesc:   %s\r\n", module.description);
    ReportPrintf(report, "   FileVer:    %d.%d.%d.%d\r\n", file[0], file[1], file[2], file[3]);
    ReportPrintf(report, "   ProdVer:    %d.%d.%d.%d\r\n", product[0], product[1], product[2], product[3]);
    ReportPrintf(report, "\r\n");
}

} // namespace

void writeModules(HANDLE report)
{
    int listed = 0;
    void* lastBase = nullptr;
    for (uint64_t address = 0; address < kAddressSpace;) {
        MEMORY_BASIC_INFORMATION region{};
        if (!VirtualQuery(reinterpret_cast<void*>(address), &region, sizeof region) || region.RegionSize == 0) {
            address += kAllocationStep;
            continue;
        }
        address += region.RegionSize;
        if (region.State != MEM_COMMIT || region.AllocationBase <= lastBase)
            continue;

        lastBase = region.AllocationBase;
        const ModulePath path(lastBase);
        Module module{};
        if (path && readModule(lastBase, path.full(), module))
            writeModule(report, ++listed, path.full(), module);
    }
}
