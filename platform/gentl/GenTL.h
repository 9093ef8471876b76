/*
 * Declarations of the GenTL C API as the Nivra producer exports it and as the
 * host-side consumers bind it: types, command and status values, the stacked
 * records and the 64 entry points.
 *
 * Plain C (C11 or later) and C++ (C++11 or later). Linux/LP64 only: the record
 * layouts are asserted below for x86-64.
 */
#ifndef NIVRA_GENTL_GENTL_H
#define NIVRA_GENTL_GENTL_H

#include <stddef.h>
#include <stdint.h>

/* The producer is built with -fvisibility=hidden; only the entry points marked
 * with GC_API may appear in the .cti's dynamic symbol table. */
#define GC_API __attribute__((visibility("default")))

/* ------------------------------------------------------------------------ */
/* Base types                                                                */

typedef int32_t GC_ERROR;
/* One byte instead of bool, whose size C++ leaves to the implementation; the layout assert below
   pins it, so out-parameters such as pbChanged are exactly one byte wide. */
typedef uint8_t bool8_t; /* 1 true, 0 false */

/* Handles are opaque pointer-sized values; the producer encodes a registry
 * tag in the low bits, so consumers must never dereference them. */
typedef void* TL_HANDLE;
/* Every handle kind is the same type, void*, so the compiler accepts a device handle where an
   interface handle is expected; only the parameter names keep them apart. */
typedef void* IF_HANDLE;
typedef void* DEV_HANDLE;
typedef void* DS_HANDLE;
typedef void* PORT_HANDLE;
typedef void* BUFFER_HANDLE;
typedef void* EVENT_HANDLE;
typedef void* EVENTSRC_HANDLE;

/* Timeout / acquisition count meaning "no limit". */
#define GENTL_INFINITE UINT64_C(0xFFFFFFFFFFFFFFFF)

/* ------------------------------------------------------------------------ */
/* Status codes                                                              */

enum GC_ERROR_LIST {
    /* Zero is the only success value; every other code listed here is negative, so comparing a
       result with GC_ERR_SUCCESS separates success from all of them. */
    GC_ERR_SUCCESS = 0,
    GC_ERR_ERROR = -1001,
    GC_ERR_NOT_INITIALIZED = -1002,
    GC_ERR_NOT_IMPLEMENTED = -1003,
    GC_ERR_RESOURCE_IN_USE = -1004,
    GC_ERR_ACCESS_DENIED = -1005,
    GC_ERR_INVALID_HANDLE = -1006,
    GC_ERR_INVALID_ID = -1007,
    GC_ERR_NO_DATA = -1008,
    GC_ERR_INVALID_PARAMETER = -1009,
    GC_ERR_IO = -1010,
    GC_ERR_TIMEOUT = -1011,
    GC_ERR_ABORT = -1012,
    GC_ERR_INVALID_BUFFER = -1013,
    GC_ERR_NOT_AVAILABLE = -1014,
    GC_ERR_INVALID_ADDRESS = -1015,
    GC_ERR_BUFFER_TOO_SMALL = -1016,
    GC_ERR_INVALID_INDEX = -1017,
    /* The list skips -1018 and, further down, -1021; neither value has a name here, so code
       mapping status codes to text cannot treat the range as contiguous. */
    GC_ERR_INVALID_VALUE = -1019,
    GC_ERR_RESOURCE_EXHAUSTED = -1020,
    GC_ERR_BUSY = -1022,

    /* Producer-specific. An inner layer has already stored the real code and
     * text as the thread's last error; GCGetLastError reports them. */
    GC_ERR_LAST_ERROR_STORED = -10001,
    /* The image decompressor raised one of its own exceptions. */
    GC_ERR_KORVEL_DECOMPRESSION = -12981,
    /* The image decompressor raised any other standard exception. */
    GC_ERR_KORVEL_DECOMPRESSION_STD = -12982
};

/* ------------------------------------------------------------------------ */
/* Information data types                                                    */

enum INFO_DATATYPE_LIST {
    /* Type codes are sparse (0, 1, 5, 6, 8 and 10 to 13), so a table indexed by code needs 14
       slots for these nine types. */
    INFO_DATATYPE_UNKNOWN = 0,
    /* For example, the text abc reports a size of four bytes: three characters plus the
       terminator. */
    INFO_DATATYPE_STRING = 1, /* NUL-terminated; sizes include the NUL */
    INFO_DATATYPE_INT32 = 5,
    INFO_DATATYPE_UINT32 = 6,
    INFO_DATATYPE_UINT64 = 8,
    /* A pointer value, eight bytes wide on the LP64 targets, as the handle-size assert below
       checks for void*. */
    INFO_DATATYPE_PTR = 10,
    /* One byte, the size asserted for bool8_t. */
    INFO_DATATYPE_BOOL8 = 11,
    /* A size_t value, eight bytes on LP64. */
    INFO_DATATYPE_SIZET = 12,
    INFO_DATATYPE_BUFFER = 13 /* raw bytes, e.g. the stream's flow table */
};
/* Parameters and record fields use this int32_t rather than the enum, because C and C++ let an
   enum's underlying type vary by implementation; the fixed width keeps record offsets stable. The
   same enum-plus-int32_t pairing repeats for each command list below. */
typedef int32_t INFO_DATATYPE;

/* ------------------------------------------------------------------------ */
/* System (transport layer) module                                          */

enum TL_INFO_CMD_LIST {
    TL_INFO_ID = 0,
    TL_INFO_VENDOR = 1,
    TL_INFO_MODEL = 2,
    TL_INFO_VERSION = 3,
    TL_INFO_TLTYPE = 4,
    TL_INFO_NAME = 5,        /* file name of the .cti */
    TL_INFO_PATHNAME = 6,    /* full path of the .cti */
    TL_INFO_DISPLAYNAME = 7,
    TL_INFO_CHAR_ENCODING = 8, /* one of TL_CHAR_ENCODING_LIST */
    TL_INFO_GENTL_VER_MAJOR = 9,
    TL_INFO_GENTL_VER_MINOR = 10
};
typedef int32_t TL_INFO_CMD;

enum TL_CHAR_ENCODING_LIST {
    /* The only encoding named here, so TL_INFO_CHAR_ENCODING has no other listed value to report. */
    TL_CHAR_ENCODING_UTF8 = 1
};
typedef int32_t TL_CHAR_ENCODING;

/* Private info command of the system/interface info records: the numeric TL
 * type (0 = GigE Vision) as the module XML documents' TLType enumeration codes it. */
enum MODULE_PRIVATE_INFO_CMD_LIST {
    /* 30000 lies far above the system commands (0 to 10) and the interface commands (0 to 2), so
       this private command cannot collide with either list. */
    MODULE_PRIVATE_INFO_TL_TYPE_VALUE = 30000
};

/* ------------------------------------------------------------------------ */
/* Interface module                                                          */

enum INTERFACE_INFO_CMD_LIST {
    /* Interface commands restart at 0, so one number means different things per module: 2 is
       INTERFACE_INFO_TLTYPE here but TL_INFO_MODEL for the system module. */
    INTERFACE_INFO_ID = 0,
    INTERFACE_INFO_DISPLAYNAME = 1,
    INTERFACE_INFO_TLTYPE = 2
};
typedef int32_t INTERFACE_INFO_CMD;

/* ------------------------------------------------------------------------ */
/* Device module                                                             */

enum DEVICE_INFO_CMD_LIST {
    /* Device commands 0 to 9 are contiguous; the producer-specific ones below start at 38645, well
       clear of them. */
    DEVICE_INFO_ID = 0,
    DEVICE_INFO_VENDOR = 1,
    DEVICE_INFO_MODEL = 2,
    DEVICE_INFO_TLTYPE = 3,
    DEVICE_INFO_DISPLAYNAME = 4,
    DEVICE_INFO_ACCESS_STATUS = 5, /* one of DEVICE_ACCESS_STATUS_LIST */
    DEVICE_INFO_USER_DEFINED_NAME = 6,
    DEVICE_INFO_SERIAL_NUMBER = 7,
    DEVICE_INFO_VERSION = 8,
    DEVICE_INFO_TIMESTAMP_FREQUENCY = 9, /* ticks per second, UINT64 */

    /* Producer-specific GigE Vision details, all strings. */
    DEVICE_INFO_KORVEL_IPADDR = 38645,       /* 0x96F5 */
    DEVICE_INFO_KORVEL_MANUFACTURER = 38647, /* manufacturer-specific info text; answered by IFGetDeviceInfo */
    /* Six bytes at two digits each: bytes 00 1A 2B 3C 4D 5E read 001A2B3C4D5E, which as a string
       needs 13 bytes including the terminator. */
    DEVICE_INFO_KORVEL_MACADDR = 38648,      /* 12 upper-case hex digits */
    /* The producer-specific values run 38645 to 38650 but skip 38646, which has no name here. */
    DEVICE_INFO_KORVEL_SUBNETMASK = 38649,
    DEVICE_INFO_KORVEL_GATEWAY = 38650
};
typedef int32_t DEVICE_INFO_CMD;

/* Private commands of a device's enumeration record (not reachable through
 * the C API directly; the interface maps some of them onto registers). */
enum DEVICE_PRIVATE_INFO_CMD_LIST {
    /* 10, 20, 30 and 40 all lie above the highest public DEVICE_INFO value, 9, and below the
       producer-specific 38645, so these private commands share no number with the public list. */
    DEVICE_PRIVATE_INFO_PRODUCT = 10,
    DEVICE_PRIVATE_INFO_MANUFACTURER = 20,
    DEVICE_PRIVATE_INFO_SERIAL_NUMBER = 30,
    DEVICE_PRIVATE_INFO_VERSION = 40
};

/* How IFOpenDevice opens a device. Values 5..999 are refused; from 1000 on
 * they are left to the interface. */
enum DEVICE_ACCESS_FLAGS_LIST {
    /* By the rule above, 0 to 4 fall outside the refused range, 5 or 999 is refused, and 1000
       (DEVICE_ACCESS_CUSTOM_ID) or 1234 is handed on to the interface. */
    DEVICE_ACCESS_UNKNOWN = 0,
    DEVICE_ACCESS_NONE = 1,
    DEVICE_ACCESS_READONLY = 2,
    DEVICE_ACCESS_CONTROL = 3,
    DEVICE_ACCESS_EXCLUSIVE = 4,
    DEVICE_ACCESS_CUSTOM_ID = 1000
};
typedef int32_t DEVICE_ACCESS_FLAGS;

enum DEVICE_ACCESS_STATUS_LIST {
    /* No status 2 is named. READWRITE marks a listed device free to open, while OPEN_READWRITE
       marks one already opened with control or exclusive access, so a check before IFOpenDevice
       looks for 1, not 5. */
    DEVICE_ACCESS_STATUS_UNKNOWN = 0,
    DEVICE_ACCESS_STATUS_READWRITE = 1,      /* listed and free to open */
    DEVICE_ACCESS_STATUS_NOACCESS = 3,       /* unreachable or opened without access */
    DEVICE_ACCESS_STATUS_BUSY = 4,           /* held by some application with control */
    /* Reached by opening with DEVICE_ACCESS_CONTROL (3) or DEVICE_ACCESS_EXCLUSIVE (4). */
    DEVICE_ACCESS_STATUS_OPEN_READWRITE = 5, /* opened by us with control or exclusive access */
    DEVICE_ACCESS_STATUS_OPEN_READONLY = 6
};
typedef int32_t DEVICE_ACCESS_STATUS;

/* ------------------------------------------------------------------------ */
/* Data stream module and buffers                                            */

enum STREAM_INFO_CMD_LIST {
    STREAM_INFO_ID = 0,
    STREAM_INFO_NUM_DELIVERED = 1,
    STREAM_INFO_NUM_UNDERRUN = 2,
    STREAM_INFO_NUM_ANNOUNCED = 3,
    STREAM_INFO_NUM_QUEUED = 4,
    STREAM_INFO_NUM_AWAIT_DELIVERY = 5, /* buffers in the output queue */
    STREAM_INFO_NUM_STARTED = 6,
    STREAM_INFO_PAYLOAD_SIZE = 7,
    STREAM_INFO_IS_GRABBING = 8,
    STREAM_INFO_DEFINES_PAYLOADSIZE = 9,
    STREAM_INFO_TLTYPE = 10,
    STREAM_INFO_NUM_CHUNKS_MAX = 11,
    STREAM_INFO_BUF_ANNOUNCE_MIN = 12,
    STREAM_INFO_BUF_ALIGNMENT = 13,
    STREAM_INFO_FLOW_TABLE = 14 /* INFO_DATATYPE_BUFFER, only while streaming GenDC */
};
typedef int32_t STREAM_INFO_CMD;

enum BUFFER_INFO_CMD_LIST {
    /* Public buffer commands run without gaps from 0 to 30, so a table of them needs 31 entries;
       the producer-specific pair sits apart at 1001 and 1002. */
    BUFFER_INFO_BASE = 0,
    BUFFER_INFO_SIZE = 1,
    BUFFER_INFO_USER_PTR = 2, /* the pPrivate given at announcement */
    BUFFER_INFO_TIMESTAMP = 3,
    BUFFER_INFO_NEW_DATA = 4,
    BUFFER_INFO_IS_QUEUED = 5,
    BUFFER_INFO_IS_ACQUIRING = 6,
    BUFFER_INFO_IS_INCOMPLETE = 7,
    BUFFER_INFO_TLTYPE = 8,
    BUFFER_INFO_SIZE_FILLED = 9,
    BUFFER_INFO_WIDTH = 10,
    BUFFER_INFO_HEIGHT = 11,
    BUFFER_INFO_XOFFSET = 12,
    BUFFER_INFO_YOFFSET = 13,
    BUFFER_INFO_XPADDING = 14,
    BUFFER_INFO_YPADDING = 15,
    BUFFER_INFO_FRAMEID = 16,
    BUFFER_INFO_IMAGEPRESENT = 17,
    BUFFER_INFO_IMAGEOFFSET = 18,
    BUFFER_INFO_PAYLOADTYPE = 19,           /* one of PAYLOADTYPE_INFO_IDS */
    BUFFER_INFO_PIXELFORMAT = 20,
    BUFFER_INFO_PIXELFORMAT_NAMESPACE = 21, /* one of PIXELFORMAT_NAMESPACE_IDS */
    BUFFER_INFO_DELIVERED_IMAGEHEIGHT = 22,
    BUFFER_INFO_DELIVERED_CHUNKPAYLOADSIZE = 23,
    BUFFER_INFO_CHUNKLAYOUTID = 24,
    BUFFER_INFO_FILENAME = 25,
    BUFFER_INFO_PIXEL_ENDIANNESS = 26, /* one of PIXELENDIANNESS_IDS */
    BUFFER_INFO_DATA_SIZE = 27,
    BUFFER_INFO_TIMESTAMP_NS = 28,
    BUFFER_INFO_DATA_LARGER_THAN_BUFFER = 29,
    BUFFER_INFO_CONTAINS_CHUNKDATA = 30,

    /* Producer-specific: the camera library's status (UINT32) and its text
     * (STRING) for a buffer that completed with an error. */
    BUFFER_INFO_KORVEL_XAPI_ERROR_CODE = 1001,
    /* A string, so its reported size counts the terminator like any INFO_DATATYPE_STRING value. */
    BUFFER_INFO_KORVEL_XAPI_ERROR_MSG = 1002
};
typedef int32_t BUFFER_INFO_CMD;

enum BUFFER_PART_INFO_CMD_LIST {
    /* Part commands run 0 to 10 and then jump to 13; 11 and 12 have no name here. */
    BUFFER_PART_INFO_BASE = 0,
    BUFFER_PART_INFO_DATA_SIZE = 1,
    BUFFER_PART_INFO_DATA_TYPE = 2,             /* one of PARTDATATYPE_IDS */
    BUFFER_PART_INFO_DATA_FORMAT = 3,           /* pixel format code */
    BUFFER_PART_INFO_DATA_FORMAT_NAMESPACE = 4, /* one of PIXELFORMAT_NAMESPACE_IDS */
    BUFFER_PART_INFO_WIDTH = 5,
    BUFFER_PART_INFO_HEIGHT = 6,
    BUFFER_PART_INFO_XOFFSET = 7,
    BUFFER_PART_INFO_YOFFSET = 8,
    BUFFER_PART_INFO_XPADDING = 9,
    BUFFER_PART_INFO_SOURCE_ID = 10,
    BUFFER_PART_INFO_DATA_PURPOSE_ID = 13
};
typedef int32_t BUFFER_PART_INFO_CMD;

/* A buffer is one segment; its commands answer the matching BUFFER_INFO value. */
enum SEGMENT_INFO_CMD_LIST {
    /* The numbers differ from the same-named BUFFER_INFO values they answer. BASE 0, SIZE 1 and
       TIMESTAMP 3 coincide, but IS_INCOMPLETE 2 answers BUFFER_INFO_IS_INCOMPLETE 7 and DATA_SIZE
       4 answers BUFFER_INFO_DATA_SIZE 27, so translating a segment command needs a table, not a
       pass-through. */
    SEGMENT_INFO_BASE = 0,
    SEGMENT_INFO_SIZE = 1,
    SEGMENT_INFO_IS_INCOMPLETE = 2,
    SEGMENT_INFO_TIMESTAMP = 3,
    SEGMENT_INFO_DATA_SIZE = 4
};
typedef int32_t SEGMENT_INFO_CMD;

enum FLOW_INFO_CMD_LIST {
    /* The only flow command listed, so FLOW_INFO_CMD has a single named value; its size_t answer
       is eight bytes on LP64. */
    FLOW_INFO_SIZE = 0 /* SIZET */
};
typedef int32_t FLOW_INFO_CMD;

enum PAYLOADTYPE_INFO_IDS {
    /* The values BUFFER_INFO_PAYLOADTYPE reports; codes 2 to 9 have no name here. */
    PAYLOAD_TYPE_UNKNOWN = 0,
    PAYLOAD_TYPE_IMAGE = 1,
    PAYLOAD_TYPE_MULTI_PART = 10,
    PAYLOAD_TYPE_GENDC = 11
};

enum PARTDATATYPE_IDS {
    /* Values of BUFFER_PART_INFO_DATA_TYPE; only 1, 5 and 9 are listed. */
    PART_DATATYPE_2D_IMAGE = 1,
    PART_DATATYPE_3D_IMAGE = 5,
    PART_DATATYPE_CONFIDENCE_MAP = 9
};

enum PIXELFORMAT_NAMESPACE_IDS {
    /* A pixel format code is only meaningful with its namespace, which
       BUFFER_INFO_PIXELFORMAT_NAMESPACE and BUFFER_PART_INFO_DATA_FORMAT_NAMESPACE report
       alongside the code. */
    PIXELFORMAT_NAMESPACE_GEV = 1,       /* GigE Vision pixel format codes */
    PIXELFORMAT_NAMESPACE_PFNC_32BIT = 4 /* 32-bit PFNC codes */
};

enum PIXELENDIANNESS_IDS {
    /* Only unknown and little-endian are named, so BUFFER_INFO_PIXEL_ENDIANNESS has no listed
       big-endian value. */
    PIXELENDIANNESS_UNKNOWN = 0,
    PIXELENDIANNESS_LITTLE = 1
};

enum ACQ_QUEUE_TYPE_LIST {
    /* Operations for DSFlushQueue, the only entry point that takes an ACQ_QUEUE_TYPE. */
    ACQ_QUEUE_INPUT_TO_OUTPUT = 0,
    ACQ_QUEUE_OUTPUT_DISCARD = 1,
    ACQ_QUEUE_ALL_TO_INPUT = 2,
    ACQ_QUEUE_UNQUEUED_TO_INPUT = 3,
    ACQ_QUEUE_ALL_DISCARD = 4
};
typedef int32_t ACQ_QUEUE_TYPE;

enum ACQ_START_FLAGS_LIST {
    /* The only start flag named here; DSStartAcquisition takes it as its second argument. */
    ACQ_START_FLAGS_DEFAULT = 0
};
typedef int32_t ACQ_START_FLAGS;

enum ACQ_STOP_FLAGS_LIST {
    ACQ_STOP_FLAGS_DEFAULT = 0,
    /* KILL is the only named alternative to the default stop for DSStopAcquisition. */
    ACQ_STOP_FLAGS_KILL = 1
};
typedef int32_t ACQ_STOP_FLAGS;

/* ------------------------------------------------------------------------ */
/* Events                                                                    */

enum EVENT_TYPE_LIST {
    /* Types 2 and 3 have no name here; GCRegisterEvent and GCUnregisterEvent select events by
       these values. */
    EVENT_NEW_BUFFER = 1,
    EVENT_REMOTE_DEVICE = 4, /* camera event messages (GVCP EVENT/EVENTDATA) */
    EVENT_MODULE = 5
};
typedef int32_t EVENT_TYPE;

enum EVENT_INFO_CMD_LIST {
    /* Queried through EventGetInfo on a handle that GCRegisterEvent returned. */
    EVENT_EVENT_TYPE = 0,
    EVENT_NUM_IN_QUEUE = 1,
    EVENT_NUM_FIRED = 2,
    EVENT_SIZE_MAX = 3,
    EVENT_INFO_DATA_SIZE_MAX = 4
};
typedef int32_t EVENT_INFO_CMD;

enum EVENT_DATA_INFO_CMD_LIST {
    /* Commands of EventGetDataInfo, which reads the answer out of the block handed to it in
       pInBuffer. */
    EVENT_DATA_ID = 0,
    EVENT_DATA_VALUE = 1,
    EVENT_DATA_NUMID = 2
};
typedef int32_t EVENT_DATA_INFO_CMD;

/* ------------------------------------------------------------------------ */
/* Ports                                                                     */

enum PORT_INFO_CMD_LIST {
    /* Port commands also restart at 0. The TL type query therefore sits at 4 for the system, 2 for
       the interface, 3 for devices and ports, 10 for streams and 8 for buffers, so those queries
       cannot share one number. */
    PORT_INFO_ID = 0,
    PORT_INFO_VENDOR = 1,
    PORT_INFO_MODEL = 2,
    PORT_INFO_TLTYPE = 3,
    PORT_INFO_MODULE = 4,
    PORT_INFO_LITTLE_ENDIAN = 5,
    PORT_INFO_BIG_ENDIAN = 6,
    PORT_INFO_ACCESS_READ = 7,
    PORT_INFO_ACCESS_WRITE = 8,
    PORT_INFO_ACCESS_NA = 9,
    PORT_INFO_ACCESS_NI = 10,
    PORT_INFO_VERSION = 11,
    PORT_INFO_PORTNAME = 12
};
typedef int32_t PORT_INFO_CMD;

enum URL_INFO_CMD_LIST {
    /* Commands of GCGetPortURLInfo for the URL chosen by iURLIndex; GCGetNumPortURLs tells how
       many URLs a port has. */
    URL_INFO_URL = 0,
    URL_INFO_SCHEMA_VER_MAJOR = 1,
    URL_INFO_SCHEMA_VER_MINOR = 2,
    URL_INFO_FILE_VER_MAJOR = 3,
    URL_INFO_FILE_VER_MINOR = 4,
    URL_INFO_FILE_VER_SUBMINOR = 5,
    /* 40 characters cover the 20 bytes of a SHA-1 digest, each byte written as two digits. */
    URL_INFO_FILE_SHA1_HASH = 6, /* the SHA-1 as 40 lower-case hexadecimal characters */
    /* Together with URL_INFO_FILE_SIZE, locates a URL_SCHEME_LOCAL document inside the port's
       register space. */
    URL_INFO_FILE_REGISTER_ADDRESS = 7,
    URL_INFO_FILE_SIZE = 8,
    URL_INFO_SCHEME = 9, /* one of URL_SCHEME_IDS */
    URL_INFO_FILENAME = 10
};
typedef int32_t URL_INFO_CMD;

enum URL_SCHEME_IDS {
    /* The only scheme named here, so URL_INFO_SCHEME has a single listed value. */
    URL_SCHEME_LOCAL = 0 /* document lives in the port's own register space */
};
typedef int32_t URL_SCHEME_ID;

/* ------------------------------------------------------------------------ */
/* Records                                                                   */

/* One access of GCReadPortStacked/GCWritePortStacked. */
typedef struct S_PORT_REGISTER_STACK_ENTRY {
    /* Register address within the port, in the same sense as GCReadPort's iAddress. */
    uint64_t Address;
    /* Destination for reads and source for writes; the single record type serves both stacked
       calls, so the pointer is not const. */
    void* pBuffer;
    size_t Size; /* in/out: bytes to access / accessed */
} PORT_REGISTER_STACK_ENTRY;

/* One chunk reported by DSGetBufferChunkData. */
typedef struct S_SINGLE_CHUNK_DATA {
    uint64_t ChunkID;
    /* Signed: the chunk starts at the buffer base plus this value, so a base at byte 4096 and an
       offset of 64 put it at byte 4160. */
    ptrdiff_t ChunkOffset; /* from the start of the buffer memory */
    size_t ChunkLength;
} SINGLE_CHUNK_DATA;

/* Consumers pass arrays of these records byte-packed. With natural alignment
 * DS_BUFFER_INFO_STACKED would be 32 bytes and every record after the first
 * would be read at the wrong place. */
#pragma pack(push, 1)
typedef struct S_DS_BUFFER_INFO_STACKED {
    BUFFER_INFO_CMD iInfoCmd; /* in */
    INFO_DATATYPE iType;      /* out */
    void* pBuffer;            /* in: destination of the value */
    size_t iSize;             /* in/out */
    /* Packed, a record spans 4 + 4 + 8 + 8 + 4 = 28 bytes, so record i starts at byte 28 × i. The
       third record starts at 56 where natural alignment would put it at 64, and the second
       record's pBuffer sits at byte 36. */
    GC_ERROR iResult;         /* out: status of this record alone */
} DS_BUFFER_INFO_STACKED;

/* Its fields already fall on natural boundaries (pBuffer at 16, iSize at 24, 32 bytes in all), so
   packing leaves its x86-64 layout unchanged. */
typedef struct S_DS_BUFFER_PART_INFO_STACKED {
    uint32_t iPartIndex;           /* in */
    BUFFER_PART_INFO_CMD iInfoCmd; /* in */
    /* Unlike DS_BUFFER_INFO_STACKED, iResult comes before iType here, so code filling both record
       kinds has to go by field name, not by a shared offset. */
    GC_ERROR iResult;              /* out */
    INFO_DATATYPE iType;           /* out */
    void* pBuffer;                 /* in */
    size_t iSize;                  /* in/out */
} DS_BUFFER_PART_INFO_STACKED;
#pragma pack(pop)

#if defined(__x86_64__) || defined(__LP64__)
#if defined(__cplusplus)
/* C++ spells the compile-time check static_assert and C11 spells it _Static_assert; the macro lets
   one list of checks serve both languages. */
#define GENTL_STATIC_ASSERT_(cond, msg) static_assert(cond, msg)
#else
#define GENTL_STATIC_ASSERT_(cond, msg) _Static_assert(cond, msg)
#endif
/* These checks compile only for x86-64 or LP64 targets; other targets build without any layout
   check. */
GENTL_STATIC_ASSERT_(sizeof(GC_ERROR) == 4 && sizeof(INFO_DATATYPE) == 4, "32-bit status and type");
GENTL_STATIC_ASSERT_(sizeof(bool8_t) == 1, "bool8_t is one byte");
/* Handles, PTR values and every pBuffer offset below rely on 8-byte pointers. */
GENTL_STATIC_ASSERT_(sizeof(TL_HANDLE) == 8, "handles are pointer-sized");

/* 8 + 8 + 8 with no padding, as each field is eight bytes on LP64. */
GENTL_STATIC_ASSERT_(sizeof(PORT_REGISTER_STACK_ENTRY) == 24, "PORT_REGISTER_STACK_ENTRY size");
GENTL_STATIC_ASSERT_(offsetof(PORT_REGISTER_STACK_ENTRY, Address) == 0, "Address");
GENTL_STATIC_ASSERT_(offsetof(PORT_REGISTER_STACK_ENTRY, pBuffer) == 8, "pBuffer");
GENTL_STATIC_ASSERT_(offsetof(PORT_REGISTER_STACK_ENTRY, Size) == 16, "Size");

/* ptrdiff_t is eight bytes on LP64, so ChunkOffset at 8 leaves no gap. */
GENTL_STATIC_ASSERT_(sizeof(SINGLE_CHUNK_DATA) == 24, "SINGLE_CHUNK_DATA size");
GENTL_STATIC_ASSERT_(offsetof(SINGLE_CHUNK_DATA, ChunkID) == 0, "ChunkID");
GENTL_STATIC_ASSERT_(offsetof(SINGLE_CHUNK_DATA, ChunkOffset) == 8, "ChunkOffset");
GENTL_STATIC_ASSERT_(offsetof(SINGLE_CHUNK_DATA, ChunkLength) == 16, "ChunkLength");

GENTL_STATIC_ASSERT_(sizeof(DS_BUFFER_INFO_STACKED) == 28, "DS_BUFFER_INFO_STACKED is packed");
GENTL_STATIC_ASSERT_(offsetof(DS_BUFFER_INFO_STACKED, iInfoCmd) == 0, "iInfoCmd");
GENTL_STATIC_ASSERT_(offsetof(DS_BUFFER_INFO_STACKED, iType) == 4, "iType");
GENTL_STATIC_ASSERT_(offsetof(DS_BUFFER_INFO_STACKED, pBuffer) == 8, "pBuffer");
GENTL_STATIC_ASSERT_(offsetof(DS_BUFFER_INFO_STACKED, iSize) == 16, "iSize");
GENTL_STATIC_ASSERT_(offsetof(DS_BUFFER_INFO_STACKED, iResult) == 24, "iResult");

/* 32 bytes packed or not, since its fields need no padding; the offset checks guard its field
   order, which differs from DS_BUFFER_INFO_STACKED. */
GENTL_STATIC_ASSERT_(sizeof(DS_BUFFER_PART_INFO_STACKED) == 32, "DS_BUFFER_PART_INFO_STACKED size");
GENTL_STATIC_ASSERT_(offsetof(DS_BUFFER_PART_INFO_STACKED, iPartIndex) == 0, "iPartIndex");
GENTL_STATIC_ASSERT_(offsetof(DS_BUFFER_PART_INFO_STACKED, iInfoCmd) == 4, "iInfoCmd");
GENTL_STATIC_ASSERT_(offsetof(DS_BUFFER_PART_INFO_STACKED, iResult) == 8, "iResult");
GENTL_STATIC_ASSERT_(offsetof(DS_BUFFER_PART_INFO_STACKED, iType) == 12, "iType");
GENTL_STATIC_ASSERT_(offsetof(DS_BUFFER_PART_INFO_STACKED, pBuffer) == 16, "pBuffer");
GENTL_STATIC_ASSERT_(offsetof(DS_BUFFER_PART_INFO_STACKED, iSize) == 24, "iSize");
#undef GENTL_STATIC_ASSERT_
#endif

/* ------------------------------------------------------------------------ */
/* Entry points                                                              */

#ifdef __cplusplus
extern "C" {
#endif

/* Library */
GC_API GC_ERROR GCInitLib(void);
/* Every entry point returns a GC_ERROR, with GC_ERR_SUCCESS the only success code listed; results
   come back through pointer arguments. */
GC_API GC_ERROR GCCloseLib(void);
/* Takes the same TL_INFO commands as TLGetInfo but needs no handle. */
GC_API GC_ERROR GCGetInfo(TL_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize);
GC_API GC_ERROR GCGetLastError(GC_ERROR* piErrorCode, char* sErrText, size_t* piSize);

/* Ports and event registration (any module handle is also a port and an event source) */
GC_API GC_ERROR GCReadPort(PORT_HANDLE hPort, uint64_t iAddress, void* pBuffer, size_t* piSize);
/* Unlike GCReadPort the data pointer is const; both pass the byte count through the piSize
   pointer, so the call can report a count back. */
GC_API GC_ERROR GCWritePort(PORT_HANDLE hPort, uint64_t iAddress, const void* pBuffer, size_t* piSize);
/* piNumEntries points to the number of records in pEntries; each record carries its own address,
   buffer and size. */
GC_API GC_ERROR GCReadPortStacked(PORT_HANDLE hPort, PORT_REGISTER_STACK_ENTRY* pEntries, size_t* piNumEntries);
/* Takes non-const entries like the read form, because each entry's Size is in/out. */
GC_API GC_ERROR GCWritePortStacked(PORT_HANDLE hPort, PORT_REGISTER_STACK_ENTRY* pEntries, size_t* piNumEntries);
GC_API GC_ERROR GCGetPortURL(PORT_HANDLE hPort, char* sURL, size_t* piSize);
GC_API GC_ERROR GCGetPortInfo(PORT_HANDLE hPort, PORT_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                              size_t* piSize);
GC_API GC_ERROR GCGetNumPortURLs(PORT_HANDLE hPort, uint32_t* piNumURLs);
GC_API GC_ERROR GCGetPortURLInfo(PORT_HANDLE hPort, uint32_t iURLIndex, URL_INFO_CMD iInfoCmd, INFO_DATATYPE* piType,
                                 void* pBuffer, size_t* piSize);
/* The returned EVENT_HANDLE feeds the Event calls below; GCUnregisterEvent undoes a registration
   by source and type, not by event handle. */
GC_API GC_ERROR GCRegisterEvent(EVENTSRC_HANDLE hEventSrc, EVENT_TYPE iEventID, EVENT_HANDLE* phEvent);
GC_API GC_ERROR GCUnregisterEvent(EVENTSRC_HANDLE hEventSrc, EVENT_TYPE iEventID);

/* Transport layer */
GC_API GC_ERROR TLOpen(TL_HANDLE* phTL);
/* Handles form a chain: TLOpenInterface turns a TL_HANDLE into an IF_HANDLE, IFOpenDevice turns
   that into a DEV_HANDLE, DevOpenDataStream turns that into a DS_HANDLE, and IFGetParentTL,
   DevGetParentIF and DSGetParentDev walk back up. */
GC_API GC_ERROR TLClose(TL_HANDLE hTL);
GC_API GC_ERROR TLGetInfo(TL_HANDLE hTL, TL_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize);
/* Interfaces are listed by index; the ID string from TLGetInterfaceID is what TLGetInterfaceInfo
   and TLOpenInterface take. */
GC_API GC_ERROR TLGetNumInterfaces(TL_HANDLE hTL, uint32_t* piNumIfaces);
GC_API GC_ERROR TLGetInterfaceID(TL_HANDLE hTL, uint32_t iIndex, char* sID, size_t* piSize);
GC_API GC_ERROR TLGetInterfaceInfo(TL_HANDLE hTL, const char* sIfaceID, INTERFACE_INFO_CMD iInfoCmd,
                                   INFO_DATATYPE* piType, void* pBuffer, size_t* piSize);
GC_API GC_ERROR TLOpenInterface(TL_HANDLE hTL, const char* sIfaceID, IF_HANDLE* phIface);
/* iTimeout may be GENTL_INFINITE for no limit; pbChanged reports through a one-byte bool8_t. */
GC_API GC_ERROR TLUpdateInterfaceList(TL_HANDLE hTL, bool8_t* pbChanged, uint64_t iTimeout);

/* Interface */
GC_API GC_ERROR IFClose(IF_HANDLE hIface);
GC_API GC_ERROR IFGetInfo(IF_HANDLE hIface, INTERFACE_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                          size_t* piSize);
/* Devices are listed by index; the ID from IFGetDeviceID is the sDeviceID of IFGetDeviceInfo and
   IFOpenDevice. */
GC_API GC_ERROR IFGetNumDevices(IF_HANDLE hIface, uint32_t* piNumDevices);
GC_API GC_ERROR IFGetDeviceID(IF_HANDLE hIface, uint32_t iIndex, char* sIDeviceID, size_t* piSize);
/* Same shape as TLUpdateInterfaceList, including GENTL_INFINITE as the unlimited timeout. */
GC_API GC_ERROR IFUpdateDeviceList(IF_HANDLE hIface, bool8_t* pbChanged, uint64_t iTimeout);
GC_API GC_ERROR IFGetDeviceInfo(IF_HANDLE hIface, const char* sDeviceID, DEVICE_INFO_CMD iInfoCmd,
                                INFO_DATATYPE* piType, void* pBuffer, size_t* piSize);
/* iOpenFlags takes a DEVICE_ACCESS_FLAGS_LIST value, where 5 to 999 are refused. */
GC_API GC_ERROR IFOpenDevice(IF_HANDLE hIface, const char* sDeviceID, DEVICE_ACCESS_FLAGS iOpenFlags,
                             DEV_HANDLE* phDevice);
GC_API GC_ERROR IFGetParentTL(IF_HANDLE hIface, TL_HANDLE* phSystem);

/* Device */
GC_API GC_ERROR DevGetPort(DEV_HANDLE hDevice, PORT_HANDLE* phRemoteDevice);
/* Streams are enumerated like interfaces and devices: a count, then an ID per index for
   DevOpenDataStream. */
GC_API GC_ERROR DevGetNumDataStreams(DEV_HANDLE hDevice, uint32_t* piNumDataStreams);
GC_API GC_ERROR DevGetDataStreamID(DEV_HANDLE hDevice, uint32_t iIndex, char* sDataStreamID, size_t* piSize);
GC_API GC_ERROR DevOpenDataStream(DEV_HANDLE hDevice, const char* sDataStreamID, DS_HANDLE* phDataStream);
GC_API GC_ERROR DevGetInfo(DEV_HANDLE hDevice, DEVICE_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                           size_t* piSize);
GC_API GC_ERROR DevClose(DEV_HANDLE hDevice);
GC_API GC_ERROR DevGetParentIF(DEV_HANDLE hDevice, IF_HANDLE* phIface);

/* Data stream */
GC_API GC_ERROR DSAnnounceBuffer(DS_HANDLE hDataStream, void* pBuffer, size_t iSize, void* pPrivate,
                                 BUFFER_HANDLE* phBuffer);
/* It has no buffer pointer parameter, so the memory comes from the producer rather than from the
   caller as in DSAnnounceBuffer. */
GC_API GC_ERROR DSAllocAndAnnounceBuffer(DS_HANDLE hDataStream, size_t iSize, void* pPrivate,
                                         BUFFER_HANDLE* phBuffer);
GC_API GC_ERROR DSFlushQueue(DS_HANDLE hDataStream, ACQ_QUEUE_TYPE iOperation);
/* iNumToAcquire may be GENTL_INFINITE, which as a count means no limit. */
GC_API GC_ERROR DSStartAcquisition(DS_HANDLE hDataStream, ACQ_START_FLAGS iStartFlags, uint64_t iNumToAcquire);
GC_API GC_ERROR DSStopAcquisition(DS_HANDLE hDataStream, ACQ_STOP_FLAGS iStopFlags);
GC_API GC_ERROR DSGetInfo(DS_HANDLE hDataStream, STREAM_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                          size_t* piSize);
GC_API GC_ERROR DSGetBufferID(DS_HANDLE hDataStream, uint32_t iIndex, BUFFER_HANDLE* phBuffer);
GC_API GC_ERROR DSClose(DS_HANDLE hDataStream);
/* Hands back, through two void** outputs, the buffer memory and the announcement's pPrivate value,
   which BUFFER_INFO_USER_PTR also reports. */
GC_API GC_ERROR DSRevokeBuffer(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer, void** pBuffer, void** pPrivate);
GC_API GC_ERROR DSQueueBuffer(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer);
GC_API GC_ERROR DSGetBufferInfo(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer, BUFFER_INFO_CMD iInfoCmd,
                                INFO_DATATYPE* piType, void* pBuffer, size_t* piSize);
/* piNumChunks points to the capacity of pChunkData in records; each record gives a chunk's ID,
   offset and length. */
GC_API GC_ERROR DSGetBufferChunkData(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer, SINGLE_CHUNK_DATA* pChunkData,
                                     size_t* piNumChunks);
GC_API GC_ERROR DSGetParentDev(DS_HANDLE hDataStream, DEV_HANDLE* phDevice);
/* Parts are indexed by iPartIndex, both in DSGetBufferPartInfo and in the stacked part records. */
GC_API GC_ERROR DSGetNumBufferParts(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer, uint32_t* piNumParts);
GC_API GC_ERROR DSGetBufferPartInfo(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer, uint32_t iPartIndex,
                                    BUFFER_PART_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                                    size_t* piSize);
/* iNumInfos is passed by value, unlike the count pointer of the stacked port calls. Each record
   carries its own status in iResult, so every record needs checking, not only the call's result. */
GC_API GC_ERROR DSGetBufferInfoStacked(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer,
                                       DS_BUFFER_INFO_STACKED* pInfoStacked, size_t iNumInfos);
/* Same contract for part records, each naming its own part index. */
GC_API GC_ERROR DSGetBufferPartInfoStacked(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer,
                                           DS_BUFFER_PART_INFO_STACKED* pInfoStacked, size_t iNumInfos);
/* ppSegments and piSizes are parallel arrays of iNumSegments entries, with segment k at
   ppSegments[k] holding piSizes[k] bytes; DSGetNumBufferSegments and DSGetBufferSegmentInfo
   describe them afterwards. */
GC_API GC_ERROR DSAnnounceCompositeBuffer(DS_HANDLE hDataStream, size_t iNumSegments, void** ppSegments,
                                          size_t* piSizes, void* pPrivate, BUFFER_HANDLE* phBuffer);
/* Flows are counted and indexed like parts and segments; FLOW_INFO_SIZE is their only command. */
GC_API GC_ERROR DSGetNumFlows(DS_HANDLE hDataStream, uint32_t* piNumFlows);
GC_API GC_ERROR DSGetFlowInfo(DS_HANDLE hDataStream, uint32_t iFlowIndex, FLOW_INFO_CMD iInfoCmd,
                              INFO_DATATYPE* piType, void* pBuffer, size_t* piSize);
GC_API GC_ERROR DSGetNumBufferSegments(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer, uint32_t* piNumSegments);
GC_API GC_ERROR DSGetBufferSegmentInfo(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer, uint32_t iSegmentIndex,
                                       SEGMENT_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                                       size_t* piSize);

/* Events */
GC_API GC_ERROR EventGetData(EVENT_HANDLE hEvent, void* pBuffer, size_t* piSize, uint64_t iTimeout);
/* Decodes a block passed in through pInBuffer and iInSize, such as one EventGetData filled, by the
   EVENT_DATA_INFO commands. */
GC_API GC_ERROR EventGetDataInfo(EVENT_HANDLE hEvent, const void* pInBuffer, size_t iInSize,
                                 EVENT_DATA_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pOutBuffer,
                                 size_t* piOutSize);
GC_API GC_ERROR EventGetInfo(EVENT_HANDLE hEvent, EVENT_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                             size_t* piSize);
GC_API GC_ERROR EventFlush(EVENT_HANDLE hEvent);
/* The declarations number 64 (4 library, 10 port and event, 8 transport layer, 8 interface, 7
   device, 22 data stream and 5 event calls), the same set GENTL_FOR_EACH_FUNCTION lists. */
GC_API GC_ERROR EventKill(EVENT_HANDLE hEvent);

/* Pointer types for binding the entry points with dlsym: P<function name>. */
typedef GC_ERROR (*PGCInitLib)(void);
/* Each pointer type must match its declaration argument for argument: dlsym returns void*, so a
   mismatched cast still compiles, and calling through it is undefined behaviour. */
typedef GC_ERROR (*PGCCloseLib)(void);
typedef GC_ERROR (*PGCGetInfo)(TL_INFO_CMD, INFO_DATATYPE*, void*, size_t*);
typedef GC_ERROR (*PGCGetLastError)(GC_ERROR*, char*, size_t*);

typedef GC_ERROR (*PGCReadPort)(PORT_HANDLE, uint64_t, void*, size_t*);
typedef GC_ERROR (*PGCWritePort)(PORT_HANDLE, uint64_t, const void*, size_t*);
typedef GC_ERROR (*PGCReadPortStacked)(PORT_HANDLE, PORT_REGISTER_STACK_ENTRY*, size_t*);
typedef GC_ERROR (*PGCWritePortStacked)(PORT_HANDLE, PORT_REGISTER_STACK_ENTRY*, size_t*);
typedef GC_ERROR (*PGCGetPortURL)(PORT_HANDLE, char*, size_t*);
typedef GC_ERROR (*PGCGetPortInfo)(PORT_HANDLE, PORT_INFO_CMD, INFO_DATATYPE*, void*, size_t*);
typedef GC_ERROR (*PGCGetNumPortURLs)(PORT_HANDLE, uint32_t*);
typedef GC_ERROR (*PGCGetPortURLInfo)(PORT_HANDLE, uint32_t, URL_INFO_CMD, INFO_DATATYPE*, void*, size_t*);
typedef GC_ERROR (*PGCRegisterEvent)(EVENTSRC_HANDLE, EVENT_TYPE, EVENT_HANDLE*);
typedef GC_ERROR (*PGCUnregisterEvent)(EVENTSRC_HANDLE, EVENT_TYPE);

/* The typedefs follow the declarations' order module by module, which is also the order
   GENTL_FOR_EACH_FUNCTION binds them in. */
typedef GC_ERROR (*PTLOpen)(TL_HANDLE*);
typedef GC_ERROR (*PTLClose)(TL_HANDLE);
typedef GC_ERROR (*PTLGetInfo)(TL_HANDLE, TL_INFO_CMD, INFO_DATATYPE*, void*, size_t*);
typedef GC_ERROR (*PTLGetNumInterfaces)(TL_HANDLE, uint32_t*);
typedef GC_ERROR (*PTLGetInterfaceID)(TL_HANDLE, uint32_t, char*, size_t*);
typedef GC_ERROR (*PTLGetInterfaceInfo)(TL_HANDLE, const char*, INTERFACE_INFO_CMD, INFO_DATATYPE*, void*, size_t*);
typedef GC_ERROR (*PTLOpenInterface)(TL_HANDLE, const char*, IF_HANDLE*);
typedef GC_ERROR (*PTLUpdateInterfaceList)(TL_HANDLE, bool8_t*, uint64_t);

typedef GC_ERROR (*PIFClose)(IF_HANDLE);
typedef GC_ERROR (*PIFGetInfo)(IF_HANDLE, INTERFACE_INFO_CMD, INFO_DATATYPE*, void*, size_t*);
typedef GC_ERROR (*PIFGetNumDevices)(IF_HANDLE, uint32_t*);
typedef GC_ERROR (*PIFGetDeviceID)(IF_HANDLE, uint32_t, char*, size_t*);
typedef GC_ERROR (*PIFUpdateDeviceList)(IF_HANDLE, bool8_t*, uint64_t);
typedef GC_ERROR (*PIFGetDeviceInfo)(IF_HANDLE, const char*, DEVICE_INFO_CMD, INFO_DATATYPE*, void*, size_t*);
typedef GC_ERROR (*PIFOpenDevice)(IF_HANDLE, const char*, DEVICE_ACCESS_FLAGS, DEV_HANDLE*);
typedef GC_ERROR (*PIFGetParentTL)(IF_HANDLE, TL_HANDLE*);

typedef GC_ERROR (*PDevGetPort)(DEV_HANDLE, PORT_HANDLE*);
typedef GC_ERROR (*PDevGetNumDataStreams)(DEV_HANDLE, uint32_t*);
typedef GC_ERROR (*PDevGetDataStreamID)(DEV_HANDLE, uint32_t, char*, size_t*);
typedef GC_ERROR (*PDevOpenDataStream)(DEV_HANDLE, const char*, DS_HANDLE*);
typedef GC_ERROR (*PDevGetInfo)(DEV_HANDLE, DEVICE_INFO_CMD, INFO_DATATYPE*, void*, size_t*);
typedef GC_ERROR (*PDevClose)(DEV_HANDLE);
typedef GC_ERROR (*PDevGetParentIF)(DEV_HANDLE, IF_HANDLE*);

typedef GC_ERROR (*PDSAnnounceBuffer)(DS_HANDLE, void*, size_t, void*, BUFFER_HANDLE*);
typedef GC_ERROR (*PDSAllocAndAnnounceBuffer)(DS_HANDLE, size_t, void*, BUFFER_HANDLE*);
typedef GC_ERROR (*PDSFlushQueue)(DS_HANDLE, ACQ_QUEUE_TYPE);
typedef GC_ERROR (*PDSStartAcquisition)(DS_HANDLE, ACQ_START_FLAGS, uint64_t);
typedef GC_ERROR (*PDSStopAcquisition)(DS_HANDLE, ACQ_STOP_FLAGS);
typedef GC_ERROR (*PDSGetInfo)(DS_HANDLE, STREAM_INFO_CMD, INFO_DATATYPE*, void*, size_t*);
typedef GC_ERROR (*PDSGetBufferID)(DS_HANDLE, uint32_t, BUFFER_HANDLE*);
typedef GC_ERROR (*PDSClose)(DS_HANDLE);
typedef GC_ERROR (*PDSRevokeBuffer)(DS_HANDLE, BUFFER_HANDLE, void**, void**);
typedef GC_ERROR (*PDSQueueBuffer)(DS_HANDLE, BUFFER_HANDLE);
typedef GC_ERROR (*PDSGetBufferInfo)(DS_HANDLE, BUFFER_HANDLE, BUFFER_INFO_CMD, INFO_DATATYPE*, void*, size_t*);
typedef GC_ERROR (*PDSGetBufferChunkData)(DS_HANDLE, BUFFER_HANDLE, SINGLE_CHUNK_DATA*, size_t*);
typedef GC_ERROR (*PDSGetParentDev)(DS_HANDLE, DEV_HANDLE*);
typedef GC_ERROR (*PDSGetNumBufferParts)(DS_HANDLE, BUFFER_HANDLE, uint32_t*);
typedef GC_ERROR (*PDSGetBufferPartInfo)(DS_HANDLE, BUFFER_HANDLE, uint32_t, BUFFER_PART_INFO_CMD, INFO_DATATYPE*,
                                         void*, size_t*);
/* Both stacked info pointers take the record count by value, as their declarations do. */
typedef GC_ERROR (*PDSGetBufferInfoStacked)(DS_HANDLE, BUFFER_HANDLE, DS_BUFFER_INFO_STACKED*, size_t);
typedef GC_ERROR (*PDSGetBufferPartInfoStacked)(DS_HANDLE, BUFFER_HANDLE, DS_BUFFER_PART_INFO_STACKED*, size_t);
/* The parallel segment arrays appear here as void** and size_t*. */
typedef GC_ERROR (*PDSAnnounceCompositeBuffer)(DS_HANDLE, size_t, void**, size_t*, void*, BUFFER_HANDLE*);
typedef GC_ERROR (*PDSGetNumFlows)(DS_HANDLE, uint32_t*);
typedef GC_ERROR (*PDSGetFlowInfo)(DS_HANDLE, uint32_t, FLOW_INFO_CMD, INFO_DATATYPE*, void*, size_t*);
typedef GC_ERROR (*PDSGetNumBufferSegments)(DS_HANDLE, BUFFER_HANDLE, uint32_t*);
typedef GC_ERROR (*PDSGetBufferSegmentInfo)(DS_HANDLE, BUFFER_HANDLE, uint32_t, SEGMENT_INFO_CMD, INFO_DATATYPE*,
                                            void*, size_t*);

/* The last argument is the timeout, which accepts GENTL_INFINITE. */
typedef GC_ERROR (*PEventGetData)(EVENT_HANDLE, void*, size_t*, uint64_t);
typedef GC_ERROR (*PEventGetDataInfo)(EVENT_HANDLE, const void*, size_t, EVENT_DATA_INFO_CMD, INFO_DATATYPE*, void*,
                                      size_t*);
typedef GC_ERROR (*PEventGetInfo)(EVENT_HANDLE, EVENT_INFO_CMD, INFO_DATATYPE*, void*, size_t*);
typedef GC_ERROR (*PEventFlush)(EVENT_HANDLE);
/* Last of the 64 pointer types, one per entry point that GENTL_FOR_EACH_FUNCTION names. */
typedef GC_ERROR (*PEventKill)(EVENT_HANDLE);

#ifdef __cplusplus
}
#endif

/* X(name) for each of the 64 entry points, in the order a consumer binds them.
 * A consumer refuses a producer that lacks any one of them. */
#define GENTL_FOR_EACH_FUNCTION(X) \
    X(GCInitLib)                   \
    X(GCCloseLib)                  \
    X(GCGetInfo)                   \
    X(GCGetLastError)              \
    X(GCReadPort)                  \
    X(GCWritePort)                 \
    X(GCReadPortStacked)           \
    X(GCWritePortStacked)          \
    X(GCGetPortURL)                \
    X(GCGetPortInfo)               \
    X(GCGetNumPortURLs)            \
    X(GCGetPortURLInfo)            \
    X(GCRegisterEvent)             \
    X(GCUnregisterEvent)           \
    X(TLOpen)                      \
    X(TLClose)                     \
    X(TLGetInfo)                   \
    X(TLGetNumInterfaces)          \
    X(TLGetInterfaceID)            \
    X(TLGetInterfaceInfo)          \
    X(TLOpenInterface)             \
    X(TLUpdateInterfaceList)       \
    X(IFClose)                     \
    X(IFGetInfo)                   \
    X(IFGetNumDevices)             \
    X(IFGetDeviceID)               \
    X(IFUpdateDeviceList)          \
    X(IFGetDeviceInfo)             \
    X(IFOpenDevice)                \
    X(IFGetParentTL)               \
    X(DevGetPort)                  \
    X(DevGetNumDataStreams)        \
    X(DevGetDataStreamID)          \
    X(DevOpenDataStream)           \
    X(DevGetInfo)                  \
    X(DevClose)                    \
    X(DevGetParentIF)              \
    X(DSAnnounceBuffer)            \
    X(DSAllocAndAnnounceBuffer)    \
    X(DSFlushQueue)                \
    X(DSStartAcquisition)          \
    X(DSStopAcquisition)           \
    X(DSGetInfo)                   \
    X(DSGetBufferID)               \
    X(DSClose)                     \
    X(DSRevokeBuffer)              \
    X(DSQueueBuffer)               \
    X(DSGetBufferInfo)             \
    X(DSGetBufferChunkData)        \
    X(DSGetParentDev)              \
    X(DSGetNumBufferParts)         \
    X(DSGetBufferPartInfo)         \
    X(DSGetBufferInfoStacked)      \
    X(DSGetBufferPartInfoStacked)  \
    X(DSAnnounceCompositeBuffer)   \
    X(DSGetNumFlows)               \
    X(DSGetFlowInfo)               \
    X(DSGetNumBufferSegments)      \
    X(DSGetBufferSegmentInfo)      \
    X(EventGetData)                \
    X(EventGetDataInfo)            \
    X(EventGetInfo)                \
    X(EventFlush)                  \
    X(EventKill)

#endif /* NIVRA_GENTL_GENTL_H */
