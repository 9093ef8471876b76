// The bounds every GenApi reader checks before parsing: each one refused just past it and
// taken at it, and markup that holds no attributes or elements left out of the counts.
#include <xmlbounds/DocumentBounds.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using xmlbounds::DocumentBounds;
using xmlbounds::ExceededBound;

// Built from 200, 3, 2, 4; the messages below show these are the byte, element, per-element
// attribute and total attribute limits. They are small enough that a one-line document can cross
// each one.
constexpr DocumentBounds kSmall{200, 3, 2, 4};

TEST(DocumentBounds, EachBoundHoldsUpToItsValue) {
    struct Case {
        const char* label;
        std::string document;
        std::string exceeded;
    };
    // An empty expected string means no bound is exceeded; otherwise it is the exact message.
    // "attributes in all" has five attributes with none over two per element, and "elements" has
    // four elements, each one past its limit.
    const Case cases[] = {
        {"within every bound", "<a x='1' y='2'><b z='3'/></a>", ""},
        {"attributes on one element", "<a x='1' y='2' z='3'/>", "An element has more than 2 attributes."},
        {"attributes in all", "<a x='1' y='2'><b x='1' y='2'/><c x='1'/></a>",
         "The document has more than 4 attributes."},
        {"elements", "<a><b/><c/><d/></a>", "The document has more than 3 elements."},
        {"size", std::string(201, ' '), "The document is larger than 200 bytes."},
        {"size at the bound", std::string(200, ' '), ""},
        {"signs in quoted values", "<a x='a=b=c' y=\"=>=\"/>", ""},
        {"comments, CDATA, declarations, instructions and end tags",
         "<?xml a='1' b='2' c='3'?><!DOCTYPE a [<!ENTITY e 'x=y=z'>]><a><!-- <b x=1 y=2 z=3/> --><![CDATA[<c/><d/><e/>]]></a>",
         ""},
        {"markup left open", "<a><!-- <b x=1 y=2 z=3/>", ""},
    };
    // SCOPED_TRACE attaches the case label to any failure inside this iteration.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(ExceededBound(c.document, kSmall), c.exceeded);
    }
}

// Uses the default bounds: exactly kMaxAttributesPerElement attributes passes and one more fails,
// and a document one byte over kMaxDocumentBytes fails. The messages fix those bounds at 256 and
// 16777216.
TEST(DocumentBounds, TheSharedBoundsLieFarAboveARealDocument) {
    std::string attributes;
    for (size_t i = 0; i < xmlbounds::kMaxAttributesPerElement; ++i)
        attributes += " a" + std::to_string(i) + "=\"\"";
    EXPECT_EQ(ExceededBound("<RegisterDescription" + attributes + "/>"), "");
    EXPECT_EQ(ExceededBound("<RegisterDescription" + attributes + " b=\"\"/>"),
              "An element has more than 256 attributes.");
    EXPECT_EQ(ExceededBound(std::string(xmlbounds::kMaxDocumentBytes + 1, ' ')),
              "The document is larger than 16777216 bytes.");
}

}  // namespace
