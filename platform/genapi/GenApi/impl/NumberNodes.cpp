/*
 * Implements integer and float nodes. Getters and setters enter the map through MapEntry, and
 * setters also open a WriteScope on the node. A limit or increment comes from a function when one
 * is set, otherwise from the fixed value stored by SetLimits; SetMinNode and its siblings store a
 * function that reads another node, and register this node as that node's dependent. SetValue with
 * Verify checks the range, then the increment grid, then writes through ValueSource, and calls
 * Changed only once the write has returned.
 */
#include "GenApi/impl/NumberNodes.h"

#include "GenApi/impl/NodeMapImpl.h"
#include "GenApi/impl/TextConversion.h"
#include "GenICam/GCException.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace GenApi {
namespace {

// Only a node of this implementation can record dependents; a limit node of another IBase type is
// still read, but its changes do not reach this node.
void DependOn(IBase* limit, CNodeBase& node) {
    if (auto* base = dynamic_cast<CNodeBase*>(limit))
        base->AddDependent(&node);
}

}  // namespace

void CIntegerNode::SetLimits(int64_t min, int64_t max, int64_t inc) {
    min_ = min;
    max_ = max;
    // A zero or negative increment becomes 1, so the grid check in SetValue never divides by it.
    inc_ = inc > 0 ? inc : 1;
}

void CIntegerNode::SetMinNode(IInteger* node) {
    // The lambda keeps the raw pointer, so the limit node has to outlive this one; it also
    // replaces a function set through SetMinSource, and the later call wins.
    minSource_ = [node] { return node->GetValue(); };
    DependOn(node, *this);
}

void CIntegerNode::SetMaxNode(IInteger* node) {
    maxSource_ = [node] { return node->GetValue(); };
    DependOn(node, *this);
}

void CIntegerNode::SetIncNode(IInteger* node) {
    incSource_ = [node] { return node->GetValue(); };
    DependOn(node, *this);
}

int64_t CIntegerNode::GetMin() {
    MapEntry guard(Map());
    return minSource_ ? minSource_() : min_;
}

int64_t CIntegerNode::GetMax() {
    MapEntry guard(Map());
    return maxSource_ ? maxSource_() : max_;
}

int64_t CIntegerNode::GetInc() {
    MapEntry guard(Map());
    // A fixed increment needs no check here, because SetLimits keeps inc_ at 1 or more.
    if (!incSource_)
        return inc_;
    // A device's increment of 0 or less would make every grid check a division by zero.
    const int64_t inc = incSource_();
    if (inc <= 0)
        GENICAM_THROW(OutOfRangeException, "Node '%s' has the increment %lld, which is not positive.",
                      GetName().c_str(), static_cast<long long>(inc));
    return inc;
}

void CIntegerNode::SetValue(int64_t Value, bool Verify) {
    MapEntry guard(Map());
    WriteScope writing(*this);
    // With Verify false, neither range nor grid is checked and the value goes straight to the
    // write.
    if (Verify) {
        // These calls enter the map again on the thread already inside it, which works because the
        // map's lock is recursive.
        const int64_t min = GetMin();
        const int64_t max = GetMax();
        if (Value < min || Value > max)
            GENICAM_THROW(OutOfRangeException, "Value %lld of node '%s' is outside [%lld, %lld].",
                          static_cast<long long>(Value), GetName().c_str(), static_cast<long long>(min),
                          static_cast<long long>(max));
        // Off-grid values relative to the minimum; computed unsigned so no step can overflow.
        const int64_t inc = GetInc();
        // Value >= min here, so the unsigned difference is the exact distance. For example, min =
        // -10, inc = 5: Value 5 gives 15 % 5 = 0 and passes, while Value 7 gives 17 and throws.
        // With min = INT64_MIN and Value = INT64_MAX the distance is 2^64 - 1, with no wrap.
        if ((static_cast<uint64_t>(Value) - static_cast<uint64_t>(min)) % static_cast<uint64_t>(inc) != 0)
            GENICAM_THROW(OutOfRangeException, "Value %lld of node '%s' is not a multiple of the increment %lld.",
                          static_cast<long long>(Value), GetName().c_str(), static_cast<long long>(inc));
    }
    // Stores into value_ when the source has no getter, else calls the setter, and throws
    // AccessException if the source can only read.
    source_.Write(value_, Value, GetName());
    Changed();
}

int64_t CIntegerNode::GetValue(bool, bool IgnoreCache) {
    MapEntry guard(Map());
    // The bypass lasts for the rest of the call, so reads the source makes see CacheBypass active
    // when IgnoreCache is set.
    CacheBypass bypass(IgnoreCache);
    BeginRead();
    return source_.Read(value_);
}

gcstring CIntegerNode::ToString(bool Verify, bool IgnoreCache) {
    const int64_t value = GetValue(Verify, IgnoreCache);
    if (representation_ == HexNumber) {
        char text[24];
        // Negative values print as their 64-bit two's-complement pattern, -1 as
        // 0xffffffffffffffff. ParseInteger accepts that pattern back, so the text round-trips.
        std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
        return text;
    }
    return std::to_string(value);
}

void CIntegerNode::FromString(const gcstring& ValueStr, bool Verify) {
    const auto value = text::ParseInteger(ValueStr.str());
    if (!value)
        GENICAM_THROW(InvalidArgumentException, "'%s' is not an integer for node '%s'.", ValueStr.c_str(),
                      GetName().c_str());
    // Parsing checks only the form; range and grid are left to SetValue under the caller's Verify.
    SetValue(*value, Verify);
}

void CFloatNode::SetLimits(double min, double max, std::optional<double> inc) {
    min_ = min;
    max_ = max;
    // Zero, negative and NaN increments all mean no increment, because NaN fails the > 0 test.
    inc_ = inc && *inc > 0 ? inc : std::nullopt;
}

void CFloatNode::SetMinNode(IFloat* node) {
    minSource_ = [node] { return node->GetValue(); };
    DependOn(node, *this);
}

void CFloatNode::SetMaxNode(IFloat* node) {
    maxSource_ = [node] { return node->GetValue(); };
    DependOn(node, *this);
}

double CFloatNode::GetMin() {
    MapEntry guard(Map());
    return minSource_ ? minSource_() : min_;
}

double CFloatNode::GetMax() {
    MapEntry guard(Map());
    return maxSource_ ? maxSource_() : max_;
}

bool CFloatNode::HasInc() {
    MapEntry guard(Map());
    return incSource_ ? incSource_().has_value() : inc_.has_value();
}

double CFloatNode::GetInc() {
    MapEntry guard(Map());
    const std::optional<double> inc = incSource_ ? incSource_() : inc_;
    if (!inc)
        GENICAM_THROW(AccessException, "Node '%s' has no increment.", GetName().c_str());
    // The !(x > 0) form also rejects a NaN from the increment source.
    if (!(*inc > 0))
        GENICAM_THROW(OutOfRangeException, "Node '%s' has the increment %g, which is not positive.",
                      GetName().c_str(), *inc);
    return *inc;
}

void CFloatNode::SetValue(double Value, bool Verify) {
    MapEntry guard(Map());
    WriteScope writing(*this);
    if (Verify) {
        const double min = GetMin();
        const double max = GetMax();
        if (!(Value >= min && Value <= max))  // NaN is outside every range
            GENICAM_THROW(OutOfRangeException, "Value %g of node '%s' is outside [%g, %g].", Value, GetName().c_str(),
                          min, max);
        if (HasInc()) {
            const double inc = GetInc();
            // Steps are counted from the minimum and must lie near a whole number, with a
            // tolerance that scales with their size. For example, min 0 and inc 0.1 with Value 0.3
            // gives 2.9999999999999996 steps, which is within 3e-9 of 3 and passes; Value 0.35
            // gives 3.5 and throws.
            const double steps = (Value - min) / inc;
            if (std::fabs(steps - std::round(steps)) > 1e-9 * std::max(1.0, std::fabs(steps)))
                GENICAM_THROW(OutOfRangeException, "Value %g of node '%s' is not a multiple of the increment %g.",
                              Value, GetName().c_str(), inc);
        }
    }
    source_.Write(value_, Value, GetName());
    Changed();
}

double CFloatNode::GetValue(bool, bool IgnoreCache) {
    MapEntry guard(Map());
    CacheBypass bypass(IgnoreCache);
    BeginRead();
    return source_.Read(value_);
}

gcstring CFloatNode::ToString(bool Verify, bool IgnoreCache) { return text::FormatFloat(GetValue(Verify, IgnoreCache)); }

void CFloatNode::FromString(const gcstring& ValueStr, bool Verify) {
    const auto value = text::ParseFloat(ValueStr.str());
    if (!value)
        GENICAM_THROW(InvalidArgumentException, "'%s' is not a number for node '%s'.", ValueStr.c_str(),
                      GetName().c_str());
    SetValue(*value, Verify);
}

}  // namespace GenApi
