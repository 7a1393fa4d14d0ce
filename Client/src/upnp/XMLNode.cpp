#include "upnp/XMLNode.h"

#include "base/Text.h"
#include "platform/CodePage.h"

namespace {

constexpr char folded(char letter)
{
    return letter >= 'A' && letter <= 'Z' ? static_cast<char>(letter - 'A' + 'a') : letter;
}

template <typename T>
void append(XMLElement& element, XMLElement::Kind kind, std::vector<T>& list, T entry)
{
    element.order.push_back({kind, list.size()});
    list.push_back(std::move(entry));
}

} // namespace

bool isSameXMLName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    bool isTrailByte = false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (isTrailByte ? a[i] != b[i] : folded(a[i]) != folded(b[i]))
            return false;
        isTrailByte = !isTrailByte && platform::isLeadByte(a[i]);
    }
    return true;
}

XMLElement::~XMLElement()
{
    for (const XMLNode& child : children)
        child.m_element->parent = nullptr;
}

XMLNode XMLNode::findChild(std::string_view name, int* position) const
{
    for (int index = position ? *position : 0;; ++index) {
        XMLNode child = childAt(index);
        if (child.isEmpty())
            return {};
        if (isSameXMLName(child->name, name)) {
            if (position)
                *position = index + 1;
            return child;
        }
    }
}

XMLNode XMLNode::findNthChild(std::string_view name, int n) const
{
    int position = 0;
    XMLNode child = findChild(name, &position);
    for (; n > 0 && !child.isEmpty(); --n)
        child = findChild(name, &position);
    return child;
}

XMLNode XMLNode::childAt(int index) const
{
    return m_element && index >= 0 && index < std::ssize(m_element->children) ? m_element->children[index] : XMLNode();
}

int XMLNode::countChildren(std::string_view name) const
{
    int count = 0;
    for (int position = 0; !findChild(name, &position).isEmpty();)
        ++count;
    return count;
}

const char* XMLNode::textAt(int index) const
{
    return m_element && index >= 0 && index < std::ssize(m_element->texts) ? m_element->texts[index].c_str() : nullptr;
}

std::string_view XMLNode::text() const
{
    return orEmpty(textAt(0));
}

XMLNode XMLNode::addChild(std::string name, bool isDeclaration)
{
    if (!m_element || name.empty())
        return {};
    XMLNode child;
    child.m_element = std::make_shared<XMLElement>();
    child.m_element->name = std::move(name);
    child.m_element->isDeclaration = isDeclaration;
    child.m_element->parent = m_element.get();
    append(*m_element, XMLElement::Kind::Child, m_element->children, child);
    return child;
}

void XMLNode::addText(std::string text)
{
    if (m_element && !text.empty())
        append(*m_element, XMLElement::Kind::Text, m_element->texts, std::move(text));
}

void XMLNode::addAttribute(std::string name, std::optional<std::string> value)
{
    if (m_element && !name.empty())
        append(*m_element, XMLElement::Kind::Attribute, m_element->attributes, {std::move(name), std::move(value)});
}

void XMLNode::addClearSection(std::string value, std::string_view opening, std::string_view closing)
{
    if (m_element)
        append(*m_element, XMLElement::Kind::ClearSection, m_element->clearSections,
               {opening, std::move(value), closing});
}
