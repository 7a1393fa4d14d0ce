#include "discovery/IndexProtocol.h"

#include "base/Text.h"
#include "platform/Resolver.h"
#include "transport/CStringTokenizer.h"

namespace {

bool isUnreserved(char byte)
{
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
           byte == '-' || byte == '_' || byte == '.' || byte == '~';
}

std::string percentEncoded(std::string_view value)
{
    std::string encoded;
    for (const char byte : value)
        encoded += isUnreserved(byte) ? std::string(1, byte) : '%' + hexText({&byte, 1}, HexCase::Upper);
    return encoded;
}

std::string firstWord(std::string_view text)
{
    std::string word(TrimLeft(text));
    for (const char* blank : {"\t", "\n", "\r"})
        ReplaceAll(word, blank, " ");
    return word.substr(0, word.find(' '));
}

} // namespace

std::string IndexQuery::path() const
{
    return formatText("/group/client_group_ip.php?group_name=%s&user_name=%s&passwd=%s&vendor=%s%s",
                      percentEncoded(group).c_str(), percentEncoded(user).c_str(), percentEncoded(password).c_str(),
                      percentEncoded(vendor).c_str(), suffixes.c_str());
}

IndexAnswer IndexAnswer::parse(std::string_view text)
{
    CStringTokenizer fields(text, ';');
    IndexAnswer answer;
    answer.header = fields.nextToken();
    if (const auto code = fields.nextToken())
        answer.code = firstWord(*code);

    const std::vector<std::string> rest = fields.remainingTokens();
    for (size_t i = 0; i + 1 < rest.size() && !rest[i].empty() && !rest[i + 1].empty(); i += 2)
        answer.servers += rest[i] + ':' + rest[i + 1] + ';';
    return answer;
}

bool IsIndexAnswerValid(std::string_view text)
{
    const IndexAnswer answer = IndexAnswer::parse(TrimLeft(text));
    return answer.header == "AuthResult" && answer.code && !answer.code->empty();
}

bool IsValidIPv4String(const std::string& text)
{
    return !text.empty() && platform::isNumericAddress(text);
}

std::string ResolveHostToIP(const std::string& host)
{
    return host.empty() || IsValidIPv4String(host) ? host : platform::lookUpHost(host).value_or("");
}
