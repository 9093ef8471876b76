#include "host/EmbeddedXml.h"
#include "paths/BuildTreePath.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {

// The framework picks documents by these names in this order; the table must match.
const char* const kDocuments[] = {"DeviceGEV.xml", "DataStreamGEV.xml", "System.xml", "Interface.xml",
                                  "nivra_host.xml"};

// The host device document is written by the build; the module documents are sources.
std::string SourcePath(const char* name) {
    if (std::strcmp(name, "nivra_host.xml") == 0) {
        return testing_support::BuildTreePath(NIVRA_HOST_XML_PATH);
    }
    return std::string(testing_support::BuildTreePath(NIVRA_HOST_XML_DIR)) + "/" + name;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The SHA-1 of a system tool, so that the build's own computation is checked against
// something that does not share its code.
std::string Sha1sumOf(const std::string& path) {
    // The path is built from the source tree; refuse anything the single quotes would not hold.
    if (path.find('\'') != std::string::npos) {
        ADD_FAILURE() << "unquotable path " << path;
        return {};
    }
    const std::string command = "sha1sum '" + path + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) {
        ADD_FAILURE() << "popen failed for " << command;
        return {};
    }
    std::array<char, 128> line{};
    if (std::fgets(line.data(), static_cast<int>(line.size()), pipe.get()) == nullptr) {
        ADD_FAILURE() << "no output from " << command;
        return {};
    }
    return std::string(line.data()).substr(0, 40);
}

bool IsLowerHex(const std::string& text) {
    for (const char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)) && (c < 'a' || c > 'f')) {
            return false;
        }
    }
    return true;
}

TEST(EmbeddedXml, TableListsTheModuleDocumentsInLookupOrder) {
    ASSERT_EQ(kEmbeddedXmlTableSize, std::size(kDocuments));
    for (size_t i = 0; i < kEmbeddedXmlTableSize; ++i) {
        EXPECT_STREQ(kEmbeddedXmlTable[i].name, kDocuments[i]) << "entry " << i;
    }
}

// Consumers read the document as one block of `size` bytes from a register: the blob must be
// laid out without gaps, each document closed by its own NUL.
TEST(EmbeddedXml, DocumentsLieBackToBackInTheStorage) {
    uint64_t expectedOffset = 0;
    for (size_t i = 0; i < kEmbeddedXmlTableSize; ++i) {
        const EmbeddedXmlEntry& entry = kEmbeddedXmlTable[i];
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(entry.offset, expectedOffset);
        uint64_t size = 0;
        EXPECT_EQ(getEmbeddedXml(entry.name, &size),
                  reinterpret_cast<const char*>(kEmbeddedXmlStorage + entry.offset));
        EXPECT_EQ(size, entry.size);
        expectedOffset = entry.offset + entry.size;
    }
}

TEST(EmbeddedXml, EachDocumentIsOneTextClosedByItsNul) {
    for (const char* name : kDocuments) {
        SCOPED_TRACE(name);
        uint64_t size = 0;
        const char* text = getEmbeddedXml(name, &size);
        ASSERT_NE(text, nullptr);
        ASSERT_GT(size, 1u);
        EXPECT_EQ(text[size - 1], '\0');
        EXPECT_EQ(std::strlen(text), size - 1) << "a NUL before the end cuts the document short";
        EXPECT_EQ(std::strncmp(text, "<?xml", 5), 0) << "the document must open with its XML declaration";
    }
}

TEST(EmbeddedXml, EmbeddedBytesAreTheSourceDocuments) {
    for (const char* name : kDocuments) {
        SCOPED_TRACE(name);
        uint64_t size = 0;
        const char* text = getEmbeddedXml(name, &size);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::string(text, size - 1), ReadFile(SourcePath(name)));
    }
}

TEST(EmbeddedXml, SizePointerIsOptional) {
    for (const char* name : kDocuments) {
        EXPECT_NE(getEmbeddedXml(name, nullptr), nullptr) << name;
    }
}

// Only an exact, whole, case-sensitive name counts; everything else is a missing document.
TEST(EmbeddedXml, OtherNamesFindNothingAndLeaveTheSizeAlone) {
    const char* const names[] = {
        "system.xml",       // letter case
        "System.xm",        // prefix
        "System.xml ",      // trailing byte
        "System",           // no extension
        "xml/System.xml",   // path
        "GenTLSystem.xml",  // the served file name is not a document name
        "Nivra_host.xml",   // letter case of the host device document
        "RemoteDevice.xml", // the served file name of the host device document
        "",
        nullptr,
    };
    for (const char* name : names) {
        SCOPED_TRACE(name != nullptr ? name : "(null)");
        uint64_t size = 0x5A5A5A5A5A5A5A5Aull;
        EXPECT_EQ(getEmbeddedXml(name, &size), nullptr);
        EXPECT_EQ(size, 0x5A5A5A5A5A5A5A5Aull);
        EXPECT_EQ(getEmbeddedXml(name, nullptr), nullptr);
        const char* sha1 = getEmbeddedXmlSha1(name);
        ASSERT_NE(sha1, nullptr);
        EXPECT_STREQ(sha1, "");
    }
}

TEST(EmbeddedXml, Sha1IsFortyLowerCaseHexDigitsPerDocument) {
    for (size_t i = 0; i < kEmbeddedXmlTableSize; ++i) {
        const EmbeddedXmlEntry& entry = kEmbeddedXmlTable[i];
        SCOPED_TRACE(entry.name);
        const std::string sha1 = getEmbeddedXmlSha1(entry.name);
        EXPECT_EQ(sha1, entry.sha1);
        EXPECT_EQ(sha1.size(), 40u);
        EXPECT_TRUE(IsLowerHex(sha1)) << sha1;
        for (size_t j = 0; j < i; ++j) {
            EXPECT_STRNE(entry.sha1, kEmbeddedXmlTable[j].sha1) << "same SHA-1 as " << kEmbeddedXmlTable[j].name;
        }
    }
}

// The SHA-1 covers the document without its NUL, exactly as a file on disk would hash.
TEST(EmbeddedXml, Sha1MatchesSha1sumOfTheSourceDocument) {
    for (const char* name : kDocuments) {
        SCOPED_TRACE(name);
        EXPECT_EQ(getEmbeddedXmlSha1(name), Sha1sumOf(SourcePath(name)));
    }
}

}  // namespace
