// A payload is a list of fields, each ended by ';'. The first names the message. Inside a field, '\' stands before
// each ';', ',' and '\'. A raw field is not escaped, so it can only come last.
#pragma once

#include "transport/CBiDirectionString.h"

#include <optional>
#include <string>

class CMessageBuilder {
public:
    explicit CMessageBuilder(std::string_view name, std::initializer_list<std::string_view> fields = {});

    // A field that does not fit is left empty.
    void addField(std::string_view text);
    void addStringField(const std::string& text) { addField(text); }
    void addRawField(std::string_view bytes);

    /// Whether anything has been left out.
    bool overflowed() const { return m_overflowed; }

    const CBiDirectionString& buffer() const { return m_payload; }

    static std::string escape(std::string_view text);

private:
    void append(std::string_view bytes);

    CBiDirectionStringEx m_payload;
    bool m_overflowed = false;
};

/// Reads a payload in place. The fields point into the buffer, which the parser changes and does not own.
class CMessageParser {
public:
    /// None when the field is missing.
    using Field = std::optional<std::string_view>;

    /// The buffer must end with the separator and a NUL; any other makes an empty parser. Sub-separators are simply
    /// part of a field: whoever reads such a list splits it.
    explicit CMessageParser(std::span<char> buffer, char separator = ';');

    bool isEmpty() const { return m_buffer.empty(); }

    Field firstField();
    Field nextField();

    /// All that is unread, as it is: a raw field with its separator and the NUL.
    Field restOfMessage();

    size_t position() const { return m_position; }

    /// The first separator that is not escaped, before any NUL; -1 when there is none.
    static int findSeparator(std::string_view text, char separator);

    /// Drops the escape characters in place, and returns what is left.
    static std::string_view unescape(std::span<char> field);

private:
    Field takeFieldAt(size_t start);

    std::span<char> m_buffer;
    char m_separator;
    size_t m_position = 0;
};
