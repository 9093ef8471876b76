/*
 * Maps a status code to a fixed English text by a linear search of a constant table, and hands
 * that text out in two forms: as a std::string inside the library, or as a zero-terminated C
 * string through GxDecodeStatus. GxDecodeStatus calls DecodeStatus, passes the found text through
 * UTF-8 validation and follows the usual size-query pattern. A caller may first ask for the length
 * with a null buffer and size zero, then call again with a buffer of that many bytes. Codes absent
 * from the table yield GX_S_FALSE, traced at both levels, and no text.
 */
#include "gx/StatusMessages.h"

#include "gx/GxTrace.h"
#include "gx/Utf8Validation.h"

#include <cstring>
#include <new>

namespace GxImp {
namespace {

// The table holds pointers to string literals only, so it is built at compile time and nothing in
// it is owned or freed.
struct StatusMessage {
    GxStatus code;
    const char* text;
};

// The complete table: no other status has a text.
constexpr StatusMessage kStatusMessages[] = {
    {GX_S_FALSE, "False."},
    {0xE1000002, "Response header not completely supplied."},
    {0xE1000003, "The operation was aborted."},
    {0xE1000004, "Function not implemented."},
    {0xE1000005, "Invalid Port."},
    {0xE1000006, "Invalid Parameter."},
    {0xE1000007, "The requested operation timed out."},
    {0xE1000008, "The wait was ended by one or more asynchronous callbacks."},
    {0xE1000009, "Currently only IPv4 addressing is supported."},
    {0xE100000A, "Response header not completely supplied."},
    {0xE100000B, "An unexpected response was encountered for the initiated transaction."},
    {0xE100000C, "Requested data not completely supplied."},
    {0xE100000D, "Requested data not completely supplied."},
    {0xE100000E, "The maximum number of streams implemented by the server is already open."},
    {0xE100000F, "The stream wasn't opened previously."},
    {0xE1000010, "Connection cannot be established."},
    {0xE1000011, "The supplied stream is not connected."},
    {0xE1000012, "An attempt was made to access registers with bad address or size alignment."},
    {0xE1000013, "A fatal internal error occurred."},
    {0xE1000014,
     "The buffer was incompletely grabbed. This can be caused by performance problems of the network hardware "
     "used, i.e., the network adapter, switch, or Ethernet cable. Buffer underruns can also cause image loss. To "
     "fix this, use the nettuner tool to optimize your setup and use more buffers for grabbing in your "
     "application to prevent buffer underruns. Check the FrameRetention setting."},
    {0xE1000015, "Internal buffer overflow."},
    {0xE1000016, "The control channel is already disconnected."},
    {0xE1000017, "The buffer was cancelled."},
    {0xE1000018, "An attempt was made to set a too small heartbeat timeout."},
    {0xE1000019, "No suitable stream grabber found."},
    {0xE100001A, "Device supports no message channel."},
    {0xE100001B,
     "Failed to deduce the buffer segment lengths from leader and trailer information because of insufficient "
     "buffer sizes."},
    {0xE100001C,
     "Failed to deduce the buffer segment lengths from leader and trailer information because of an unknown data "
     "format."},
    {0xE100001D, "Insufficient system resources exist to complete the API."},
    {0xE100001E, "Uninitialized status"},
    {0xE100001F, "Cannot start guard process."},
    {0xE1000020, "Cannot stop guard process."},
    {0xE1000021, "The device never completed the command; it kept announcing it as pending."},
    {GX_E_CONTROL_LOST, "Control of the device was lost."},
    {GX_E_CONTROL_TAKEN, "Control of the device was lost: another application controls it."},
    {0xE1018001, "The command isn't implemented by the device."},
    {0xE1018002, "An invalid parameter is reported by the device."},
    {0xE1018003, "An attempt was made to access a nonexistent address space location."},
    {0xE1018004, "The addressed register cannot be written to."},
    {0xE1018005, "A badly aligned address offset or data size was specified."},
    {0xE1018006, "An attempt was made to access an address location which is currently/momentary not accessible."},
    {0xE1018007, "A required resource to service the request is currently not available. The request may be retried."},
    {0xE1018008, "An internal problem in the device implementation occurred while processing the request."},
    {0xE1018009, "Message mismatch (request and acknowledge don't match)."},
    {0xE101800A, "This version of the GVCP protocol is not supported."},
    {0xE101800B, "Timeout, no message received."},
    {0xE101800C, "The request packet is not available anymore."},
    {0xE101800D, "Internal memory of device overrun (typically for image acquisition)."},
    {0xE101800E, "The message header is not valid. Some of its fields do not match the GigE Vision protocol."},
    {0xE101800F, "The device's current configuration does not allow the request."},
    {0xE1018010, "The requested packet is not yet available."},
    {0xE1018011, "The requested packet and the packets before it are no longer in the device's memory."},
    {0xE1018012, "The requested packet is no longer in the device's memory."},
    {0xE1018013, "The device is not synchronized to a master clock to be used as time reference."},
    {0xE1018014, "The requested packet is temporarily unavailable."},
    {0xE1018015, "A device queue or packet data has overflowed."},
    {0xE1018016,
     "The requested scheduled action command was requested at a time that is already past. Action is executed "
     "anyway."},
    {0xE1018017, "The leader or trailer does not fit into the packet size of the stream channel."},
    {0xE1018FFF, "Generic GigE Vision error."},
};

}  // namespace

GxStatus DecodeStatus(GxStatus code, std::string* text) {
    if (!text)
        return GX_E_INVALID_PARAMETER;
    // The table is unsorted and scanned front to back, so the first entry with an equal code wins;
    // a code listed twice would always yield its first text.
    for (const StatusMessage& message : kStatusMessages) {
        if (message.code == code) {
            *text = message.text;
            return GX_S_OK;
        }
    }
    // Reached only when no entry matched; *text is left as the caller passed it.
    GX_TRACE(GX_TRACE_CAT_SYSTEM, GX_TRACE_ERROR, "Failed to retrieve GX status message for code 0x%08x",
             static_cast<unsigned>(code));
    // A distinct result rather than GX_S_OK, which GxDecodeStatus passes on unchanged and before
    // writing *length.
    return GX_S_FALSE;
}

}  // namespace GxImp

// The function-try-block turns a std::bad_alloc from building or validating the strings into a
// returned status, so no exception crosses this C-style interface.
GxStatus GxDecodeStatus(GxStatus code, char* buffer, size_t bufferSize, size_t* length) try {
    // A null buffer is accepted only with size zero, which makes the call a pure length query.
    if (!buffer && bufferSize != 0)
        return GX_E_INVALID_PARAMETER;
    std::string text;
    const GxStatus status = GxImp::DecodeStatus(code, &text);
    // Any failure returns here, before *length is written, so the caller's length stays untouched
    // for an unknown code.
    if (status != GX_S_OK) {
        GX_TRACE(GX_TRACE_CAT_SYSTEM, GX_TRACE_ERROR, "Failed decode GX status code 0x%08X. Status = 0x%08X.",
                 static_cast<unsigned>(code), static_cast<unsigned>(status));
        return status;
    }
    // The byte count is taken from the validated string, which is what gets copied, not from the
    // table entry.
    const std::string validated = GxImp::ToValidatedUtf8(text);
    // One extra byte for the terminator: "False." has 6 bytes, so required is 7.
    const size_t required = validated.size() + 1;
    // Written before the buffer check, so a too-small buffer or a size query still tells the
    // caller how much to allocate.
    if (length)
        *length = required;
    if (buffer) {
        // Nothing is copied on a short buffer; a partial, unterminated text is never left behind.
        if (bufferSize < required)
            return GX_E_BUFFER_TOO_SMALL;
        // Copying required bytes includes the zero that c_str places after the text.
        std::memcpy(buffer, validated.c_str(), required);
    }
    return GX_S_OK;
} catch (const std::bad_alloc&) {
    return GX_E_HEADER_INCOMPLETE;
}
