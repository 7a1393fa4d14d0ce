// All that a router can say. The input is a row of texts with a NUL between them: the description, then the answers
// to a listing. Each also goes through the XML parser alone.
#include "DLL_TARN.h"
#include "fakes/FakeProcess.h"
#include "fakes/FakeRouter.h"
#include "upnp/CNatClient.h"
#include "upnp/XMLNode.h"

#include <cstdio>
#include <cstdlib>

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

// Checks the links that the parser builds between nodes, from the document at depth 0 downwards. A
// tree that is too deep aborts before the recursion goes further.
void checkTree(const XMLNode& node, int depth)
{
    require(depth <= XMLNode::kDeepestNesting);
    // An element with one child, two attributes and one text must have four entries in its order.
    require(node->order.size() ==
            node->children.size() + node->attributes.size() + node->texts.size() + node->clearSections.size());
    for (const XMLNode& child : node->children) {
        // Compares addresses, so a parent that is merely an equal copy fails.
        require(child->parent == node.operator->());
        checkTree(child, depth + 1);
    }
}

void parse(const std::string& text)
{
    XMLParseResult result;
    const XMLNode document = XMLNode::parseText(text.c_str(), {}, &result);
    // A mismatched end tag is the one error that still leaves a tree. After any other error the
    // document must be empty.
    require(document.isEmpty() == (result.error != XMLError::None && result.error != XMLError::MismatchedEndTag));
    if (!document.isEmpty())
        checkTree(document, 0);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fake::discardLogs = true;
    require(std::freopen("/dev/null", "w", stdout)); // A listing prints its lines.
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Starts with one text, so even an empty input gives a description. Each NUL opens another:
    // "a", NUL, NUL, "b" becomes "a", "" and "b".
    std::vector<std::string> answers(1);
    for (const char byte : std::span(data, size))
        byte ? answers.back().push_back(byte) : void(answers.emplace_back());
    for (const std::string& answer : answers)
        parse(answer);

    fake::router = {};
    // The search always succeeds, so every run gets as far as the description without the input
    // having to spell out this answer.
    fake::router.searchAnswers = {{{}, "HTTP/1.1 200 OK\r\nLOCATION: http://192.168.1.1/root.xml\r\n"}};
    fake::router.answer = [&answers, next = size_t{0}](const std::string&) mutable {
        // Once the texts are used up the router answers with an error.
        return next < answers.size() ? answers[next++] : "HTTP/1.1 500";
    };

    CNatClient nat;
    nat.init();
    if (nat.discovery() && nat.get_description() && nat.parser_description())
        nat.soap_list_mappings();

    const Listing& listing = nat.results();
    // These must hold whichever step failed and cut the chain short.
    require(listing.state == NatState::Ended && listing.error_text.ends_with('\n'));
    // The first answer goes to the description, so three texts allow at most two mapping lines.
    require(listing.mapping_lines.size() < answers.size() && fake::router.openSockets == 0);

    UPnPMappingResult record;
    require(listing.copyTo(record) && record.errorText.data == listing.error_text);
    // The record's storage belongs to the caller, and the texts have to be compared before it is
    // released.
    std::free(record.storage);
    return 0;
}
