// Integer and float nodes. The value lives in the node or comes from a source (a pair of
// functions, as a register or a computed value would give it); limits are fixed, read from
// other nodes (which then count as nodes this one depends on), or computed by a function
// (the limits of the node a value comes from, say).
#pragma once

#include "GenApi/impl/NodeBase.h"
#include "GenICam/GCException.h"

#include <functional>
#include <limits>
#include <optional>

namespace GenApi {

template <class T>
struct ValueSource {
    std::function<T()> get;
    std::function<void(T)> set;  // null: the value cannot be written through the source

    // The node's value: from the source when it has one, else the node's own.
    T Read(const T& own) const { return get ? get() : own; }
    void Write(T& own, const T& value, const gcstring& node) const {
        if (!get) {
            own = value;
            return;
        }
        if (!set)
            GENICAM_THROW(AccessException, "Node '%s' cannot be written.", node.c_str());
        set(value);
    }
};

class CIntegerNode : public CValueNode<IInteger> {
public:
    CIntegerNode(CNodeMapImpl& map, const gcstring& name) : CValueNode(map, name, intfIInteger) {}

    void SetValue(int64_t Value, bool Verify = true) override;
    int64_t GetValue(bool Verify = false, bool IgnoreCache = false) override;
    int64_t GetMin() override;
    int64_t GetMax() override;
    int64_t GetInc() override;
    ERepresentation GetRepresentation() override { return representation_; }
    gcstring GetUnit() const override { return unit_; }
    gcstring ToString(bool Verify = false, bool IgnoreCache = false) override;
    void FromString(const gcstring& ValueStr, bool Verify = true) override;

    void InitValue(int64_t value) { value_ = value; }
    void SetSource(ValueSource<int64_t> source) { source_ = std::move(source); }
    void SetLimits(int64_t min, int64_t max, int64_t inc = 1);
    // The limit is that node's value; changing it fires this node's callbacks too.
    void SetMinNode(IInteger* node);
    void SetMaxNode(IInteger* node);
    // The increment is that node's value, which must be positive.
    void SetIncNode(IInteger* node);
    // Limits computed at each query; an increment that is not positive is an error.
    void SetMinSource(std::function<int64_t()> source) { minSource_ = std::move(source); }
    void SetMaxSource(std::function<int64_t()> source) { maxSource_ = std::move(source); }
    void SetIncSource(std::function<int64_t()> source) { incSource_ = std::move(source); }
    void SetRepresentation(ERepresentation representation) { representation_ = representation; }
    void SetUnit(const gcstring& unit) { unit_ = unit; }

private:
    int64_t value_ = 0;
    ValueSource<int64_t> source_;
    int64_t min_ = std::numeric_limits<int64_t>::min();
    int64_t max_ = std::numeric_limits<int64_t>::max();
    int64_t inc_ = 1;
    std::function<int64_t()> minSource_;
    std::function<int64_t()> maxSource_;
    std::function<int64_t()> incSource_;
    ERepresentation representation_ = Linear;
    gcstring unit_;
};

class CFloatNode : public CValueNode<IFloat> {
public:
    CFloatNode(CNodeMapImpl& map, const gcstring& name) : CValueNode(map, name, intfIFloat) {}

    void SetValue(double Value, bool Verify = true) override;
    double GetValue(bool Verify = false, bool IgnoreCache = false) override;
    double GetMin() override;
    double GetMax() override;
    bool HasInc() override;
    double GetInc() override;
    ERepresentation GetRepresentation() override { return representation_; }
    gcstring GetUnit() const override { return unit_; }
    int64_t GetDisplayPrecision() const override { return displayPrecision_; }
    EDisplayNotation GetDisplayNotation() const override { return displayNotation_; }
    gcstring ToString(bool Verify = false, bool IgnoreCache = false) override;
    void FromString(const gcstring& ValueStr, bool Verify = true) override;

    void InitValue(double value) { value_ = value; }
    void SetSource(ValueSource<double> source) { source_ = std::move(source); }
    // Without limits a float spans [-DBL_MAX, DBL_MAX] and has no increment.
    void SetLimits(double min, double max, std::optional<double> inc = std::nullopt);
    void SetMinNode(IFloat* node);
    void SetMaxNode(IFloat* node);
    // Limits computed at each query; an increment source that gives nothing means none.
    void SetMinSource(std::function<double()> source) { minSource_ = std::move(source); }
    void SetMaxSource(std::function<double()> source) { maxSource_ = std::move(source); }
    void SetIncSource(std::function<std::optional<double>()> source) { incSource_ = std::move(source); }
    void SetRepresentation(ERepresentation representation) { representation_ = representation; }
    void SetUnit(const gcstring& unit) { unit_ = unit; }
    void SetDisplayPrecision(int64_t digits) { displayPrecision_ = digits; }
    void SetDisplayNotation(EDisplayNotation notation) { displayNotation_ = notation; }

private:
    double value_ = 0;
    ValueSource<double> source_;
    double min_ = std::numeric_limits<double>::lowest();
    double max_ = std::numeric_limits<double>::max();
    std::optional<double> inc_;
    std::function<double()> minSource_;
    std::function<double()> maxSource_;
    std::function<std::optional<double>()> incSource_;
    ERepresentation representation_ = PureNumber;
    gcstring unit_;
    int64_t displayPrecision_ = 6;
    EDisplayNotation displayNotation_ = fnAutomatic;
};

}  // namespace GenApi
