/*
 * Tests CRegisterMap, a byte-addressed map of declared registers, by what it does from outside.
 * The tests cover how an address resolves to a register, the exact exception type and text for
 * each failed check, and how access bits gate only the guarded Read and Write. They also cover the
 * IRegisterSpace callbacks that run only on those guarded calls, zero padding and little-endian
 * storage of declarations, and the rule that every typed operation goes through the virtual
 * ReadRaw, WriteRaw and Declare. Capture turns an exception into a Thrown value holding its
 * dynamic type and message, so table cases can be compared with EXPECT_EQ. Contents reads a
 * register's stored bytes straight through FindRegister, bypassing both access checks and
 * callbacks.
 */
#include "framework/RegisterMap.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <vector>

namespace {

using ::testing::_;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::Invoke;
using ::testing::Return;
using ::testing::StrictMock;

using Bytes = std::vector<uint8_t>;

// The all-ones address. Every declare, read and write given it throws "Address is invalid.".
constexpr uint64_t kInvalid = 0xFFFFFFFFFFFFFFFFull;
constexpr uint32_t kR = CRegisterMap::ACCESS_READ;
constexpr uint32_t kW = CRegisterMap::ACCESS_WRITE;
constexpr uint32_t kRW = CRegisterMap::ACCESS_READ_WRITE;

// A callback target. Wrapped in StrictMock, it fails the test on any call that was not expected.
class MockRegisterSpace : public IRegisterSpace {
public:
    MOCK_METHOD(bool, OnRegisterWrite, (uint64_t baseAddress, uint8_t* data, uint64_t length), (override));
    MOCK_METHOD(bool, OnRegisterRead, (uint64_t baseAddress, uint8_t* data, uint64_t length), (override));
};

// A default Thrown has type void and no message, which means nothing was thrown. Equality needs
// both the type and the text to match.
struct Thrown {
    std::type_index type = typeid(void);
    std::string message;
    bool operator==(const Thrown& other) const { return type == other.type && message == other.message; }
};

// Lets gtest print a Thrown in failure messages.
void PrintTo(const Thrown& thrown, std::ostream* os) {
    *os << thrown.type.name() << " \"" << thrown.message << "\"";
}

// The exact dynamic type matters: the port layer maps access_error, out_of_range and
// invalid_argument to different statuses.
Thrown Capture(const std::function<void()>& operation) {
    // Only std::exception descendants are caught and turned into a value. Anything else
    // propagates, which is why the NotAStdException test catches on its own.
    try {
        operation();
    } catch (const std::exception& e) {
        // typeid of a reference to a polymorphic object gives its dynamic type. An out_of_range is
        // therefore recorded as out_of_range, not as std::exception.
        return Thrown{typeid(e), e.what()};
    }
    return Thrown{};
}

// Compares equal to the Capture of an operation that returned normally.
Thrown NoThrow() { return Thrown{}; }
Thrown InvalidArgument(const std::string& message) { return Thrown{typeid(std::invalid_argument), message}; }
Thrown OutOfRange(const std::string& message) { return Thrown{typeid(std::out_of_range), message}; }
Thrown AccessError(const std::string& message) { return Thrown{typeid(CRegisterMap::access_error), message}; }
Thrown RuntimeError(const std::string& message) { return Thrown{typeid(std::runtime_error), message}; }

// Finds the register by exact base only, because allowContaining is false. A missing register
// records a failure and returns empty bytes, so the caller's comparison fails too.
Bytes Contents(CRegisterMap& map, uint64_t base) {
    uint64_t found = 0;
    CRegisterMap::RegisterEntry* entry = map.FindRegister(base, false, found);
    if (entry == nullptr) {
        ADD_FAILURE() << "no register at " << base;
        return {};
    }
    return entry->data;
}

void DeclareBytes(CRegisterMap& map, uint64_t address, uint32_t access, const Bytes& bytes,
                  IRegisterSpace* callback = nullptr) {
    map.Declare(address, access, bytes.data(), bytes.size(), callback);
}

// ---------------------------------------------------------------------------------------
// Lookup

class RegisterMapLookupTest : public ::testing::Test {
protected:
    // The layout gives overlapping registers, adjacent registers at 256 and 260, and a zero-length
    // one at 300.
    void SetUp() override {
        // 100 covers 100..107, overlapping the register at 104.
        DeclareBytes(map, 100, kRW, {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7});
        DeclareBytes(map, 104, kRW, {0xB0, 0xB1, 0xB2, 0xB3});
        DeclareBytes(map, 256, kRW, {0xC0, 0xC1, 0xC2, 0xC3});
        DeclareBytes(map, 260, kRW, {0xD0, 0xD1, 0xD2, 0xD3});
        // Null data ignores the length of 16, so the register at 300 holds no bytes and matches no
        // address other than 300.
        map.Declare(300, kRW, nullptr, 16, nullptr);  // length 0
    }
    CRegisterMap map;
};

TEST_F(RegisterMapLookupTest, FindRegisterPrefersExactBaseThenLowestContainingBase) {
    struct Case {
        uint64_t address;
        bool allowContaining;
        bool found;
        uint64_t base;
    };
    // For each address, the expected result is whether a register is found and, if so, the base it
    // resolves to.
    const Case cases[] = {
        {100, true, true, 100},
        {104, true, true, 104},   // exact wins over the containing register at 100
        {106, true, true, 100},   // both contain 106; the lowest base wins
        {107, true, true, 100},
        {108, true, false, 0},    // just past the register at 100
        {99, true, false, 0},
        {259, true, true, 256},
        {263, true, true, 260},
        {264, true, false, 0},
        {300, true, true, 300},   // zero-length register: found only by its exact base
        {301, true, false, 0},
        {106, false, false, 0},
        {104, false, true, 104},
        {300, false, true, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "address " << c.address << " containing " << c.allowContaining);
        // A base still holding 0xDEAD after the call shows that a miss left it unchanged.
        uint64_t base = 0xDEAD;
        CRegisterMap::RegisterEntry* entry = map.FindRegister(c.address, c.allowContaining, base);
        EXPECT_EQ(entry != nullptr, c.found);
        EXPECT_EQ(base, c.found ? c.base : 0xDEAD);
    }
}

// Address 104 resolves exactly and reads 0xB0. Address 106 has no register of its own, so it
// resolves to 100 at offset 6 and reads 0xA6.
TEST_F(RegisterMapLookupTest, AccessesUseTheRegisterTheAddressResolvesTo) {
    uint8_t value = 0;
    map.ReadBytes(104, &value, 1);
    EXPECT_EQ(value, 0xB0);
    map.ReadBytes(106, &value, 1);
    EXPECT_EQ(value, 0xA6);

    // A 4-byte access at 104 stays inside the register at 104 and leaves the overlapping
    // bytes of the register at 100 alone.
    map.WriteUInt32(104, 0x01020304);
    EXPECT_EQ(Contents(map, 104), (Bytes{0x04, 0x03, 0x02, 0x01}));
    EXPECT_EQ(Contents(map, 100), (Bytes{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7}));
}

// The write at 101 resolves to 100 at offset 1 and replaces the bytes A1 to A3.
TEST_F(RegisterMapLookupTest, AccessesNeedNoAlignment) {
    const uint8_t data[] = {0x11, 0x22, 0x33};
    map.Write(101, data, sizeof(data));
    EXPECT_EQ(Contents(map, 100), (Bytes{0xA0, 0x11, 0x22, 0x33, 0xA4, 0xA5, 0xA6, 0xA7}));

    uint8_t out[3] = {};
    map.Read(105, out, sizeof(out));  // resolves to 100 at offset 5
    EXPECT_THAT(out, ElementsAre(0xA5, 0xA6, 0xA7));
}

// ---------------------------------------------------------------------------------------
// Errors: type, exact text, and nothing changed

class RegisterMapErrorTest : public ::testing::Test {
protected:
    // Besides ordinary registers, the layout has a read-only register at 400, a write-only one at
    // 500, a zero-length one at 600, and one above 2^32.
    void SetUp() override {
        DeclareBytes(map, 8, kRW, {0x10, 0x11, 0x12, 0x13});
        DeclareBytes(map, 256, kRW, {0xC0, 0xC1, 0xC2, 0xC3});
        DeclareBytes(map, 260, kRW, {0xD0, 0xD1, 0xD2, 0xD3});
        DeclareBytes(map, 400, kR, {0xE0, 0xE1, 0xE2, 0xE3});
        DeclareBytes(map, 500, kW, {0xF0, 0xF1, 0xF2, 0xF3});
        map.Declare(600, kRW, nullptr, 0, nullptr);
        DeclareBytes(map, 0x100000000ull, kRW, {1, 2, 3, 4});
    }
    // Concatenates every register's bytes with a separator after each, so any content change or
    // length change alters the snapshot.
    Bytes Snapshot() {
        Bytes all;
        for (uint64_t base : {8ull, 256ull, 260ull, 400ull, 500ull, 600ull, 0x100000000ull}) {
            const Bytes b = Contents(map, base);
            all.insert(all.end(), b.begin(), b.end());
            all.push_back(0x5A);  // separator so that a length change shows
        }
        return all;
    }
    CRegisterMap map;
};

// Each case runs against the fixture map and must throw exactly the expected type and text while
// leaving every register as it was.
TEST_F(RegisterMapErrorTest, FailedChecksThrowTheDocumentedExceptionAndChangeNothing) {
    uint8_t buffer[16] = {};
    const uint8_t data[16] = {0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99,
                              0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99};
    const uint64_t wrapsToZero = kInvalid - 1;  // offset 2 + this == 2^64
    const uint64_t wrapsToOne = kInvalid;       // offset 2 + this == 2^64 + 1

    // Several cases start at address 10, which resolves to the register at 8 at offset 2. Both
    // wrapping lengths must be rejected even though offset plus length overflows to a small
    // number.
    struct Case {
        const char* name;
        std::function<void(CRegisterMap&)> operation;
        Thrown expected;
    };
    const Case cases[] = {
        // Range: no access spills past its register, not even into an adjacent one.
        {"4-byte read at 10 of 4-byte register at 8", [&](CRegisterMap& m) { m.ReadBytes(10, buffer, 4); },
         OutOfRange("Register 10 read access range error.")},
        {"8-byte read across adjacent registers", [&](CRegisterMap& m) { m.Read(256, buffer, 8); },
         OutOfRange("Register 256 read access range error.")},
        {"8-byte write across adjacent registers", [&](CRegisterMap& m) { m.Write(256, data, 8); },
         OutOfRange("Register 256 write access range error.")},
        {"unguarded write past the end", [&](CRegisterMap& m) { m.WriteBytes(11, data, 2); },
         OutOfRange("Register 11 write access range error.")},
        {"WriteUInt64 into a 4-byte register", [&](CRegisterMap& m) { m.WriteUInt64(8, 1); },
         OutOfRange("Register 8 write access range error.")},
        {"WriteString longer than the register", [&](CRegisterMap& m) { m.WriteString(8, "abcd"); },
         OutOfRange("Register 8 write access range error.")},
        {"read length wrapping to 0", [&](CRegisterMap& m) { m.ReadBytes(10, buffer, wrapsToZero); },
         OutOfRange("Register 10 read access range error.")},
        {"read length wrapping to 1", [&](CRegisterMap& m) { m.Read(10, buffer, wrapsToOne); },
         OutOfRange("Register 10 read access range error.")},
        {"write length wrapping to 0", [&](CRegisterMap& m) { m.WriteBytes(10, data, wrapsToZero); },
         OutOfRange("Register 10 write access range error.")},
        {"write length wrapping to 1", [&](CRegisterMap& m) { m.Write(10, data, wrapsToOne); },
         OutOfRange("Register 10 write access range error.")},
        {"4-byte read of a zero-length register", [&](CRegisterMap& m) { m.ReadBytes(600, buffer, 4); },
         OutOfRange("Register 600 read access range error.")},
        {"address printed as 64-bit decimal", [&](CRegisterMap& m) { m.ReadUInt32(0x100000002ull); },
         OutOfRange("Register 4294967298 read access range error.")},

        // Not available: gaps, below and above every register.
        {"read in a gap", [&](CRegisterMap& m) { m.ReadBytes(200, buffer, 1); },
         InvalidArgument("Register 200 is not available.")},
        {"guarded write in a gap", [&](CRegisterMap& m) { m.Write(12, data, 1); },
         InvalidArgument("Register 12 is not available.")},
        {"below the lowest register", [&](CRegisterMap& m) { m.ReadUInt32(0); },
         InvalidArgument("Register 0 is not available.")},
        {"above the highest register", [&](CRegisterMap& m) { m.WriteUInt32(0xFFFFFFFFFFFFFFF0ull, 1); },
         InvalidArgument("Register 18446744073709551600 is not available.")},
        {"inside a zero-length register", [&](CRegisterMap& m) { m.ReadBytes(601, buffer, 0); },
         InvalidArgument("Register 601 is not available.")},

        // The all-ones address, for every kind of operation.
        {"Declare at invalid address", [&](CRegisterMap& m) { m.Declare(kInvalid, kRW, data, 4, nullptr); },
         InvalidArgument("Address is invalid.")},
        {"Declare null data at invalid address", [&](CRegisterMap& m) { m.Declare(kInvalid, kRW, nullptr, 0, nullptr); },
         InvalidArgument("Address is invalid.")},
        {"DeclareUInt64 at invalid address", [&](CRegisterMap& m) { m.DeclareUInt64(kInvalid, kRW, 1, nullptr); },
         InvalidArgument("Address is invalid.")},
        {"DeclareString at invalid address", [&](CRegisterMap& m) { m.DeclareString(kInvalid, kRW, "x", 4, nullptr); },
         InvalidArgument("Address is invalid.")},
        {"Read at invalid address", [&](CRegisterMap& m) { m.Read(kInvalid, buffer, 1); },
         InvalidArgument("Address is invalid.")},
        {"Write at invalid address", [&](CRegisterMap& m) { m.Write(kInvalid, data, 1); },
         InvalidArgument("Address is invalid.")},
        {"ReadBool at invalid address", [&](CRegisterMap& m) { m.ReadBool(kInvalid); },
         InvalidArgument("Address is invalid.")},
        {"WriteUInt32 at invalid address", [&](CRegisterMap& m) { m.WriteUInt32(kInvalid, 1); },
         InvalidArgument("Address is invalid.")},

        // Access bits, checked before the range.
        {"guarded read of write-only", [&](CRegisterMap& m) { m.Read(500, buffer, 4); },
         AccessError("Register 500 is not readable.")},
        {"guarded write of read-only", [&](CRegisterMap& m) { m.Write(402, data, 1); },
         AccessError("Register 402 is not writable.")},
        {"access before range on read", [&](CRegisterMap& m) { m.Read(500, buffer, 16); },
         AccessError("Register 500 is not readable.")},
        {"access before range on write", [&](CRegisterMap& m) { m.Write(400, data, 16); },
         AccessError("Register 400 is not writable.")},

        // Declaration.
        {"declare an existing base", [&](CRegisterMap& m) { m.DeclareUInt32(8, kR, 7, nullptr); },
         RuntimeError("Register 8 already declared.")},
        {"declare an existing zero-length base", [&](CRegisterMap& m) { m.Declare(600, kR, data, 4, nullptr); },
         RuntimeError("Register 600 already declared.")},
    };

    // The snapshot before and after each case proves that a failed check changed nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes before = Snapshot();
        EXPECT_EQ(Capture([&] { c.operation(map); }), c.expected);
        EXPECT_EQ(Snapshot(), before);
    }
}

// A 2-byte read at offset 2 ends exactly at the 4-byte register's end, which is allowed.
// Zero-length accesses also succeed, including at a zero-length register.
TEST_F(RegisterMapErrorTest, BoundaryAccessesSucceed) {
    uint8_t buffer[4] = {};
    map.ReadBytes(10, buffer, 2);  // the upper two bytes of the register at 8
    EXPECT_THAT(Bytes(buffer, buffer + 2), ElementsAre(0x12, 0x13));

    EXPECT_NO_THROW(map.ReadBytes(11, buffer, 1));  // last byte of the register at 8
    EXPECT_NO_THROW(map.ReadBytes(600, nullptr, 0));  // zero-length register, zero-length read
    EXPECT_NO_THROW(map.WriteBytes(600, nullptr, 0));
    EXPECT_NO_THROW(map.Read(9, buffer, 0));
    EXPECT_NO_THROW(map.ReadBytes(256, buffer, 4));
}

// ---------------------------------------------------------------------------------------
// Guarded and unguarded access

enum class Op { GuardedRead, GuardedWrite, UnguardedRead, UnguardedWrite };

// Each case gets a fresh map and callback. Only guarded operations look at the access bits, and a
// callback runs only for a guarded operation that was allowed.
TEST(RegisterMapAccessTest, AccessBitsGateOnlyGuardedOperationsAndOnlySuccessfulOnesCallBack) {
    struct Case {
        uint32_t access;
        Op op;
        bool allowed;
    };
    const Case cases[] = {
        {0, Op::GuardedRead, false},    {0, Op::GuardedWrite, false},
        {0, Op::UnguardedRead, true},   {0, Op::UnguardedWrite, true},
        {kR, Op::GuardedRead, true},    {kR, Op::GuardedWrite, false},
        {kR, Op::UnguardedRead, true},  {kR, Op::UnguardedWrite, true},
        {kW, Op::GuardedRead, false},   {kW, Op::GuardedWrite, true},
        {kW, Op::UnguardedRead, true},  {kW, Op::UnguardedWrite, true},
        {kRW, Op::GuardedRead, true},   {kRW, Op::GuardedWrite, true},
        {kRW, Op::UnguardedRead, true}, {kRW, Op::UnguardedWrite, true},
        // Bits other than 1 and 2 carry no meaning.
        {4, Op::GuardedRead, false},    {4 | kR, Op::GuardedRead, true},
        {~kW, Op::GuardedWrite, false}, {~kR, Op::GuardedRead, false},
    };
    const Bytes initial{1, 2, 3, 4};
    const uint8_t written[4] = {9, 8, 7, 6};

    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "access " << c.access << " op " << static_cast<int>(c.op));
        StrictMock<MockRegisterSpace> callback;
        CRegisterMap map;
        DeclareBytes(map, 40, c.access, initial, &callback);

        const bool guarded = c.op == Op::GuardedRead || c.op == Op::GuardedWrite;
        const bool isWrite = c.op == Op::GuardedWrite || c.op == Op::UnguardedWrite;
        // Unguarded operations and refused guarded operations must make no callback call, and
        // StrictMock enforces this.
        const int calls = (guarded && c.allowed) ? 1 : 0;
        if (isWrite) {
            EXPECT_CALL(callback, OnRegisterWrite(40, _, 4)).Times(calls).WillRepeatedly(Return(true));
        } else {
            EXPECT_CALL(callback, OnRegisterRead(40, _, 4)).Times(calls).WillRepeatedly(Return(true));
        }

        uint8_t buffer[4] = {};
        const Thrown thrown = Capture([&] {
            switch (c.op) {
            case Op::GuardedRead: map.Read(40, buffer, 4); break;
            case Op::GuardedWrite: map.Write(40, written, 4); break;
            case Op::UnguardedRead: map.ReadBytes(40, buffer, 4); break;
            case Op::UnguardedWrite: map.WriteBytes(40, written, 4); break;
            }
        });

        // An allowed operation moves the 4 bytes. A refused one throws access_error and leaves
        // both the register and the caller's buffer untouched.
        if (c.allowed) {
            EXPECT_EQ(thrown, NoThrow());
            if (isWrite) {
                EXPECT_THAT(Contents(map, 40), ElementsAreArray(written));
            } else {
                EXPECT_THAT(buffer, ElementsAreArray(initial));
            }
        } else {
            EXPECT_EQ(thrown, AccessError(isWrite ? "Register 40 is not writable." : "Register 40 is not readable."));
            EXPECT_EQ(Contents(map, 40), initial);
            EXPECT_THAT(buffer, ElementsAre(0, 0, 0, 0));
        }
    }
}

// The typed accessors take the unguarded path. Writes to read-only registers succeed, and no
// callback runs at all.
TEST(RegisterMapAccessTest, TypedUnguardedOperationsRunNoCallback) {
    StrictMock<MockRegisterSpace> callback;  // any call fails the test
    CRegisterMap map;
    map.DeclareUInt32(0, kR, 5, &callback);
    map.DeclareUInt64(8, kR, 0, &callback);
    map.DeclareString(16, kR, "", 8, &callback);

    map.WriteUInt32(0, 0xCAFEBABE);  // read-only does not matter unguarded
    EXPECT_EQ(map.ReadUInt32(0), 0xCAFEBABEu);
    map.WriteBool(0, true);
    EXPECT_TRUE(map.ReadBool(0));
    map.WriteUInt64(8, 42);
    map.WriteString(16, "abc");
    uint8_t buffer[8];
    map.ReadBytes(16, buffer, 8);
    map.WriteBytes(16, buffer, 8);
}

// ---------------------------------------------------------------------------------------
// Callbacks

TEST(RegisterMapCallbackTest, ReadCallbackGetsTheWholeRegisterAndRunsBeforeTheCopy) {
    // A 2-byte read at 106 still hands the callback the whole 8-byte register at base 100. Bytes
    // changed in the callback appear in the output, so the copy happens after the callback.
    StrictMock<MockRegisterSpace> callback;
    CRegisterMap map;
    DeclareBytes(map, 100, kR, {0, 1, 2, 3, 4, 5, 6, 7}, &callback);

    EXPECT_CALL(callback, OnRegisterRead(100, _, 8)).WillOnce(Invoke([](uint64_t, uint8_t* data, uint64_t) {
        data[6] = 0x66;  // refresh in place, as a selector register does
        data[7] = 0x77;
        return true;
    }));
    uint8_t out[2] = {};
    map.Read(106, out, 2);
    EXPECT_THAT(out, ElementsAre(0x66, 0x77));
}

// The callback sees the register with the new bytes already in place at offsets 2 and 3. Its false
// result does not undo the write.
TEST(RegisterMapCallbackTest, WriteCallbackSeesTheStoredBytesOfTheWholeRegister) {
    StrictMock<MockRegisterSpace> callback;
    CRegisterMap map;
    DeclareBytes(map, 100, kW, {0, 1, 2, 3, 4, 5, 6, 7}, &callback);

    Bytes seen;
    EXPECT_CALL(callback, OnRegisterWrite(100, _, 8)).WillOnce(Invoke([&](uint64_t, uint8_t* data, uint64_t length) {
        seen.assign(data, data + length);
        return false;  // the result carries no meaning for the map
    }));
    const uint8_t data[2] = {0xAA, 0xBB};
    map.Write(102, data, 2);
    EXPECT_EQ(seen, (Bytes{0, 1, 0xAA, 0xBB, 4, 5, 6, 7}));
    EXPECT_EQ(Contents(map, 100), seen);
}

// The zero-length accesses at 102 and 103 resolve to the register at 100, and its callback gets
// the full length of 4. The empty register at 200 still gets callbacks with length 0.
TEST(RegisterMapCallbackTest, ZeroLengthGuardedAccessesStillRunTheCallback) {
    StrictMock<MockRegisterSpace> callback;
    CRegisterMap map;
    DeclareBytes(map, 100, kRW, {1, 2, 3, 4}, &callback);
    map.Declare(200, kRW, nullptr, 0, &callback);

    EXPECT_CALL(callback, OnRegisterRead(100, _, 4)).WillOnce(Return(true));
    EXPECT_CALL(callback, OnRegisterWrite(100, _, 4)).WillOnce(Return(true));
    EXPECT_CALL(callback, OnRegisterRead(200, _, 0)).WillOnce(Return(true));
    EXPECT_CALL(callback, OnRegisterWrite(200, _, 0)).WillOnce(Return(true));
    map.Read(102, nullptr, 0);
    map.Write(103, nullptr, 0);
    map.Read(200, nullptr, 0);
    map.Write(200, nullptr, 0);
    EXPECT_EQ(Contents(map, 100), (Bytes{1, 2, 3, 4}));
}

struct NotAStdException {
    int code;
};

// A failing write callback must put back the register's old bytes and rethrow unchanged. That
// holds even when the callback itself wrote to the register unguarded, and even when the exception
// is not a std::exception.
TEST(RegisterMapCallbackTest, ThrowingWriteCallbackRestoresTheOldBytesAndPassesTheExceptionOn) {
    StrictMock<MockRegisterSpace> callback;
    CRegisterMap map;
    DeclareBytes(map, 0, kRW, Bytes(16, 0x11), &callback);
    DeclareBytes(map, 100, kRW, {1, 2, 3, 4}, &callback);

    // A larger register first, so that a backup sized for it would spill on restore.
    EXPECT_CALL(callback, OnRegisterWrite(0, _, 16)).WillOnce(Return(true));
    // The register at 0 now holds sixteen 0x22 bytes. The final check shows that the later
    // restores at 100 leave it alone.
    map.Write(0, Bytes(16, 0x22).data(), 16);

    const uint8_t tooShort[2] = {0xEE, 0xFF};
    EXPECT_CALL(callback, OnRegisterWrite(100, _, 4))
        .WillOnce(Invoke([](uint64_t, uint8_t*, uint64_t) -> bool {
            throw std::invalid_argument("uiRegisterDataSize is to small");
        }))
        .WillOnce(Invoke([&map](uint64_t, uint8_t*, uint64_t) -> bool {
            map.WriteUInt32(100, 0x55555555);  // a callback may touch the map unguarded
            throw NotAStdException{7};
        }));

    EXPECT_EQ(Capture([&] { map.Write(102, tooShort, 2); }),
              (Thrown{typeid(std::invalid_argument), "uiRegisterDataSize is to small"}));
    EXPECT_EQ(Contents(map, 100), (Bytes{1, 2, 3, 4}));

    try {
        map.Write(100, tooShort, 2);
        ADD_FAILURE() << "no exception";
    } catch (const NotAStdException& e) {
        EXPECT_EQ(e.code, 7);
    }
    EXPECT_EQ(Contents(map, 100), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(Contents(map, 0), Bytes(16, 0x22));
}

// When the read callback throws, nothing is copied into the caller's buffer, and the exception
// passes through with its type and text.
TEST(RegisterMapCallbackTest, ThrowingReadCallbackCopiesNothing) {
    StrictMock<MockRegisterSpace> callback;
    CRegisterMap map;
    DeclareBytes(map, 100, kR, {1, 2, 3, 4}, &callback);
    EXPECT_CALL(callback, OnRegisterRead(100, _, 4)).WillOnce(Invoke([](uint64_t, uint8_t*, uint64_t) -> bool {
        throw std::invalid_argument("uiRegisterDataSize not match needed size");
    }));
    uint8_t out[4] = {};
    EXPECT_EQ(Capture([&] { map.Read(100, out, 4); }),
              InvalidArgument("uiRegisterDataSize not match needed size"));
    EXPECT_THAT(out, ElementsAre(0, 0, 0, 0));
}

// A guarded write to the write-only command register at 0x10 runs a callback that sets the
// read-only status register at 0x14 through an unguarded write.
TEST(RegisterMapCallbackTest, CommandCallbackMayUpdateAnotherRegisterUnguarded) {
    StrictMock<MockRegisterSpace> callback;
    CRegisterMap map;
    map.DeclareUInt32(0x10, kW, 0, &callback);  // command
    map.DeclareUInt32(0x14, kR, 0, nullptr);    // status, read-only for the port
    EXPECT_CALL(callback, OnRegisterWrite(0x10, _, 4)).WillOnce(Invoke([&map](uint64_t, uint8_t*, uint64_t) {
        map.WriteUInt32(0x14, 1);
        return true;
    }));
    const uint8_t execute[4] = {1, 0, 0, 0};
    map.Write(0x10, execute, 4);
    EXPECT_EQ(map.ReadUInt32(0x14), 1u);
}

// ---------------------------------------------------------------------------------------
// Declarations and typed values

TEST(RegisterMapDeclareTest, ContentsArePaddedWithZerosToAMultipleOfFour) {
    // Declared contents are padded with zeros up to the next multiple of 4, so 5 bytes become 8
    // and 7 bytes become 8.
    struct Case {
        Bytes initial;
        Bytes stored;
    };
    const Case cases[] = {
        {{}, {}},
        {{1}, {1, 0, 0, 0}},
        {{1, 2, 3, 4}, {1, 2, 3, 4}},
        {{1, 2, 3, 4, 5}, {1, 2, 3, 4, 5, 0, 0, 0}},
        {{1, 2, 3, 4, 5, 6, 7}, {1, 2, 3, 4, 5, 6, 7, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "length " << c.initial.size());
        CRegisterMap map;
        const uint8_t sentinel = 0xEE;  // a non-null pointer even for length 0
        map.Declare(64, kRW, c.initial.empty() ? &sentinel : c.initial.data(), c.initial.size(), nullptr);
        EXPECT_EQ(Contents(map, 64), c.stored);
    }
}

// With null data the given length of 12 is ignored. The register is empty but keeps its access
// bits and callback.
TEST(RegisterMapDeclareTest, NullDataDeclaresAnEmptyRegisterWithTheGivenAccessAndCallback) {
    MockRegisterSpace callback;
    CRegisterMap map;
    map.Declare(64, kW, nullptr, 12, &callback);
    uint64_t base = 0;
    CRegisterMap::RegisterEntry* entry = map.FindRegister(64, false, base);
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->data.empty());
    EXPECT_EQ(entry->access, kW);
    EXPECT_EQ(entry->callback, &callback);
}

// The text is cut to the requested length, and the result is then zero-padded to a multiple of 4.
// For example, "abcdefgh" with length 6 keeps six letters and pads to 8. Length 0 gives an empty
// register.
TEST(RegisterMapDeclareTest, DeclareStringPadsOrTruncatesWithoutNul) {
    struct Case {
        const char* text;
        uint64_t length;
        Bytes stored;
    };
    const Case cases[] = {
        {"abc", 6, {'a', 'b', 'c', 0, 0, 0, 0, 0}},
        {"abc", 4, {'a', 'b', 'c', 0}},
        {"abcd", 4, {'a', 'b', 'c', 'd'}},                     // exactly full: no NUL
        {"abcdefgh", 6, {'a', 'b', 'c', 'd', 'e', 'f', 0, 0}}, // cut; zeros are only padding
        {"", 3, {0, 0, 0, 0}},
        {"abc", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << "\" length " << c.length);
        CRegisterMap map;
        map.DeclareString(32, kR, c.text, c.length, nullptr);
        EXPECT_EQ(Contents(map, 32), c.stored);
    }
}

// A bool is stored as four little-endian bytes, 1 or 0. UInt32 and UInt64 store the low byte
// first.
TEST(RegisterMapDeclareTest, TypedDeclarationsStoreLittleEndianValues) {
    MockRegisterSpace callback;
    CRegisterMap map;
    map.DeclareBool(0, kR, true, &callback);
    map.DeclareBool(4, kW, false, nullptr);
    map.DeclareUInt32(8, kRW, 0x11223344u, nullptr);
    map.DeclareUInt64(16, kR, 0x1122334455667788ull, nullptr);

    EXPECT_EQ(Contents(map, 0), (Bytes{1, 0, 0, 0}));
    EXPECT_EQ(Contents(map, 4), (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(Contents(map, 8), (Bytes{0x44, 0x33, 0x22, 0x11}));
    EXPECT_EQ(Contents(map, 16), (Bytes{0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11}));

    uint64_t base = 0;
    EXPECT_EQ(map.FindRegister(0, false, base)->access, kR);
    EXPECT_EQ(map.FindRegister(0, false, base)->callback, &callback);
    EXPECT_EQ(map.FindRegister(4, false, base)->access, kW);
}

// ReadUInt32(4) has no register of its own at 4. It resolves into the 8-byte register at 0 and
// reads bytes 4, 3, 2, 1 as 0x01020304.
TEST(RegisterMapDeclareTest, TypedAccessorsReadAndWriteLittleEndian) {
    CRegisterMap map;
    map.DeclareUInt64(0, kRW, 0, nullptr);
    map.DeclareString(8, kRW, "abcdef", 8, nullptr);

    map.WriteUInt64(0, 0x0102030405060708ull);
    EXPECT_EQ(Contents(map, 0), (Bytes{8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(map.ReadUInt32(4), 0x01020304u);

    map.WriteUInt32(0, 2);
    EXPECT_TRUE(map.ReadBool(0));  // any non-zero value
    map.WriteBool(0, true);
    EXPECT_EQ(map.ReadUInt32(0), 1u);
    map.WriteBool(4, false);
    EXPECT_FALSE(map.ReadBool(4));
    EXPECT_EQ(Contents(map, 0), (Bytes{1, 0, 0, 0, 0, 0, 0, 0}));

    // Address 9 resolves to the register at 8 at offset 1. Only the three bytes 'x', 'y' and NUL
    // are written.
    map.WriteString(9, "xy");  // with its NUL, the rest untouched
    EXPECT_EQ(Contents(map, 8), (Bytes{'a', 'x', 'y', 0, 'e', 'f', 0, 0}));
}

// Clear removes every register. A cleared address becomes unavailable, and the same base can be
// declared again with a new length and new access bits.
TEST(RegisterMapDeclareTest, ClearEmptiesTheMapSoAddressesCanBeDeclaredAgain) {
    CRegisterMap map;
    map.DeclareUInt32(8, kR, 1, nullptr);
    map.DeclareUInt32(12, kR, 2, nullptr);
    EXPECT_EQ(Capture([&] { map.DeclareUInt32(8, kRW, 3, nullptr); }), RuntimeError("Register 8 already declared."));

    map.Clear();
    EXPECT_EQ(Capture([&] { map.ReadUInt32(12); }), InvalidArgument("Register 12 is not available."));

    map.DeclareUInt64(8, kRW, 3, nullptr);  // new length and access
    EXPECT_EQ(Contents(map, 8), (Bytes{3, 0, 0, 0, 0, 0, 0, 0}));
    const uint8_t data[8] = {};
    EXPECT_NO_THROW(map.Write(8, data, 8));
}

// ---------------------------------------------------------------------------------------
// Dispatch: subclasses hook the raw operations and Declare, so every other operation must
// reach them through the virtual call.

class SpyRegisterMap : public CRegisterMap {
public:
    // One recorded call: its kind, address, length and checkAccess flag. Declare always records
    // checkAccess as false.
    struct Call {
        char kind;  // 'R', 'W' or 'D'
        uint64_t address;
        uint64_t length;
        bool checkAccess;
        bool operator==(const Call& o) const {
            return kind == o.kind && address == o.address && length == o.length && checkAccess == o.checkAccess;
        }
    };
    // Each override records the call and then forwards to the base class, so the operation still
    // takes effect.
    void Declare(uint64_t address, uint32_t access, const void* data, uint64_t length,
                 IRegisterSpace* callback) override {
        calls.push_back({'D', address, length, false});
        CRegisterMap::Declare(address, access, data, length, callback);
    }
    void ReadRaw(uint64_t address, void* buffer, uint64_t length, bool checkAccess) override {
        calls.push_back({'R', address, length, checkAccess});
        CRegisterMap::ReadRaw(address, buffer, length, checkAccess);
    }
    void WriteRaw(uint64_t address, const void* data, uint64_t length, bool checkAccess) override {
        calls.push_back({'W', address, length, checkAccess});
        CRegisterMap::WriteRaw(address, data, length, checkAccess);
    }
    std::vector<Call> calls;
};

// Lets gtest print a recorded call in failure messages.
void PrintTo(const SpyRegisterMap::Call& c, std::ostream* os) {
    *os << c.kind << "(" << c.address << ", " << c.length << ", " << c.checkAccess << ")";
}

// Each typed operation must produce exactly one call to the virtual raw operation or Declare, with
// the length it derives. WriteString "ab" writes 3 bytes including its NUL, DeclareBool declares
// 4, and DeclareString passes its requested length of 6 unpadded.
TEST(RegisterMapDispatchTest, EveryOperationGoesThroughTheVirtualRawOperations) {
    uint8_t buffer[8] = {};
    struct Case {
        const char* name;
        std::function<void(CRegisterMap&)> operation;
        SpyRegisterMap::Call expected;
    };
    const Case cases[] = {
        {"DeclareString", [](CRegisterMap& m) { m.DeclareString(100, kRW, "abc", 6, nullptr); }, {'D', 100, 6, false}},
        {"DeclareBool", [](CRegisterMap& m) { m.DeclareBool(100, kRW, true, nullptr); }, {'D', 100, 4, false}},
        {"DeclareUInt32", [](CRegisterMap& m) { m.DeclareUInt32(100, kRW, 1, nullptr); }, {'D', 100, 4, false}},
        {"DeclareUInt64", [](CRegisterMap& m) { m.DeclareUInt64(100, kRW, 1, nullptr); }, {'D', 100, 8, false}},
        {"ReadBytes", [&](CRegisterMap& m) { m.ReadBytes(8, buffer, 3); }, {'R', 8, 3, false}},
        {"WriteBytes", [&](CRegisterMap& m) { m.WriteBytes(8, buffer, 3); }, {'W', 8, 3, false}},
        {"WriteString", [](CRegisterMap& m) { m.WriteString(8, "ab"); }, {'W', 8, 3, false}},
        {"ReadBool", [](CRegisterMap& m) { m.ReadBool(8); }, {'R', 8, 4, false}},
        {"ReadUInt32", [](CRegisterMap& m) { m.ReadUInt32(8); }, {'R', 8, 4, false}},
        {"WriteBool", [](CRegisterMap& m) { m.WriteBool(8, true); }, {'W', 8, 4, false}},
        {"WriteUInt32", [](CRegisterMap& m) { m.WriteUInt32(8, 1); }, {'W', 8, 4, false}},
        {"WriteUInt64", [](CRegisterMap& m) { m.WriteUInt64(8, 1); }, {'W', 8, 8, false}},
        {"Read", [&](CRegisterMap& m) { m.Read(8, buffer, 2); }, {'R', 8, 2, true}},
        {"Write", [&](CRegisterMap& m) { m.Write(8, buffer, 2); }, {'W', 8, 2, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpyRegisterMap map;
        // The 8-byte register at 8 is declared through the base class directly, so the setup adds
        // nothing to calls.
        map.CRegisterMap::Declare(8, kRW, buffer, 8, nullptr);
        c.operation(map);
        EXPECT_THAT(map.calls, ElementsAre(c.expected));
    }
}

// ---------------------------------------------------------------------------------------

TEST(RegisterMapFormatMessageTest, FormatsPrintfStyleAndCutsAt255Characters) {
    // The formatting follows printf rules, and output longer than 255 characters is cut to exactly
    // 255.
    EXPECT_EQ(CRegisterMap::FormatMessage("Register %llu is not available.", 18446744073709551614ull),
              "Register 18446744073709551614 is not available.");
    const std::string longText(300, 'x');
    EXPECT_EQ(CRegisterMap::FormatMessage("%s", longText.c_str()), std::string(255, 'x'));
}

}  // namespace
