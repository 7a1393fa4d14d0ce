#include "upnp/XMLNode.h"

#include <gtest/gtest.h>

namespace {

/// The element and all in it, in document order: name(@attribute=[value] [text] child() {clear section}).
std::string outline(const XMLNode& node)
{
    std::string items;
    for (const auto [kind, index] : node->order) {
        items += items.empty() ? "" : " ";
        switch (kind) {
        case XMLElement::Kind::Child:
            items += outline(node->children[index]);
            break;
        case XMLElement::Kind::Attribute:
            items += "@" + node->attributes[index].name;
            if (const auto& value = node->attributes[index].value)
                items += "=[" + *value + "]";
            break;
        case XMLElement::Kind::Text:
            items += "[" + node->texts[index] + "]";
            break;
        case XMLElement::Kind::ClearSection:
            const XMLElement::ClearSection& section = node->clearSections[index];
            items +=
                "{" + std::string(section.opening) + "|" + section.value + "|" + std::string(section.closing) + "}";
        }
    }
    return (node->isDeclaration ? "?" : "") + node->name + "(" + items + ")";
}

TEST(XMLParser, ReadsWhatItCan)
{
    const struct {
        const char* text;
        const char* tree;
        XMLError error = XMLError::None;
    } cases[] = {
        {"", "()"},
        {"<?xml version=\"1.0\"?><root><b/></root>", "(?xml(@version=[1.0] root(b())))"},
        {"<?xml a=b?><?c d?>", "(?xml(@a=[b] ?c(@d)))"},
        {"<a x y=1/>", "(a(@x @y=[1]))"},
        {"<a x = '&quot;v&quot; >' y=\"\" z?></A >", "(a(@x=[\"v\" >] @y=[] @z?))"},
        {"<a>\r\n one  = two/three\t</a>", "(a([one  = two/three]))"},
        {"<a>1 &lt;&GT;&amp;lt;&apos; 2</a>", "(a([1 <>&lt;' 2]))"},
        {"<a>x&amp;y<b/>&z<!-- c -->w</a>", "(a([x&amp;y] b() [&z] {<!--| c |-->} [w]))"},
        {"<a>\"p > q\" 'tis</a><b>'</b>", "(a([\"p > q\" 'tis]) b([']))"},
        {"<!doctype x><![CDATA[<&>]]><pre></PRE><script>s</Script>",
         "({<!DOCTYPE| x|>} {<![CDATA[|<&>|]]>} {<PRE>||</PRE>} {<Script>|s|</Script>})"},
        {"<a>tail", "(a())"},
        {"<a x=", "(a())"},
        {"<a></a/b>", "(a())"},
        {"<a><b><c></a><d/>", "(a(b(c())) d())", XMLError::MismatchedEndTag},
        {"<ab><a></ab><c/>", "(ab(a()) c())", XMLError::MismatchedEndTag},
        {"<a/></x><b/>", "(a())", XMLError::MismatchedEndTag},
    };
    for (const auto& [text, tree, error] : cases) {
        SCOPED_TRACE(text);
        XMLParseResult result{XMLError::NoText, -1, -1};
        const XMLNode document = XMLNode::parseText(text, {}, &result);
        ASSERT_FALSE(document.isEmpty());
        EXPECT_EQ(outline(document), tree);
        EXPECT_EQ(result.error, error);
        EXPECT_EQ(result.line, -1);
    }
}

TEST(XMLParser, GivesNoTreeAfterAFatalErrorAndSaysWhere)
{
    const struct {
        const char* text;
        XMLError error;
        int line, column;
    } cases[] = {
        {nullptr, XMLError::NoText, 0, 0},
        {"<>", XMLError::MissingName, 1, 3},
        {"<a><?", XMLError::MissingName, 1, 6},
        {"<a></>", XMLError::MalformedEndTag, 1, 7},
        {"<a></a b >", XMLError::MalformedEndTag, 1, 10},
        {"<a></b>", XMLError::Unmatched, 1, 8},
        {"<pre>x</pre>", XMLError::Unmatched, 1, 6},
        {"ab\nc>", XMLError::UnexpectedToken, 2, 3},
        {"<a>p /> q</a>", XMLError::UnexpectedToken, 1, 8},
        {"<a =1>", XMLError::UnexpectedToken, 1, 5},
        {"<a x=>", XMLError::UnexpectedToken, 1, 7},
        {"<a x 'y'\n>", XMLError::UnexpectedToken, 2, 1},
        {"<a>&#65;</a>", XMLError::UnknownEntity, 1, 11},
        {"<a x='&amp'>", XMLError::UnknownEntity, 1, 12},
    };
    for (const auto& [text, error, line, column] : cases) {
        SCOPED_TRACE(text ? text : "null");
        XMLParseResult result{XMLError::None, -1, -1};
        EXPECT_TRUE(XMLNode::parseText(text, {}, &result).isEmpty());
        EXPECT_EQ(std::tuple(result.error, result.line, result.column), std::tuple(error, line, column));
    }
}

TEST(XMLParser, RefusesNestingBeyondItsLimit)
{
    std::string text;
    for (int i = 0; i < XMLNode::kDeepestNesting; ++i)
        text += "<a>";
    EXPECT_FALSE(XMLNode::parseText(text.c_str()).isEmpty());

    XMLParseResult result;
    EXPECT_TRUE(XMLNode::parseText((text + "<a>").c_str(), {}, &result).isEmpty());
    EXPECT_EQ(result.error, XMLError::TooDeep);
}

TEST(XMLParser, LooksForTheFirstElementAtTheTopAndInsideDeclarations)
{
    EXPECT_EQ(XMLNode::parseText("HTTP/1.1 200 OK\r\n\r\n<?xml?><x/><?y?><a>1</a>", "A").text(), "1");

    for (const char* text : {"", "<x><a/></x>", "<?xml /><a/>"}) {
        XMLParseResult result{XMLError::None, -1, -1};
        EXPECT_TRUE(XMLNode::parseText(text, "a", &result).isEmpty()) << text;
        EXPECT_EQ(std::tuple(result.error, result.line, result.column),
                  std::tuple(XMLError::FirstElementNotFound, 0, 0));
    }
}

TEST(XMLNode, FindsChildrenByNameAndByPosition)
{
    const XMLNode list = XMLNode::parseText("<l><a>0</a><b>1</b><A>2</A></l>", "l");
    int position = 1;
    EXPECT_EQ(list.findChild("a", &position).text(), "2");
    EXPECT_EQ(position, 3);
    position = 2;
    EXPECT_TRUE(list.findChild("b", &position).isEmpty());
    EXPECT_EQ(position, 2);

    EXPECT_EQ(list.countChildren("a"), 2);
    EXPECT_EQ(list.findNthChild("a", 1).text(), "2");
    EXPECT_TRUE(list.findNthChild("a", 2).isEmpty());
    EXPECT_STREQ(list.childAt(1).textAt(0), "1");
    for (const int outside : {-1, 3}) {
        EXPECT_TRUE(list.childAt(outside).isEmpty());
        EXPECT_EQ(list.childAt(0).textAt(outside), nullptr);
    }
    EXPECT_EQ(list.findChild("none").findNthChild("a", 0).childAt(0).textAt(0), nullptr);
}

TEST(XMLNode, DoesNotTakeTheSecondByteOfACharacterForALetter)
{
    const XMLNode document = XMLNode::parseText("<\x81Gx/>");
    EXPECT_EQ(document.countChildren("\x81GX"), 1);
    EXPECT_EQ(document.countChildren("\x81gx"), 0);
}

TEST(XMLNode, AnElementOutlivesItsDocument)
{
    XMLNode document = XMLNode::parseText("<a><b><c>x</c></b></a>");
    XMLNode inner = document.childAt(0);
    inner.assign(inner->children[0]);
    EXPECT_EQ(inner->parent->name, "a");

    document.release();
    EXPECT_EQ(inner->parent, nullptr);
    EXPECT_EQ(outline(inner), "b(c([x]))");
}

} // namespace
