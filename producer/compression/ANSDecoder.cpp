/*
 * Picks and builds the decoder core for one set of coding parameters, then hands every decode to
 * it. CreateCore rejects sample widths other than 8, 10 and 12 bits. Unless a generic core is
 * requested, it tries a fixed list of compile-time specialisations, each of which must match all
 * five shape parameters exactly. Otherwise it builds a fallback core templated only on the sample
 * type. CANSDecoder keeps the chosen core behind its Impl and records whether it is specialised,
 * by checking that it is neither fallback type.
 */
#include "compression/ANSDecoder.h"

#include "compression/CompressionExceptions.h"
#include "compression/FallbackDecoderCore.h"
#include "compression/TemplateDecoderCore.h"

#include <new>

namespace Compression {

namespace {

struct Shape {
    uint64_t symbolBits, rangeBits, columns, rows, multipliers;
};

bool Matches(const CodingParameters& p, const Shape& s) {
    return p.symbolBits == s.symbolBits && p.rangeBits == s.rangeBits && p.columns == s.columns &&
           p.rows == s.rows && p.multipliers == s.multipliers;
}

template <typename Sample, unsigned S, unsigned N, unsigned C, unsigned R, unsigned M>
struct Specialisation {
    // Mirrors the template arguments at run time, so Matches can compare a parameter set against
    // this specialisation.
    static constexpr Shape shape{S, N, C, R, M};
    static std::shared_ptr<IDecoderCore> Create(const CodingParameters& p) {
        return std::make_shared<CTemplateDecoderCore<Sample, S, N, C, R, M>>(p);
    }
};

// The configurations cameras use; the first one that matches wins.
template <typename... Cores>
std::shared_ptr<IDecoderCore> CreateSpecialised(const CodingParameters& p) {
    std::shared_ptr<IDecoderCore> core;
    // The fold over || stops at the first Cores entry whose shape matches and whose created core
    // converts to true. If nothing matches, core stays null. Example: symbolBits 8, rangeBits 10,
    // columns 2, rows 2 and multipliers 4 skip the first entry and build the second.
    static_cast<void>((... || (Matches(p, Cores::shape) && (core = Cores::Create(p)))));
    return core;
}

std::shared_ptr<IDecoderCore> CreateCore(const CodingParameters& p, bool genericOnly) {
    // Checked before any specialisation is tried: 8 selects the uint8_t fallback, and 10 or 12 the
    // uint16_t one.
    if (p.symbolBits != 8 && p.symbolBits != 10 && p.symbolBits != 12)
        throw InvalidArgumentException("Unsupported configuration passed.");
    if (!genericOnly) {
        std::shared_ptr<IDecoderCore> core =
            CreateSpecialised<Specialisation<uint8_t, 8, 10, 6, 1, 4>, Specialisation<uint8_t, 8, 10, 2, 2, 4>,
                              Specialisation<uint8_t, 8, 10, 2, 1, 4>, Specialisation<uint8_t, 8, 10, 4, 1, 4>,
                              Specialisation<uint16_t, 10, 12, 2, 2, 4>, Specialisation<uint16_t, 10, 12, 2, 1, 4>,
                              Specialisation<uint16_t, 12, 14, 2, 2, 4>, Specialisation<uint16_t, 12, 14, 2, 1, 4>>(p);
        // A null core means no listed shape matched, so the generic path below is taken.
        if (core)
            return core;
    }
    if (p.symbolBits == 8)
        return std::make_shared<CFallbackDecoderCore<uint8_t>>(p);
    return std::make_shared<CFallbackDecoderCore<uint16_t>>(p);
}

}  // namespace

struct CANSDecoder::Impl {
    std::shared_ptr<IDecoderCore> core;
    bool specialised = false;
};

CANSDecoder::CANSDecoder(const CodingParameters& parameters) : CANSDecoder(parameters, false) {}

CANSDecoder::CANSDecoder(const CodingParameters& parameters, GenericCore) : CANSDecoder(parameters, true) {}

// Only std::bad_alloc from building the core is translated; exceptions thrown by a core's
// constructor, such as table checks, pass through unchanged.
CANSDecoder::CANSDecoder(const CodingParameters& parameters, bool genericOnly) {
    std::shared_ptr<IDecoderCore> core;
    try {
        core = CreateCore(parameters, genericOnly);
    } catch (const std::bad_alloc&) {
        throw BadAllocException("Could not allocate decoder core.");
    }
    impl = std::make_unique<Impl>();
    // Only the two exact fallback classes count as generic; a core of any other class is reported
    // as specialised.
    impl->specialised = dynamic_cast<CFallbackDecoderCore<uint8_t>*>(core.get()) == nullptr &&
                        dynamic_cast<CFallbackDecoderCore<uint16_t>*>(core.get()) == nullptr;
    impl->core = std::move(core);
}

CANSDecoder::~CANSDecoder() = default;

void CANSDecoder::Decode(const DecodedImage& decoded, const EncodedImage& encoded) const {
    // impl is always set by the constructor, so it is not checked here.
    impl->core->Decode(decoded, encoded);
}

bool CANSDecoder::IsSpecialised() const { return impl->specialised; }

}  // namespace Compression
