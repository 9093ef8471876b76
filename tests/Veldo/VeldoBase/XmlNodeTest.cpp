// The XML handle: loading, reading, navigation that skips comments and declarations, search.
#include "XmlNode.h"

#include <GenICam/GCException.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

using Veldo::CXmlNode;

// Returns the handle after parsing, positioned on the root element; a parse failure throws out of
// here.
CXmlNode Load(const char* text) {
    CXmlNode node;
    node.LoadFromString(text);
    return node;
}

TEST(XmlNode, LoadsOntoTheRootElementPastDeclarationsAndComments) {
    const CXmlNode root = Load("<?xml version=\"1.0\"?><!-- note --><settings a=\"1\"><x/></settings>");
    EXPECT_TRUE(root.IsNode());
    EXPECT_EQ(root.GetName(), "settings");
    // The root's parent is the unnamed document node, whose own parent is null. GetRoot called on
    // the root returns the element, not the document.
    const CXmlNode document = root.GetParent();
    EXPECT_TRUE(document.IsNode());
    EXPECT_EQ(document.GetName(), "") << "the document node has no name";
    EXPECT_TRUE(document.GetParent().IsNull());
    EXPECT_EQ(root.GetRoot().GetName(), "settings");
}

TEST(XmlNode, ValuesTextsAndAttributes) {
    // Element a has two attributes that differ only in case; lookup and attribute iteration keep
    // them apart, in document order.
    const CXmlNode root =
        Load("<r><a name=\"A\" Name=\"B\">text</a><b><!-- c -->after</b><c>only</c><d><e>1</e></d></r>");
    const CXmlNode a = root.GetFirstChild();
    EXPECT_EQ(a.GetValue(), "text");
    EXPECT_EQ(a.GetAttribute("Name").GetValue(), "B") << "names are case-sensitive";
    EXPECT_EQ(a.GetAttribute("name").GetValue(), "A");
    EXPECT_TRUE(a.GetAttribute("NAME").IsNull());
    const CXmlNode first = a.GetFirstAttribute();
    EXPECT_TRUE(first.IsAttribute());
    EXPECT_EQ(first.GetName(), "name");
    EXPECT_EQ(first.GetNextAttribute().GetName(), "Name");
    EXPECT_FALSE(first.GetNextAttribute().GetNextAttribute().IsAttribute());
    // GetNextAttribute on an element handle gives null, and an attribute's parent is null too.
    EXPECT_TRUE(a.GetNextAttribute().IsNull()) << "a node handle has no next attribute";
    EXPECT_TRUE(first.GetParent().IsNull());

    const CXmlNode b = a.GetNextSibling();
    // GetValue gives text only when an element's first child is text; a leading comment or a child
    // element gives an empty string.
    EXPECT_EQ(b.GetValue(), "") << "the first child is a comment";
    // c's first child is its text, which appears as a node with an empty name.
    const CXmlNode textNode = b.GetNextSibling().GetFirstChild();
    EXPECT_TRUE(textNode.IsNode());
    EXPECT_EQ(textNode.GetName(), "");
    EXPECT_EQ(b.GetNextSibling().GetNextSibling().GetValue(), "") << "the first child is an element";

    // MoveTo calls change the handle in place and report success; moving past the last sibling
    // returns false and leaves the handle null.
    CXmlNode walker = root;
    EXPECT_TRUE(walker.MoveToFirstChild());
    EXPECT_TRUE(walker.MoveToNextSibling());
    EXPECT_EQ(walker.GetName(), "b");
    EXPECT_TRUE(walker.MoveToNextSibling());
    EXPECT_TRUE(walker.MoveToNextSibling());
    EXPECT_FALSE(walker.MoveToNextSibling());
    EXPECT_TRUE(walker.IsNull());
    // Navigating from a default handle gives null rather than throwing.
    EXPECT_TRUE(CXmlNode().GetFirstChild().IsNull());
}

// FindAll checks the start node, searches its children before moving on to the next sibling, and
// skips the comment between siblings. It appends to found and returns the new total.
TEST(XmlNode, FindAllVisitsInPreOrderFromTheNodeAndItsFollowingSiblings) {
    const CXmlNode root = Load("<r><s id=\"1\"><s id=\"2\"/></s><!-- s --><t><s id=\"3\"/></t><s id=\"4\"/></r>");
    std::vector<CXmlNode> found;
    EXPECT_EQ(root.GetFirstChild().FindAll("s", found), 4u);
    std::string ids;
    for (const auto& node : found)
        ids += node.GetAttribute("id").GetValue().c_str();
    EXPECT_EQ(ids, "1234");
    // Starting from t, which GetNextSibling reaches past the comment, adds s 3 and s 4 to the four
    // already held, giving 6.
    EXPECT_EQ(root.GetFirstChild().GetNextSibling().FindAll("s", found), 6u) << "appends: t's child and 4";
}

TEST(XmlNode, BrokenTextsThrowWithTheParserErrorNumber) {
    // Empty, unclosed and mismatched texts each throw a RuntimeException whose description starts
    // with the fixed prefix and carries a nonzero error number.
    for (const char* bad : {"", "<a>", "<a></b>"}) {
        SCOPED_TRACE(bad);
        CXmlNode node;
        try {
            node.LoadFromString(bad);
            ADD_FAILURE() << "loaded";
        } catch (const GenICam::RuntimeException& e) {
            const std::string text = e.GetDescription();
            // rfind from position 0 finds the prefix only at the start, so 0 means the description
            // begins with it.
            EXPECT_EQ(text.rfind("CXmlNode::LoadFromString failed, Error=", 0), 0u) << text;
            EXPECT_NE(text, "CXmlNode::LoadFromString failed, Error=0");
        }
    }
    CXmlNode node;
    // A file that cannot be read also throws.
    EXPECT_THROW(node.LoadFromFile("/nonexistent/veldo.xml"), GenICam::RuntimeException);
}

}  // namespace
