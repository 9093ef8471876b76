// Boolean, command, string and register nodes.
#pragma once

#include "GenApi/impl/NodeBase.h"
#include "GenApi/impl/NumberNodes.h"

#include <functional>
#include <string>
#include <vector>

namespace GenApi {

class CBooleanNode : public CValueNode<IBoolean> {
public:
    CBooleanNode(CNodeMapImpl& map, const gcstring& name) : CValueNode(map, name, intfIBoolean) {}

    void SetValue(bool Value, bool Verify = true) override;
    bool GetValue(bool Verify = false, bool IgnoreCache = false) const override;
    // "1" or "0"; FromString also takes "true" and "false" in any case.
    gcstring ToString(bool Verify = false, bool IgnoreCache = false) override;
    void FromString(const gcstring& ValueStr, bool Verify = true) override;

    void InitValue(bool value) { value_ = value; }
    void SetSource(ValueSource<bool> source) { source_ = std::move(source); }

private:
    bool value_ = false;
    ValueSource<bool> source_;
};

// Executing runs the action (if any) and counts; the command is done at once unless a
// done-source says otherwise. FromString executes for any text that reads as true.
class CCommandNode : public CValueNode<ICommand> {
public:
    CCommandNode(CNodeMapImpl& map, const gcstring& name) : CValueNode(map, name, intfICommand) {}

    void Execute(bool Verify = true) override;
    bool IsDone(bool Verify = true) override;
    // "1" while done, "0" while running.
    gcstring ToString(bool Verify = false, bool IgnoreCache = false) override;
    void FromString(const gcstring& ValueStr, bool Verify = true) override;

    void SetAction(std::function<void()> action) { action_ = std::move(action); }
    void SetDoneSource(std::function<bool()> done) { done_ = std::move(done); }
    uint64_t ExecuteCount() const { return executions_; }

private:
    std::function<void()> action_;
    std::function<bool()> done_;
    uint64_t executions_ = 0;
};

class CStringNode : public CValueNode<IString> {
public:
    CStringNode(CNodeMapImpl& map, const gcstring& name) : CValueNode(map, name, intfIString) {}

    void SetValue(const gcstring& Value, bool Verify = true) override;
    gcstring GetValue(bool Verify = false, bool IgnoreCache = false) override;
    int64_t GetMaxLength() override;
    gcstring ToString(bool Verify = false, bool IgnoreCache = false) override { return GetValue(Verify, IgnoreCache); }
    void FromString(const gcstring& ValueStr, bool Verify = true) override { SetValue(ValueStr, Verify); }

    void InitValue(const gcstring& value) { value_ = value; }
    void SetSource(ValueSource<gcstring> source) { source_ = std::move(source); }
    void SetMaxLength(int64_t length) { maxLength_ = length; }
    // The length asked at every call (that of the string this one shows, say).
    void SetMaxLengthSource(std::function<int64_t()> source) { maxLengthSource_ = std::move(source); }

private:
    gcstring value_;
    ValueSource<gcstring> source_;
    int64_t maxLength_ = 256;
    std::function<int64_t()> maxLengthSource_;
};

// A block of bytes; its text is two hexadecimal digits per byte.
class CRegisterNode : public CValueNode<IRegister> {
public:
    CRegisterNode(CNodeMapImpl& map, const gcstring& name, int64_t address, int64_t length);

    void Set(const uint8_t* Buffer, int64_t Length, bool Verify = true) override;
    void Get(uint8_t* Buffer, int64_t Length, bool Verify = false, bool IgnoreCache = false) override;
    int64_t GetLength() override;
    int64_t GetAddress() override { return address_; }
    gcstring ToString(bool Verify = false, bool IgnoreCache = false) override;
    void FromString(const gcstring& ValueStr, bool Verify = true) override;

    // The bytes live elsewhere (behind a port). The length stays as constructed unless a
    // length source gives it at every access (a register whose size the device reports).
    struct ByteSource {
        std::function<void(uint8_t*, int64_t)> read;
        std::function<void(const uint8_t*, int64_t)> write;  // null: cannot be written
        std::function<int64_t()> length;                     // null: the constructed length
    };
    // The most a reported length may be; a larger one is a device fault, not a buffer to allocate.
    static constexpr int64_t kMaxLength = int64_t{1} << 24;
    void SetSource(ByteSource source) { source_ = std::move(source); }

private:
    void Fetch(uint8_t* out, int64_t length);

    int64_t address_;
    std::vector<uint8_t> bytes_;
    ByteSource source_;
};

}  // namespace GenApi
