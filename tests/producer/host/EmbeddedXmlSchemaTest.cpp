// The documents the producer serves keep the GenICam schema's element order and forms, which
// readers built on the schema insist on and our own readers never notice.
#include "host/EmbeddedXml.h"
#include "support/GenApiSchemaOrder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testing_support::GenApiSchemaFaults;

// Puts each fault on its own indented line for the failure message; no faults give an empty text.
std::string Joined(const std::vector<std::string>& faults) {
    std::string text;
    for (const std::string& fault : faults) text += "\n  " + fault;
    return text;
}

// Each of the five served names must be found and must give no fault.
TEST(EmbeddedXmlSchema, EveryServedDocumentKeepsTheSchemaOrderAndForms) {
    // The four module documents and the host device document a consumer gets as the camera's.
    for (const char* name :
         {"DeviceGEV.xml", "DataStreamGEV.xml", "System.xml", "Interface.xml", "nivra_host.xml"}) {
        SCOPED_TRACE(name);
        uint64_t size = 0;
        // size counts the closing zero byte, so size - 1 characters go to the check.
        const char* text = getEmbeddedXml(name, &size);
        ASSERT_NE(text, nullptr);
        const std::vector<std::string> faults = GenApiSchemaFaults(std::string(text, size - 1));
        EXPECT_TRUE(faults.empty()) << faults.size() << " faults:" << Joined(faults);
    }
}

// The check itself: a check that finds nothing would pass every document.
const char kGuids[] =
    R"(ProductGuid="6E1F3C52-8A4D-4B7E-9C21-3D5A7F0B9E14" VersionGuid="1CA31FFB-5CE1-4A93-860E-9F85A73E8A14")";

// The trailing blank keeps these attributes apart from the GUIDs appended after them.
const char kNames[] = R"(ModelName="nivra" VendorName="Korvel" )";

// Wraps the nodes in a RegisterDescription root carrying the GenApi namespace. The default root
// has both names and both GUIDs; cases pass their own root text to spoil or drop one attribute.
std::string Document(const std::string& nodes, const std::string& root = kNames + std::string(kGuids)) {
    return "<?xml version=\"1.0\"?><RegisterDescription " + root +
           " xmlns=\"http://www.genicam.org/GenApi/Version_1_1\">" + nodes + "</RegisterDescription>";
}

// Nodes of many kinds, each written in the schema's order, must give no fault. The document covers
// repeated pFeature and pSelected, EnumEntry children with their own order, a node inside a Group,
// named pVariable elements, alternatives such as Min and pMax, and an Extension placed ahead of
// Visibility in a Register.
TEST(GenApiSchemaOrderCheck, NodesInTheSchemaOrderPass) {
    const std::string nodes = R"(
        <Category Name="Root"><ToolTip>t</ToolTip><pFeature>A</pFeature><pFeature>B</pFeature></Category>
        <Integer Name="A"><Visibility>Beginner</Visibility><pIsAvailable>R</pIsAvailable><Streamable>Yes</Streamable>
          <pValue>R</pValue><Min>0</Min><pMax>R</pMax><Unit>ms</Unit><Representation>Linear</Representation>
          <pSelected>B</pSelected><pSelected>C</pSelected></Integer>
        <Enumeration Name="B"><Streamable>Yes</Streamable>
          <EnumEntry Name="X"><pIsAvailable>R</pIsAvailable><Value>0</Value><Symbolic>X</Symbolic></EnumEntry>
          <EnumEntry Name="Y"><Value>1</Value></EnumEntry><pValue>R</pValue><pSelected>A</pSelected></Enumeration>
        <Group Comment="g">
          <Boolean Name="C"><pValue>R</pValue><OnValue>1</OnValue><OffValue>0</OffValue></Boolean></Group>
        <Register Name="R"><Extension><MaxLength>8</MaxLength></Extension><Visibility>Invisible</Visibility>
          <Address>0x0</Address><pLength>L</pLength><AccessMode>RO</AccessMode><pPort>Device</pPort>
          <Cachable>NoCache</Cachable></Register>
        <MaskedIntReg Name="M"><pAddress>A</pAddress><Length>4</Length><AccessMode>RO</AccessMode>
          <pPort>Device</pPort><LSB>0</LSB><MSB>7</MSB><Sign>Unsigned</Sign><Endianess>BigEndian</Endianess>
          </MaskedIntReg>
        <Converter Name="V"><Visibility>Invisible</Visibility><FormulaTo>FROM</FormulaTo><FormulaFrom>TO</FormulaFrom>
          <pValue>A</pValue><Unit>us</Unit><Slope>Increasing</Slope></Converter>
        <IntSwissKnife Name="K"><pVariable Name="A">A</pVariable><pVariable Name="B">B</pVariable>
          <Formula>A+B</Formula></IntSwissKnife>
        <Port Name="Device"/>)";
    // An empty list proves the check raises no false fault on any of these forms.
    const std::vector<std::string> faults = GenApiSchemaFaults(Document(nodes));
    EXPECT_TRUE(faults.empty()) << Joined(faults);
}

// Each case holds one stray; the first fault named is that one (elements after it may be
// named as well, as out of place against it).
TEST(GenApiSchemaOrderCheck, EachStrayFromTheSchemaIsFound) {
    // what names the trace, document is the whole text checked, and fault is the exact first fault
    // expected.
    struct Case {
        const char* what;
        std::string document;
        const char* fault;
    };
    // A std::string copy of kNames, so root texts can be built with +.
    const std::string names = kNames;
    // A fault text names the node's kind and Name, then the element found out of place and the one
    // it follows. Min and pMin fill one place, so both together is a fault, and Streamable has no
    // place in a Command at all. StructReg carries a Comment and no Name, so its name shows as ''.
    // Root attributes are checked for presence and form: GUIDs without braces and at full length,
    // and names without blanks that do not start with a digit.
    const Case cases[] = {
        {"Streamable after the value",
         Document(R"(<Integer Name="A"><pValue>R</pValue><Streamable>Yes</Streamable></Integer>)"),
         "Integer 'A': Streamable after pValue"},
        {"Streamable after a boolean's off value",
         Document(R"(<Boolean Name="A"><pValue>R</pValue><OnValue>1</OnValue><OffValue>0</OffValue>)"
                  R"(<Streamable>Yes</Streamable></Boolean>)"),
         "Boolean 'A': Streamable after OffValue"},
        {"Streamable after an enumeration's selected features",
         Document(R"(<Enumeration Name="A"><EnumEntry Name="X"><Value>0</Value></EnumEntry><pValue>R</pValue>)"
                  R"(<pSelected>B</pSelected><Streamable>Yes</Streamable></Enumeration>)"),
         "Enumeration 'A': Streamable after pSelected"},
        {"Extension after the common elements",
         Document(R"(<Register Name="R"><Visibility>Invisible</Visibility><Extension><MaxLength>8</MaxLength>)"
                  R"(</Extension><Address>0</Address><Length>8</Length><AccessMode>RO</AccessMode>)"
                  R"(<pPort>Device</pPort></Register>)"),
         "Register 'R': Extension after Visibility"},
        {"selected features before the value",
         Document(R"(<Integer Name="A"><DisplayName>A</DisplayName><pSelected>B</pSelected><pValue>R</pValue>)"
                  R"(</Integer>)"),
         "Integer 'A': pValue after pSelected"},
        {"selected features before the entries",
         Document(R"(<Enumeration Name="A"><pSelected>B</pSelected><EnumEntry Name="X"><Value>0</Value></EnumEntry>)"
                  R"(<pValue>R</pValue></Enumeration>)"),
         "Enumeration 'A': EnumEntry after pSelected"},
        {"representation before unit",
         Document(R"(<Integer Name="A"><pValue>R</pValue><Representation>Linear</Representation><Unit>ms</Unit>)"
                  R"(</Integer>)"),
         "Integer 'A': Unit after Representation"},
        {"the register's port before its address",
         Document(R"(<IntReg Name="R"><pPort>Device</pPort><Address>0</Address><Length>4</Length>)"
                  R"(<AccessMode>RO</AccessMode></IntReg>)"),
         "IntReg 'R': Address after pPort"},
        {"an entry's own order",
         Document(R"(<Enumeration Name="A"><EnumEntry Name="X"><Symbolic>X</Symbolic><Value>0</Value></EnumEntry>)"
                  R"(<pValue>R</pValue></Enumeration>)"),
         "EnumEntry 'X': Value after Symbolic"},
        {"a node inside a group",
         Document(R"(<Group Comment="g"><String Name="S"><pValue>R</pValue><Streamable>Yes</Streamable></String>)"
                  R"(</Group>)"),
         "String 'S': Streamable after pValue"},
        {"both alternatives of one place",
         Document(R"(<Integer Name="A"><pValue>R</pValue><Min>0</Min><pMin>R</pMin></Integer>)"),
         "Integer 'A': pMin after Min in the same place"},
        {"a command is never streamable",
         Document(R"(<Command Name="C"><Streamable>Yes</Streamable><pValue>R</pValue>)"
                  R"(<CommandValue>1</CommandValue></Command>)"),
         "Command 'C': Streamable has no place in it"},
        {"a kind without a known order", Document(R"(<StructReg Comment="s"><Address>0</Address></StructReg>)"),
         "StructReg '': no element order known for this kind"},
        {"a GUID in braces",
         Document("", names + R"(ProductGuid="{6E1F3C52-8A4D-4B7E-9C21-3D5A7F0B9E14}" )"
                             R"(VersionGuid="1CA31FFB-5CE1-4A93-860E-9F85A73E8A14")"),
         "ProductGuid \"{6E1F3C52-8A4D-4B7E-9C21-3D5A7F0B9E14}\" is not of the schema's form"},
        {"a GUID short of a digit",
         Document("", names + R"(ProductGuid="6E1F3C52-8A4D-4B7E-9C21-3D5A7F0B9E14" )"
                             R"(VersionGuid="1CA31FFB-5CE1-4A93-860E-9F85A73E8A1")"),
         "VersionGuid \"1CA31FFB-5CE1-4A93-860E-9F85A73E8A1\" is not of the schema's form"},
        {"a GUID missing", Document("", names + R"(ProductGuid="6E1F3C52-8A4D-4B7E-9C21-3D5A7F0B9E14")"),
         "VersionGuid missing"},
        {"a model name with a blank",
         Document("", std::string("ModelName=\"Nivra Simulator\" VendorName=\"Korvel\" ") + kGuids),
         "ModelName \"Nivra Simulator\" is not of the schema's form"},
        {"a model name starting with a digit",
         Document("", std::string("ModelName=\"3D\" VendorName=\"Korvel\" ") + kGuids),
         "ModelName \"3D\" is not of the schema's form"},
        {"a vendor name with a blank",
         Document("", std::string("ModelName=\"nivra\" VendorName=\"Korvel Optics\" ") + kGuids),
         "VendorName \"Korvel Optics\" is not of the schema's form"},
        {"a vendor name missing", Document("", std::string("ModelName=\"nivra\" ") + kGuids), "VendorName missing"},
    };
    // ASSERT_FALSE ends the case before front() could be read from an empty list.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::string> faults = GenApiSchemaFaults(c.document);
        ASSERT_FALSE(faults.empty());
        // Only the first fault is compared exactly; the whole list goes into the message when it
        // differs.
        EXPECT_EQ(faults.front(), c.fault) << Joined(faults);
    }
}

}  // namespace
