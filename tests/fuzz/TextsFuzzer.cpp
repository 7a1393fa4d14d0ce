// The input as a language file, and as an answer of the index service.
#include "base/File.h"
#include "base/Language.h"
#include "discovery/IndexProtocol.h"
#include "transport/CStringTokenizer.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    std::fwrite(data, 1, size, openFile(GetLanguageFilePath(), "wb").get());
    loadLanguageStore(GetLanguageFilePath());
    if (GetMessageText("LoginSucc", "").size() > 1023)
        std::abort();

    const IndexAnswer answer = IndexAnswer::parse(input);
    if (IsIndexAnswerValid(input) && answer.code.value_or("").empty())
        std::abort(); // The query would take a valid answer for none at all.
    GetIndexResultText(answer.code);
    for (const std::string& server : CStringTokenizer(answer.servers, ';').remainingTokens())
        splitHostAndPort(server);
    return 0;
}
