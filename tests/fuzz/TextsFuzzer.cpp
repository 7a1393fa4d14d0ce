// The input as a language file, and as an answer of the index service.
#include "base/CConfigFile.h"
#include "base/File.h"
#include "base/Language.h"
#include "base/Text.h"
#include "discovery/IndexProtocol.h"
#include "fakes/FakeProcess.h"
#include "transport/CStringTokenizer.h"

#include <cstdlib>

#include <sys/mman.h>

namespace {

// Aborts instead of using assert, so the checks also hold in a build with NDEBUG, and the fuzzer
// records the input as a crash.
void require(bool condition)
{
    if (!condition)
        std::abort();
}

// Makes the entries public, so that the loop below can walk through what the parser stored.
struct Store : CConfigFile {
    using CConfigFile::CConfigFile;
    using CConfigFile::m_entries;
};

void readAsLanguageFile(std::string_view input)
{
    // The memory file is made once per process. Opening it again with "wb" empties it, so nothing
    // of a longer earlier input stays behind.
    static const std::string path = "/proc/self/fd/" + std::to_string(memfd_create("texts", 0));
    std::fwrite(input.data(), 1, input.size(), openFile(path, "wb").get());

    Store store(path);
    store.load();
    for (const auto& [key, value] : store.m_entries) {
        // A value must be one unbroken piece of the input, trimmed at both ends.
        require(value.size() < 1023 && value == TrimLeft(TrimRight(value)) && input.find(value) != input.npos);
        // Every key looked up here exists, so no lookup enters a default into the map while the
        // loop walks through it. An empty key yields the default, not the stored value, hence the
        // exception.
        require(key.empty() || store.getString(key, nullptr) == value);
        store.getInt(key, CConfigFile::kRequired);
    }
    require(!store.isIncomplete());

    loadLanguageStore(path);
    require(GetMessageText("LoginSucc", "") == store.getString("LoginSucc", "", "KERNEL"));
}

void readAsIndexAnswer(std::string_view input)
{
    const IndexAnswer answer = IndexAnswer::parse(input);
    // The query would otherwise take a valid answer for none at all.
    require(!IsIndexAnswerValid(input) || !answer.code.value_or("").empty());
    GetIndexResultText(answer.code);
    // This also runs for an answer that is not valid, so parse must leave no server that cannot be
    // split.
    for (const std::string& server : CStringTokenizer(answer.servers, ';').remainingTokens())
        require(splitHostAndPort(server).has_value());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fake::discardLogs = true;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    readAsLanguageFile(input);
    readAsIndexAnswer(input);
    return 0;
}
