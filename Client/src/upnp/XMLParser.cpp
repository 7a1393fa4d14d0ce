// From text to a tree of XMLNode: a tokenizer, and a recursive descent over its tokens.
#include "upnp/XMLNode.h"

#include <algorithm>
#include <utility>

namespace {

constexpr std::string_view kWhiteSpace = " \t\n\r";

struct Delimiters {
    std::string_view opening; ///< Matched in either case.
    std::string_view closing; ///< Matched exactly.
};

constexpr Delimiters kClearSections[] = {
    {"<![CDATA[", "]]>"}, {"<PRE>", "</PRE>"}, {"<Script>", "</Script>"}, {"<!--", "-->"}, {"<!DOCTYPE", ">"},
};

struct Entity {
    std::string_view reference;
    char character;
};

constexpr Entity kEntities[] = {{"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&apos;", '\''}, {"&quot;", '"'}};

enum class TokenKind { End, Text, Quoted, Equals, TagOpen, DeclarationOpen, EndTagOpen, TagClose, SelfClose, Clear };

struct Token {
    TokenKind kind;
    std::string_view text;
    const Delimiters* clearSection = nullptr;
};

/// The longer come before those they start with.
constexpr Token kPunctuation[] = {
    {TokenKind::SelfClose, "/>"}, {TokenKind::EndTagOpen, "</"}, {TokenKind::DeclarationOpen, "<?"},
    {TokenKind::TagOpen, "<"},    {TokenKind::Equals, "="},      {TokenKind::TagClose, ">"},
};

bool isOneOf(char character, std::string_view set)
{
    return set.find(character) != std::string_view::npos;
}

bool startsWithInAnyCase(std::string_view text, std::string_view start)
{
    return isSameXMLName(text.substr(0, start.size()), start);
}

bool endsText(std::string_view rest)
{
    return rest.empty() || isOneOf(rest[0], kWhiteSpace) || isOneOf(rest[0], "<=>") || rest.starts_with("/>");
}

/// Whether an end tag closes the element: the tag's name begins with the element's, and a name ends there. The tag's
/// name is a whole text token, and a '>' came after it; a text token ends only where white space, '<', '=', '>' or
/// "/>" follows, and each of these ends a name. Of the characters that end a name, only '/' can stand inside a token.
/// So the element's name must be all of the token or be followed by a '/', and whatever follows that is overlooked.
bool closes(std::string_view endTag, const XMLNode& element)
{
    const std::string& name = element->name;
    return !name.empty() && startsWithInAnyCase(endTag, name) &&
           (endTag.size() == name.size() || endTag[name.size()] == '/');
}

/// The '?' of a declaration's "?>" reaches the parser as the end of the last token before the '>'.
std::string_view withoutClosingMark(const XMLNode& element, std::string_view token)
{
    if (element->isDeclaration && token.ends_with('?'))
        token.remove_suffix(1);
    return token;
}

XMLNode findFirstElement(const XMLNode& place, std::string_view name)
{
    for (int index = 0;; ++index) {
        XMLNode child = place.childAt(index);
        if (child.isEmpty() || isSameXMLName(child->name, name))
            return child;
        if (child->isDeclaration)
            return findFirstElement(child, name);
    }
}

} // namespace

class XMLNode::Parser {
public:
    explicit Parser(std::string_view text) : m_text(text), m_rest(text) {}

    /// Empty after a fatal error.
    XMLNode parseDocument();

    /// The error, and the line and column that were reached.
    XMLParseResult outcome() const;

private:
    enum class Step {
        GoOn,   ///< The element's content follows.
        Closed, ///< The element is complete.
        Stop,   ///< The text has ended, or a fatal error is set.
    };

    Token nextToken();
    Token takeText();
    std::string_view take(size_t length);
    void skipWhiteSpace();

    Step parseElement(XMLNode element, int depth);
    Step parseStartTag(XMLNode& element);
    Step parseAttributeValue(XMLNode& element, std::string_view name);
    Step parseContent(XMLNode& element, int depth);
    Step parseChild(XMLNode& parent, bool isDeclaration, int depth);
    Step parseEndTag(XMLNode& element, std::string_view lastText);
    Step parseClearSection(XMLNode& element, const Delimiters& delimiters);
    Step fail(XMLError error);

    const std::string_view m_text;
    std::string_view m_rest;
    XMLError m_error = XMLError::None;

    /// An end tag that did not match the element it ended. It closes each enclosing element until one has its name.
    std::string_view m_pendingEndTag;
};

// ---- Tokens

Token XMLNode::Parser::nextToken()
{
    skipWhiteSpace();
    if (m_rest.empty())
        return {TokenKind::End, m_rest};

    for (const Delimiters& section : kClearSections)
        if (startsWithInAnyCase(m_rest, section.opening))
            return {TokenKind::Clear, take(section.opening.size()), &section};

    for (const Token& mark : kPunctuation)
        if (m_rest.starts_with(mark.text))
            return {mark.kind, take(mark.text.size())};

    // A quote that is not closed before the next tag is ordinary text, like the one in "it's".
    if (const char quote = m_rest[0]; quote == '"' || quote == '\'') {
        const size_t end = m_rest.find_first_of(quote == '"' ? "\"<" : "'<", 1);
        if (end != std::string_view::npos && m_rest[end] == quote) {
            const Token quoted{TokenKind::Quoted, take(end + 1)};
            skipWhiteSpace();
            return quoted;
        }
    }
    return takeText();
}

Token XMLNode::Parser::takeText()
{
    size_t length = 1;
    while (!endsText(m_rest.substr(length)))
        ++length;
    const Token token{TokenKind::Text, take(length)};
    if (!m_rest.empty() && isOneOf(m_rest[0], kWhiteSpace))
        take(1);
    return token;
}

std::string_view XMLNode::Parser::take(size_t length)
{
    const std::string_view taken = m_rest.substr(0, length);
    m_rest.remove_prefix(taken.size());
    return taken;
}

void XMLNode::Parser::skipWhiteSpace()
{
    take(m_rest.find_first_not_of(kWhiteSpace));
}

// ---- Elements

XMLNode XMLNode::Parser::parseDocument()
{
    XMLNode document;
    document.m_element = std::make_shared<XMLElement>();
    parseContent(document, 0);
    return m_error == XMLError::None || m_error == XMLError::MismatchedEndTag ? document : XMLNode();
}

XMLNode::Parser::Step XMLNode::Parser::parseElement(XMLNode element, int depth)
{
    const Step step = parseStartTag(element);
    return step == Step::GoOn ? parseContent(element, depth) : step;
}

XMLNode::Parser::Step XMLNode::Parser::parseStartTag(XMLNode& element)
{
    // The name of an attribute that may yet get a value, empty while none is held. No text token is empty, so empty
    // and not empty are the two states of waiting for a name and holding one; after '=', parseAttributeValue takes
    // over. addAttribute passes over an empty name, which lets a new name or the tag's end hand on whatever is held.
    std::string_view name;
    for (;;) {
        switch (const Token token = nextToken(); token.kind) {
        case TokenKind::End:
            return Step::Stop;
        case TokenKind::Text:
            element.addAttribute(std::string(std::exchange(name, token.text)), std::nullopt);
            break;
        case TokenKind::Equals:
            if (name.empty())
                return fail(XMLError::UnexpectedToken);
            if (parseAttributeValue(element, std::exchange(name, {})) == Step::Stop)
                return Step::Stop;
            break;
        case TokenKind::TagClose:
        case TokenKind::SelfClose:
            element.addAttribute(std::string(withoutClosingMark(element, name)), std::nullopt);
            return token.kind == TokenKind::SelfClose ? Step::Closed : Step::GoOn;
        default:
            return fail(XMLError::UnexpectedToken);
        }
    }
}

XMLNode::Parser::Step XMLNode::Parser::parseAttributeValue(XMLNode& element, std::string_view name)
{
    const Token token = nextToken();
    if (token.kind == TokenKind::End)
        return Step::Stop;
    if (token.kind != TokenKind::Text && token.kind != TokenKind::Quoted)
        return fail(XMLError::UnexpectedToken);

    auto value = decodeEntities(token.kind == TokenKind::Quoted ? token.text.substr(1, token.text.size() - 2)
                                                                : withoutClosingMark(element, token.text));
    if (!value)
        return fail(XMLError::UnknownEntity);
    element.addAttribute(std::string(name), std::move(value));
    return Step::GoOn;
}

XMLNode::Parser::Step XMLNode::Parser::parseContent(XMLNode& element, int depth)
{
    // The text since the last markup: one view over the input, from the start of its first token to the end of its
    // latest, stretched as tokens come. Tokens are views into the input with nothing but white space between them, so
    // this is all of the text up to the next markup with its trailing white space cut. None of the tokens it takes in
    // is empty, so an empty view means that no text is pending.
    std::string_view text;
    Step step = Step::GoOn;
    while (step == Step::GoOn) {
        switch (const Token token = nextToken(); token.kind) {
        case TokenKind::End:
            return Step::Stop;
        case TokenKind::Text:
        case TokenKind::Quoted:
        case TokenKind::Equals:
            text = text.empty() ? token.text : std::string_view(text.data(), token.text.data() + token.text.size());
            break;
        case TokenKind::TagOpen:
        case TokenKind::DeclarationOpen:
            element.addText(std::string(std::exchange(text, {})));
            step = parseChild(element, token.kind == TokenKind::DeclarationOpen, depth + 1);
            break;
        case TokenKind::Clear:
            element.addText(std::string(std::exchange(text, {})));
            step = parseClearSection(element, *token.clearSection);
            break;
        case TokenKind::EndTagOpen:
            return parseEndTag(element, text);
        case TokenKind::TagClose:
        case TokenKind::SelfClose:
            return fail(XMLError::UnexpectedToken);
        }
    }
    return step;
}

XMLNode::Parser::Step XMLNode::Parser::parseChild(XMLNode& parent, bool isDeclaration, int depth)
{
    const Token name = nextToken();
    if (name.kind != TokenKind::Text)
        return fail(XMLError::MissingName);
    if (depth > kDeepestNesting)
        return fail(XMLError::TooDeep);
    if (parseElement(parent.addChild(std::string(name.text), isDeclaration), depth) == Step::Stop)
        return Step::Stop;

    if (m_pendingEndTag.empty())
        return Step::GoOn;
    if (parent->name.empty())
        return fail(XMLError::Unmatched);
    if (closes(m_pendingEndTag, parent))
        m_pendingEndTag = {};
    return Step::Closed;
}

XMLNode::Parser::Step XMLNode::Parser::parseEndTag(XMLNode& element, std::string_view lastText)
{
    // Only text before an end tag is decoded, so a stray '&' in the HTTP headers before a document does no harm.
    auto decoded = decodeEntities(lastText);
    if (!decoded)
        return fail(XMLError::UnknownEntity);
    element.addText(std::move(*decoded));

    const Token name = nextToken();
    if (name.kind != TokenKind::Text || nextToken().kind != TokenKind::TagClose)
        return fail(XMLError::MalformedEndTag);
    if (!closes(name.text, element)) {
        m_error = XMLError::MismatchedEndTag;
        m_pendingEndTag = name.text;
    }
    return Step::Closed;
}

XMLNode::Parser::Step XMLNode::Parser::parseClearSection(XMLNode& element, const Delimiters& delimiters)
{
    const size_t length = m_rest.find(delimiters.closing);
    if (length == std::string_view::npos)
        return fail(XMLError::Unmatched);
    element.addClearSection(std::string(take(length)), delimiters.opening, delimiters.closing);
    take(delimiters.closing.size());
    return Step::GoOn;
}

XMLNode::Parser::Step XMLNode::Parser::fail(XMLError error)
{
    m_error = error;
    return Step::Stop;
}

XMLParseResult XMLNode::Parser::outcome() const
{
    const std::string_view read = m_text.substr(0, m_text.size() - m_rest.size());
    const size_t lineStart = read.rfind('\n') + 1;
    return {m_error, static_cast<int32_t>(std::count(read.begin(), read.end(), '\n') + 1),
            static_cast<int32_t>(read.size() - lineStart + 1)};
}

// ---- What callers see

XMLNode XMLNode::parseText(const char* text, std::string_view firstElement, XMLParseResult* result)
{
    const auto failed = [result](XMLParseResult why) {
        if (result)
            *result = why;
        return XMLNode();
    };
    if (!text)
        return failed({XMLError::NoText});

    Parser parser(text);
    const XMLNode document = parser.parseDocument();
    if (document.isEmpty())
        return failed(parser.outcome());

    XMLNode found = firstElement.empty() ? document : findFirstElement(document, firstElement);
    if (found.isEmpty())
        return failed({XMLError::FirstElementNotFound});
    if (result)
        result->error = parser.outcome().error;
    return found;
}

std::optional<std::string> XMLNode::decodeEntities(std::string_view text)
{
    std::string decoded;
    for (size_t at; (at = text.find('&')) != std::string_view::npos;) {
        decoded += text.substr(0, at);
        text.remove_prefix(at);
        const Entity* entity = std::find_if(std::begin(kEntities), std::end(kEntities), [text](const Entity& known) {
            return startsWithInAnyCase(text, known.reference);
        });
        if (entity == std::end(kEntities))
            return std::nullopt;
        decoded += entity->character;
        text.remove_prefix(entity->reference.size());
    }
    return decoded += text;
}
