#include "upnp/Listing.h"

#include "DLL_TARN.h"
#include "platform/HostMemory.h"

#include <algorithm>

bool Listing::copyTo(UPnPMappingResult& record) const
{
    // The block holds the list's items, and after them every text with its NUL.
    size_t size = device_xml.size() + 1 + error_text.size() + 1;
    for (const std::string& line : mapping_lines)
        size += sizeof(TarnText) + line.size() + 1;

    void* const storage = platform::allocateForHost(size);
    if (!storage) {
        record = {0, {"", 0}, {nullptr, 0}, {"", 0}, nullptr};
        return false;
    }

    auto* const items = static_cast<TarnText*>(storage);
    char* next = reinterpret_cast<char*>(items + mapping_lines.size());
    const auto store = [&next](const std::string& text) {
        const TarnText stored{next, static_cast<unsigned>(text.size())};
        next = std::copy_n(text.c_str(), text.size() + 1, next);
        return stored;
    };
    for (size_t i = 0; i < mapping_lines.size(); ++i)
        items[i] = store(mapping_lines[i]);

    record = {.status = static_cast<int>(state),
              .description = store(device_xml),
              .mappingLines = {items, static_cast<unsigned>(mapping_lines.size())},
              .errorText = store(error_text),
              .storage = storage};
    return true;
}
