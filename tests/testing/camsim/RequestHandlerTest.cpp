/*
 * Unit tests that feed encoded GVCP datagrams straight into a RequestHandler over a CameraModel,
 * with no sockets, and decode the ack it returns. MakeCamera builds a fresh model and handler from
 * the given settings and always gives one register a 400 ms delay. Send passes an explicit clock
 * time, so busy periods, pending acks and heartbeat expiry are checked by choosing when each
 * request arrives. Two peers that differ only in UDP port stand for two controllers. Most checks
 * look at the ack header's status, answer code and ack id, and Peek reads the model to see whether
 * a write took effect.
 */
#include <gtest/gtest.h>

#include "BootstrapRegisters.h"
#include "ByteCursor.h"
#include "CameraFeatures.h"
#include "GvcpConstants.h"
#include "RequestHandler.h"

namespace camsim {
namespace {

using namespace gvcp;
using namespace bootstrap;
using namespace std::chrono_literals;
using Clock = RequestHandler::Clock;
using Bytes = std::vector<std::uint8_t>;

// Same address as kSecond, different port: the handler must tell the two apart by port alone.
const Peer kFirst{0xA9FE0A01, 40000};
const Peer kSecond{0xA9FE0A01, 40001};
// Made slow in MakeCamera, so a write to it completes 400 ms after it arrives unless a test sets
// another delay.
constexpr std::uint32_t kSlowRegister = device_register::kAcquisitionStart;

// The raw reply, for its completion time and pending ack, next to the decoded ack; ack stays
// default-built when the reply carries none.
struct Handled {
    Reply reply;
    Ack ack;
};

class CamsimRequestHandlerTest : public ::testing::Test {
protected:
    Clock::time_point t0 = Clock::now();

    // Every call replaces both model and handler, so a test that changes settings starts from a
    // fresh camera; the slow register is added to whatever settings come in.
    void MakeCamera(CameraSettings settings) {
        settings.slowRegisters[kSlowRegister] = 400ms;
        model_ = std::make_unique<CameraModel>(settings, t0);
        handler_ = std::make_unique<RequestHandler>(*model_);
    }
    void SetUp() override { MakeCamera(CameraSettings{}); }

    // A default `at` means t0, so a test can never send at the clock's epoch itself; a non-empty
    // ack that fails to decode is a test failure, not a crash.
    Handled Send(const Bytes& request, const Peer& from = kFirst, Clock::time_point at = {}) {
        auto reply = handler_->Handle(from, request.data(), request.size(), at == Clock::time_point{} ? t0 : at);
        EXPECT_TRUE(reply);
        Handled handled{*reply, {}};
        if (!reply->ack.empty()) {
            auto ack = DecodeAck(reply->ack.data(), reply->ack.size());
            EXPECT_TRUE(ack);
            handled.ack = *ack;
        }
        return handled;
    }

    std::unique_ptr<CameraModel> model_;
    std::unique_ptr<RequestHandler> handler_;
};

TEST_F(CamsimRequestHandlerTest, ConcatenatedReadStopsAtTheFirstBadAddress) {
    // Three addresses with an unmapped one in the middle: the handler stops there, so the payload
    // holds only the one value read before it and the third register is never read.
    const auto handled = Send(EncodeReadRegCmd(5, {kVersion, 0x00F00000, kDeviceMode}));
    EXPECT_EQ(handled.ack.header.status, status::kInvalidAddress);
    EXPECT_EQ(handled.ack.header.answer, kReadRegAck);
    EXPECT_EQ(handled.ack.header.ackId, 5);
    EXPECT_EQ(handled.ack.payload, (Bytes{0x00, 0x02, 0x00, 0x00}));
}

TEST_F(CamsimRequestHandlerTest, ConcatenatedWriteReportsHowManyRegistersItWrote) {
    // The version register is read-only: width is written first, the second write fails with
    // write-protect, and height is never reached, so it keeps 480.
    const auto handled = Send(EncodeWriteRegCmd(6, {{device_register::kWidth, 800}, {kVersion, 1}, {device_register::kHeight, 600}}));
    EXPECT_EQ(handled.ack.header.status, status::kWriteProtect);
    // The payload is the count of registers written before the failure, here 1.
    EXPECT_EQ(handled.ack.payload, (Bytes{0, 0, 0, 1}));
    EXPECT_EQ(model_->Peek(device_register::kWidth), 800u);
    EXPECT_EQ(model_->Peek(device_register::kHeight), 480u);
}

TEST_F(CamsimRequestHandlerTest, MissingCapabilitiesRefuseTheirCommands) {
    CameraSettings settings;
    // Without concatenation, a read or write of more than one register is refused; without
    // WriteMem, memory writes are refused; the single-register read at the end shows the camera
    // still answers.
    settings.gvcpCapability &= ~(gvcp_cap::kConcatenation | gvcp_cap::kWriteMem);
    MakeCamera(settings);
    EXPECT_EQ(Send(EncodeReadRegCmd(1, {kVersion, kDeviceMode})).ack.header.status, status::kNotImplemented);
    EXPECT_EQ(Send(EncodeWriteRegCmd(2, {{kHeartbeatTimeout, 1000}, {kHeartbeatTimeout, 2000}})).ack.header.status,
              status::kNotImplemented);
    EXPECT_EQ(Send(EncodeWriteMemCmd(3, kUserDefinedName, {1, 2, 3, 4})).ack.header.status, status::kNotImplemented);
    EXPECT_EQ(Send(EncodeReadRegCmd(4, {kVersion})).ack.header.status, status::kSuccess);
}

TEST_F(CamsimRequestHandlerTest, MalformedRequestsGetAnErrorStatus) {
    struct Case {
        const char* name;
        Bytes request;
        std::uint16_t status;
        std::uint16_t answer;
    };
    // Each case names the status and the answer code expected; an unknown command is answered with
    // a code derived from it, an undefined one with kActionAck, as listed.
    const Case cases[] = {
        {"unknown command", EncodeCommand(kFlagAcknowledge, 0x0100, 1, {}), status::kNotImplemented, 0x0101},
        {"unsupported standard command", EncodeCommand(kFlagAcknowledge, kForceIpCmd, 1, {}), status::kNotImplemented, kForceIpAck},
        {"undefined command", EncodeCommand(kFlagAcknowledge, 0x1234, 1, {}), status::kNotImplemented, kActionAck},
        {"length beyond datagram", Bytes{0x42, 0x01, 0x00, 0x80, 0x00, 0x08, 0x00, 0x01, 0, 0, 0, 0}, status::kInvalidHeader, kReadRegAck},
        {"read of no register", EncodeCommand(kFlagAcknowledge, kReadRegCmd, 1, {}), status::kInvalidParameter, kReadRegAck},
        {"memory read too long", EncodeReadMemCmd(1, kFirstUrl, 600), status::kInvalidParameter, kReadMemAck},
    };
    for (const Case& c : cases) {
        const auto handled = Send(c.request);
        EXPECT_EQ(handled.ack.header.status, c.status) << c.name;
        EXPECT_EQ(handled.ack.header.answer, c.answer) << c.name;
    }
    // Not a GVCP datagram at all: Handle returns no reply, so nothing goes back to the sender.
    const Bytes notGvcp{0x00, 0x01, 0x02};
    EXPECT_FALSE(handler_->Handle(kFirst, notGvcp.data(), notGvcp.size(), t0));
}

TEST_F(CamsimRequestHandlerTest, RequestWithoutAcknowledgeFlagTakesEffectSilently) {
    Bytes request = EncodeWriteRegCmd(1, {{device_register::kWidth, 1000}});
    // Byte 1 of the GVCP header holds the flags; clearing it drops the acknowledge flag, so the
    // write is applied and no ack is built.
    request[1] = 0;
    const auto handled = Send(request);
    EXPECT_TRUE(handled.reply.ack.empty());
    EXPECT_EQ(model_->Peek(device_register::kWidth), 1000u);
}

TEST_F(CamsimRequestHandlerTest, DiscoveryIsAnsweredEvenUnderExclusiveAccess) {
    // kFirst takes exclusive access; discovery from another peer must still be answered with a
    // full discovery payload.
    Send(EncodeWriteRegCmd(1, {{kControlChannelPrivilege, kCcpExclusive}}));
    const auto handled = Send(EncodeDiscoveryCmd(kFlagAcknowledge, 0xFFFF), kSecond);
    EXPECT_EQ(handled.ack.header.answer, kDiscoveryAck);
    EXPECT_EQ(handled.ack.payload.size(), kDiscoveryPayloadSize);
}

TEST_F(CamsimRequestHandlerTest, SlowOperationAnswersLateWithoutPendingAckUnlessEnabled) {
    // Pending acks are off by default: the reply is held for the full 400 ms and no pending ack
    // goes out first.
    const auto late = Send(EncodeWriteRegCmd(1, {{kSlowRegister, 1}}));
    EXPECT_EQ(late.reply.completionTime, 400ms);
    EXPECT_TRUE(late.reply.pendingAck.empty());

    // At 500 ms the first slow write (done at 400 ms) has finished, so enabling pending acks is
    // not refused as busy; the next slow write then gets a 12-byte pending ack announcing 400 ms.
    Send(EncodeWriteRegCmd(2, {{kGvcpConfiguration, gvcp_config::kPendingAckEnable}}), kFirst, t0 + 500ms);
    const auto pending = Send(EncodeWriteRegCmd(3, {{kSlowRegister, 1}}), kFirst, t0 + 600ms);
    ASSERT_EQ(pending.reply.pendingAck.size(), 12u);
    EXPECT_EQ(pending.reply.pendingAck, EncodePendingAck(3, 400));
    EXPECT_EQ(pending.ack.header.status, status::kSuccess);
}

TEST_F(CamsimRequestHandlerTest, CameraIsBusyForOtherWritesDuringASlowOperation) {
    Send(EncodeWriteRegCmd(1, {{kGvcpConfiguration, gvcp_config::kPendingAckEnable}}));
    // The slow write starts at 10 ms and finishes at 410 ms; the checks at 100 ms fall inside it.
    Send(EncodeWriteRegCmd(2, {{kSlowRegister, 1}}), kFirst, t0 + 10ms);
    const auto during = t0 + 100ms;
    // Another peer's write is refused as busy, while the same peer's write and another peer's read
    // are served.
    EXPECT_EQ(Send(EncodeWriteRegCmd(3, {{device_register::kWidth, 800}}), kSecond, during).ack.header.status, status::kBusy);
    EXPECT_EQ(Send(EncodeWriteRegCmd(4, {{kHeartbeatTimeout, 3000}}), kFirst, during).ack.header.status, status::kSuccess);
    EXPECT_EQ(Send(EncodeReadRegCmd(5, {kVersion}), kSecond, during).ack.header.status, status::kSuccess);

    // The same request id sent again at 210 ms is a resend: no second execution, only a pending
    // ack with the 200 ms still left (410 − 210).
    const auto resent = Send(EncodeWriteRegCmd(2, {{kSlowRegister, 1}}), kFirst, t0 + 210ms);
    EXPECT_TRUE(resent.reply.ack.empty());
    EXPECT_EQ(resent.reply.pendingAck, EncodePendingAck(2, 200));

    // At 411 ms the slow write has completed and writes are accepted again.
    EXPECT_EQ(Send(EncodeWriteRegCmd(6, {{device_register::kWidth, 800}}), kSecond, t0 + 411ms).ack.header.status,
              status::kSuccess);
}

TEST_F(CamsimRequestHandlerTest, AControllerKeepsControlWhileItsSlowRequestIsAnsweredAndAHeartbeatTimeOutAfter) {
    // The controller's command is outstanding until the answer, so it sends nothing before.
    model_->SetSlowRegister(kSlowRegister, 1500ms);
    // kFirst takes control, sets a 500 ms heartbeat and enables pending acks, then starts a 1500
    // ms slow write at 10 ms, answered at 1510 ms.
    Send(EncodeWriteRegCmd(1, {{kControlChannelPrivilege, kCcpControl}}));
    Send(EncodeWriteRegCmd(2, {{kHeartbeatTimeout, 500}, {kGvcpConfiguration, gvcp_config::kPendingAckEnable}}));
    const auto slow = Send(EncodeWriteRegCmd(3, {{kSlowRegister, 1}}), kFirst, t0 + 10ms);
    ASSERT_FALSE(slow.reply.pendingAck.empty());
    const auto answered = t0 + 10ms + 1500ms;

    struct Case {
        const char* when;
        Clock::time_point at;
        bool controlled;
    };
    // Control survives 1400 ms (far past 500 ms of silence) because the request is outstanding;
    // the idle clock starts at the answer, and control is lost only once more than 500 ms have
    // passed after it, so 500 keeps it and 501 drops it.
    const Case cases[] = {
        {"silent past the time-out while answered", t0 + 1400ms, true},
        {"a time-out after the answer", answered + 500ms, true},
        {"longer than that", answered + 501ms, false},
    };
    for (const Case& c : cases) {
        model_->ExpireIdleControl(c.at);
        EXPECT_EQ(model_->Privilege().Primary().has_value(), c.controlled) << c.when;
    }
}

TEST_F(CamsimRequestHandlerTest, StrictModeRefusesWhatALenientCameraServes) {
    struct Case {
        const char* name;
        Bytes request;
        std::uint16_t strict;
    };
    const Case cases[] = {
        {"odd read count", EncodeReadMemCmd(1, kFirstUrl, 5), status::kBadAlignment},
        {"unaligned read address", EncodeReadMemCmd(2, kFirstUrl + 2, 4), status::kBadAlignment},
        {"odd write count", EncodeWriteMemCmd(3, kUserDefinedName, {'a', 'b', 'c'}), status::kBadAlignment},
        {"unaligned write address", EncodeWriteMemCmd(4, kUserDefinedName + 1, {'a', 'b', 'c', 0}), status::kBadAlignment},
        {"request id 0", EncodeReadRegCmd(0, {kVersion}), status::kInvalidHeader},
        {"whole words", EncodeReadMemCmd(5, kFirstUrl, 8), status::kSuccess},
    };
    // The same requests go to a lenient camera, where all succeed, then to a strict one, where
    // each fails with its listed status except whole-word reads.
    for (bool strict : {false, true}) {
        CameraSettings settings;
        settings.strict = strict;
        MakeCamera(settings);
        for (const Case& c : cases) {
            const auto handled = Send(c.request);
            EXPECT_EQ(handled.ack.header.status, strict ? c.strict : status::kSuccess) << c.name << " strict=" << strict;
            // Bytes 6 and 7 of the request are its id, big-endian; the ack echoes it even for id 0
            // and even when the request is refused.
            EXPECT_EQ(handled.ack.header.ackId, c.request[6] << 8 | c.request[7]) << c.name;
        }
    }
}

// A register set to answer with a PENDING_ACK cut to its header: every access that covers it,
// of any kind, gets those 8 bytes alone and has no effect; the registers beside it are
// served as ever.
TEST_F(CamsimRequestHandlerTest, AShortPendingRegisterAnswersEveryAccessWithAHeaderOnlyPendingAck) {
    // The width value before the test, to show none of the accesses below changed it.
    const std::uint32_t width = device_register::kWidth;
    const std::uint32_t before = model_->Peek(width);
    model_->SetShortPendingRegister(width, true);
    struct Case {
        const char* name;
        Bytes request;
    };
    const Case cases[] = {
        {"register read", EncodeReadRegCmd(11, {kVersion, width})},
        {"register write", EncodeWriteRegCmd(12, {{width, before + 8}})},
        {"memory read over it", EncodeReadMemCmd(13, width - 4, 12)},
        {"memory write over it", EncodeWriteMemCmd(14, width, {0, 0, 0, 9})},
    };
    for (const Case& c : cases) {
        const auto handled = Send(c.request);
        EXPECT_EQ(handled.reply.ack.size(), 8u) << c.name;
        EXPECT_EQ(handled.ack.header.status, status::kSuccess) << c.name;
        EXPECT_EQ(handled.ack.header.answer, kPendingAck) << c.name;
        EXPECT_EQ(handled.ack.header.length, 0) << c.name;
        EXPECT_EQ(handled.ack.header.ackId, c.request[6] << 8 | c.request[7]) << c.name;
        EXPECT_TRUE(handled.reply.pendingAck.empty()) << c.name;
    }
    // The write and the memory write both had no effect, and a register beside width (height) is
    // still served normally.
    EXPECT_EQ(model_->Peek(width), before);
    EXPECT_EQ(Send(EncodeReadRegCmd(15, {device_register::kHeight})).ack.header.answer, kReadRegAck);

    // Switching the register back restores ordinary read acks for it.
    model_->SetShortPendingRegister(width, false);
    const auto served = Send(EncodeReadRegCmd(16, {width}));
    EXPECT_EQ(served.ack.header.answer, kReadRegAck);
    EXPECT_EQ(served.ack.header.status, status::kSuccess);
}

TEST(CamsimRequestHandlerStatusOnly, KeepsTheAnswerCodeOfTheCommand) {
    CommandHeader header;
    header.command = kWriteMemCmd;
    header.requestId = 9;
    // A write-memory command gets a write ack with index 0, a register read a plain ack with an
    // empty payload; both carry the command's own answer code and the request id.
    EXPECT_EQ(RequestHandler::StatusOnlyAck(header, status::kBusy), EncodeWriteAck(kWriteMemAck, status::kBusy, 9, 0));
    header.command = kReadRegCmd;
    EXPECT_EQ(RequestHandler::StatusOnlyAck(header, status::kBusy), EncodeAck(status::kBusy, kReadRegAck, 9, {}));
}

}  // namespace
}  // namespace camsim
