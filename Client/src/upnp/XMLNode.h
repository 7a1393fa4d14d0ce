// A small, lenient XML reader for what routers send.
//
// It does not validate: names match in either case, end tags may be missing, a namespace prefix is just part of the
// name, and text before the first tag (HTTP headers, say) is taken as text. A declaration has no end tag, so whatever
// follows "<?xml ...?>" becomes its children.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class XMLError : int32_t {
    None = 0,
    MismatchedEndTag = 1, ///< The only error that leaves a tree.
    MissingName = 4,
    MalformedEndTag = 5,
    Unmatched = 7, ///< A clear section without its closing text, or an end tag without an open element.
    UnexpectedToken = 8,
    NoText = 10,
    FirstElementNotFound = 12,
    UnknownEntity = 13,
    TooDeep = 14,
};

struct XMLParseResult {
    XMLError error = XMLError::None;
    /// Where a fatal error was met, counted from 1; 0 for one that has no place. Other parses leave them alone.
    int32_t line = 0;
    int32_t column = 0;
};

struct XMLElement;

/// A counted reference to an element, or the empty node. Every lookup that finds nothing gives the empty node, and
/// every lookup works on it, so a path needs checking only at its end. A tree belongs to one thread.
class XMLNode {
public:
    /// Parsing and freeing both recurse, once per level.
    static constexpr int kDeepestNesting = 64;

    XMLNode() = default;

    /// The document node or, given `firstElement`, the top-level element of that name. Empty after a fatal error.
    static XMLNode parseText(const char* text, std::string_view firstElement = {}, XMLParseResult* result = nullptr);

    /// Replaces the five predefined entity references; nothing when there is any other.
    static std::optional<std::string> decodeEntities(std::string_view text);

    bool isEmpty() const { return !m_element; }
    void assign(const XMLNode& other) { m_element = other.m_element; }
    void release() { m_element.reset(); }

    /// The node must not be empty.
    const XMLElement* operator->() const { return m_element.get(); }

    /// Searches from `*position`, and moves that past the child when there is one.
    XMLNode findChild(std::string_view name, int* position = nullptr) const;
    XMLNode findNthChild(std::string_view name, int n) const;
    XMLNode childAt(int index) const;
    int countChildren(std::string_view name) const;

    /// Null when there is no such text. Valid while the element lives and gets no further text.
    const char* textAt(int index) const;

    /// Text 0, which is all the content of a leaf; empty when there is none.
    std::string_view text() const;

    // These add nothing to the empty node, nor for a name or a text that is empty.
    XMLNode addChild(std::string name, bool isDeclaration);
    void addText(std::string text);
    void addAttribute(std::string name, std::optional<std::string> value);

    /// The value may be empty. The two delimiters are not copied.
    void addClearSection(std::string value, std::string_view opening, std::string_view closing);

private:
    class Parser;
    friend struct XMLElement;

    std::shared_ptr<XMLElement> m_element;
};

struct XMLElement {
    struct Attribute {
        std::string name;
        std::optional<std::string> value;
    };

    /// A comment, CDATA or the like, whose content is kept as it stands.
    struct ClearSection {
        std::string_view opening;
        std::string value;
        std::string_view closing;
    };

    enum class Kind : uint8_t { Child, Attribute, Text, ClearSection };

    struct Item {
        Kind kind;
        size_t index; ///< Into the list of that kind.
    };

    ~XMLElement();

    std::string name; ///< Empty for the document node.
    bool isDeclaration = false;
    const XMLElement* parent = nullptr; ///< Null for the document node, and once the parent has gone.
    std::vector<XMLNode> children;
    std::vector<std::string> texts;
    std::vector<ClearSection> clearSections;
    std::vector<Attribute> attributes;
    std::vector<Item> order; ///< The entries of the four lists, as they were added.
};

/// Whether two names are equal but for the case of A to Z. The second byte of a double-byte character is no letter.
bool isSameXMLName(std::string_view a, std::string_view b);
