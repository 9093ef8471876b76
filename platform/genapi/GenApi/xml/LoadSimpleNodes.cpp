// How the loader reads String, Boolean and Command nodes (their register kinds are read
// with the other registers).
#include "GenApi/xml/Loader.h"

#include "GenApi/impl/SimpleNodes.h"
#include "GenICam/GCException.h"

#include <functional>

namespace GenApi {
namespace xml {

void Loader::WireString(CStringNode& node, const XMLElement* e) {
    if (INode* target = ValueTarget(node, e)) {
        auto* text = dynamic_cast<IString*>(target);
        if (!text)
            GENICAM_THROW(InvalidArgumentException, "String '%s' refers to '%s', which is no string.",
                          node.GetName().c_str(), target->GetName().c_str());
        // As long as the string it shows can be (a register's length, say), asked when
        // needed: that node may be wired after this one.
        node.SetMaxLengthSource([text] { return text->GetMaxLength(); });
        const gcstring name = node.GetName();
        node.SetSource({[text, name] {
                            DepthGuard guard(name);
                            return text->GetValue();
                        },
                        [text, name](gcstring v) {
                            DepthGuard guard(name);
                            text->SetValue(v, false);
                        }});
        WireAccess(node, e, AccessOf(target));
    } else {
        node.InitValue(Text(e, "Value"));
        WireAccess(node, e, [] { return RW; });
    }
}

void Loader::WireBoolean(CBooleanNode& node, const XMLElement* e) {
    const gcstring name = node.GetName();
    const int64_t on = ParseIntegerText(Text(e, "OnValue", "1"), name);
    const int64_t off = ParseIntegerText(Text(e, "OffValue", "0"), name);
    if (INode* target = ValueTarget(node, e)) {
        node.SetSource({[target, on, name] {
                            DepthGuard guard(name);
                            return ReadInteger(target) == on;
                        },
                        [target, on, off, name](bool v) {
                            DepthGuard guard(name);
                            WriteInteger(target, v ? on : off);
                        }});
        WireAccess(node, e, AccessOf(target));
    } else {
        node.InitValue(ParseIntegerText(Text(e, "Value", "0"), name) == on);
        WireAccess(node, e, [] { return RW; });
    }
}

void Loader::WireCommand(CCommandNode& node, const XMLElement* e) {
    const gcstring name = node.GetName();
    INode* target = ValueTarget(node, e);
    std::function<double()> commandValue = [] { return 1.0; };
    if (CNodeBase* pointer = LinkIfGiven(node, e, "pCommandValue", LinkKind::Value))
        commandValue = [pointer] { return ReadNumber(pointer); };
    else if (const auto text = Text(e, "CommandValue"); !text.empty())
        commandValue = [value = ParseFloatText(text, name)] { return value; };
    if (target) {
        node.SetAction([target, commandValue, name] {
            DepthGuard guard(name);
            WriteNumber(target, commandValue());
        });
        // Whether the device has cleared the command is a fresh read, never a cached one.
        node.SetDoneSource([target, commandValue] {
            CacheBypass bypass(true);
            return !IsReadable(target) || ReadNumber(target) != commandValue();
        });
        WireAccess(node, e, AccessOf(target));
    } else {
        WireAccess(node, e, [] { return WO; });
    }
}

}  // namespace xml
}  // namespace GenApi
