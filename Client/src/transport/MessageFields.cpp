#include "transport/MessageFields.h"

namespace {

constexpr char kEscape = '\\';
constexpr std::string_view kSpecialCharacters = "\\;,";

} // namespace

CMessageBuilder::CMessageBuilder(std::string_view name, std::initializer_list<std::string_view> fields)
{
    if (!name.empty())
        addField(name);
    for (const std::string_view field : fields)
        addField(field);
}

void CMessageBuilder::addField(std::string_view text)
{
    addRawField(escape(text));
}

void CMessageBuilder::addRawField(std::string_view bytes)
{
    append(bytes);
    append(";");
}

void CMessageBuilder::append(std::string_view bytes)
{
    const size_t before = m_payload.view().size();
    m_payload.push_end(bytes);
    if (m_payload.view().size() != before + bytes.size())
        m_overflowed = true;
}

std::string CMessageBuilder::escape(std::string_view text)
{
    std::string escaped;
    for (const char byte : text) {
        if (kSpecialCharacters.find(byte) != std::string_view::npos)
            escaped += kEscape;
        escaped += byte;
    }
    return escaped;
}

CMessageParser::CMessageParser(std::span<char> buffer, char separator) : m_separator(separator)
{
    if (buffer.size() >= 2 && buffer.back() == '\0' && buffer[buffer.size() - 2] == separator)
        m_buffer = buffer;
}

CMessageParser::Field CMessageParser::firstField()
{
    return takeFieldAt(0);
}

CMessageParser::Field CMessageParser::nextField()
{
    return takeFieldAt(m_position);
}

CMessageParser::Field CMessageParser::takeFieldAt(size_t start)
{
    const std::span<char> rest = m_buffer.subspan(start);
    const int length = findSeparator({rest.data(), rest.size()}, m_separator);
    if (length < 0)
        return std::nullopt;
    m_position = start + length + 1;
    return unescape(rest.first(length));
}

CMessageParser::Field CMessageParser::restOfMessage()
{
    const std::span<char> rest = m_buffer.subspan(m_position);
    m_position = m_buffer.size();
    return rest.empty() ? std::nullopt : Field({rest.data(), rest.size()});
}

int CMessageParser::findSeparator(std::string_view text, char separator)
{
    bool escaped = false;
    for (size_t i = 0; i < text.size() && text[i] != '\0'; ++i) {
        if (text[i] == separator && !escaped)
            return static_cast<int>(i);
        escaped = text[i] == kEscape && !escaped;
    }
    return -1;
}

std::string_view CMessageParser::unescape(std::span<char> field)
{
    size_t length = 0;
    bool escaped = false;
    for (const char byte : field) {
        escaped = byte == kEscape && !escaped;
        if (!escaped)
            field[length++] = byte;
    }
    return {field.data(), length};
}
