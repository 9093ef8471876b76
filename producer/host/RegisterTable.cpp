/*
 * Reads a whole GenApi document into a string, checks it against the xmlbounds limits and parses
 * it with tinyxml2. A Visitor then walks the parsed document and inserts one RegisterEntry per
 * register node of the listed kinds. The visitor keeps exceptions out of tinyxml2's walk: it
 * records either a text failure or a caught conversion exception, and parseRegisterTable turns
 * that into a throw once the walk is over.
 */
#include "host/RegisterTable.h"

#include "api/GenTLTrace.h"
#include "register_layer/GenTLException.h"

#include <gentl/GenTL.h>
#include <tinyxml2.h>
#include <xmlbounds/DocumentBounds.h>

#include <algorithm>
#include <exception>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace ProducerHost {
namespace {

const std::vector<std::string> kRegisterNodeKinds = {"IntReg", "MaskedIntReg", "FloatReg", "StringReg", "StructReg"};

// Walks the document depth-first and stops collecting at the first unsupported node.
class Visitor : public tinyxml2::XMLVisitor {
public:
    Visitor(RegisterTable& table, std::vector<std::string> kinds) : table_(table), kinds_(std::move(kinds)) {}

    bool VisitEnter(const tinyxml2::XMLElement& element, const tinyxml2::XMLAttribute* /*firstAttribute*/) override {
        // tinyxml2 only skips the children of an element whose VisitEnter returns false and goes
        // on with its siblings, so this check is what keeps register nodes after a failure out of
        // the table.
        if (!ok_)
            return false;
        // Other elements are walked into, so register nodes nested at any depth are found.
        if (std::find(kinds_.begin(), kinds_.end(), element.Name()) == kinds_.end())
            return true;

        const tinyxml2::XMLAttribute* name = element.FindAttribute("Name");
        if (name == nullptr) {
            static const char kNameMissing[] = "Invalid register node. 'Name' attribute is missing";
            return fail(kNameMissing, kNameMissing);
        }

        const tinyxml2::XMLElement* address = element.FirstChildElement("Address");
        const char* unsupported = nullptr;
        // The checks run in this order and only the first that fails is reported. A second Address
        // shows as the first and last Address children differing, and a pAddress is refused even
        // beside one Address.
        if (address == nullptr)
            unsupported = "Unsupported register node. Address element is missing.";
        else if (address != element.LastChildElement("Address"))
            unsupported = "Unsupported register node. Multiple occurrences of 'Address' not supported.";
        else if (element.FirstChildElement("pAddress") != nullptr)
            unsupported = "Unsupported register node. 'pAddress' element is not supported.";
        if (unsupported != nullptr)
            return fail(unsupported, std::string("Register node ") + name->Value() + " not supported." +
                                         " Only register node with exactly one " + " 'Address' child element are supported ");

        try {
            // The insertion's result is not checked: a duplicate name or address leaves the
            // earlier entry, and the node is skipped without error.
            table_.insert(RegisterEntry{name->Value(), ParseAddress(address->GetText())});
        } catch (...) {
            // Left for the caller to rethrow as it is, once tinyxml2's walk is over.
            conversionError_ = std::current_exception();
            ok_ = false;
            return false;
        }
        return true;
    }

    bool ok() const { return ok_; }
    const std::string& errorText() const { return errorText_; }
    std::exception_ptr conversionError() const { return conversionError_; }

private:
    // Base detection as strtoull with base 0: "0x" hexadecimal, a leading 0 octal.
    static uint64_t ParseAddress(const char* text) {
        if (text == nullptr)
            throw std::logic_error("Register node has an Address element without text");
        // Base 0 and no end position: "0x1000" gives 4096 and "010" gives 8. Leading whitespace
        // kept by PRESERVE_WHITESPACE is skipped and anything after the number is ignored, while
        // "abc" throws std::invalid_argument.
        return std::stoull(text, nullptr, 0);
    }

    bool fail(const char* traceText, std::string errorText) {
        // The texts are fixed; the node's name reaches only the exception's message.
        GENTL_TRACE(TRACE_LEVEL_ERROR, TRACE_CAT_DEVICE, "%s", traceText);
        errorText_ = std::move(errorText);
        ok_ = false;
        return false;
    }

    RegisterTable& table_;
    std::vector<std::string> kinds_;
    std::string errorText_;
    bool ok_ = true;
    std::exception_ptr conversionError_;
};

}  // namespace

std::unique_ptr<RegisterTable> parseRegisterTable(std::istream& document) {
    std::ostringstream collected;  // block copies, not a character at a time
    collected << document.rdbuf();
    const std::string text = collected.str();

    // The bounds are checked on the raw text, before tinyxml2 builds a tree.
    if (const std::string exceeded = xmlbounds::ExceededBound(text); !exceeded.empty()) {
        const std::string message = "Failed to parse GenApi XML file. " + exceeded;
        GENTL_TRACE(TRACE_LEVEL_ERROR, TRACE_CAT_DEVICE, "%s", message.c_str());
        throw GenTLException(message, GC_ERR_ERROR);
    }
    tinyxml2::XMLDocument xml(true, tinyxml2::PRESERVE_WHITESPACE);
    if (xml.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) {
        const char* detail = xml.ErrorStr();
        const std::string message = std::string("Failed to parse GenApi XML file. ") + (detail ? detail : "");
        GENTL_TRACE(TRACE_LEVEL_ERROR, TRACE_CAT_DEVICE, "%s", message.c_str());
        throw GenTLException(message, GC_ERR_ERROR);
    }

    auto table = std::make_unique<RegisterTable>();
    Visitor visitor(*table, kRegisterNodeKinds);
    xml.Accept(&visitor);
    // Checked before ok(), which a conversion error also clears, so the standard exception reaches
    // the caller as thrown instead of becoming a GenTLException.
    if (visitor.conversionError())
        std::rethrow_exception(visitor.conversionError());
    if (!visitor.ok())
        throw GenTLException(visitor.errorText(), GC_ERR_ERROR);
    return table;
}

}  // namespace ProducerHost
