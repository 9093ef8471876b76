/* Layout facts evaluated once by the C compiler and once by the C++ compiler;
 * the test requires both to agree, since producer (C++) and consumers may
 * disagree silently otherwise. */
#ifndef NIVRA_TESTS_GENTL_LAYOUT_FACTS_H
#define NIVRA_TESTS_GENTL_LAYOUT_FACTS_H

#include <gentl/GenTL.h>

/* X-macro list in which each entry is an integer constant expression handed to X, which the
   includer defines. The C check expands it into gentlLayoutFactsInC and the C++ test into
   name/value pairs, and the two are compared by position; both expand this one list, so their
   order always agrees. sizeof of a two-element array captures the stride, trailing padding
   included. */
#define GENTL_LAYOUT_FACTS(X)                                 \
    X(sizeof(PORT_REGISTER_STACK_ENTRY))                      \
    X(offsetof(PORT_REGISTER_STACK_ENTRY, pBuffer))           \
    X(offsetof(PORT_REGISTER_STACK_ENTRY, Size))              \
    X(sizeof(SINGLE_CHUNK_DATA))                              \
    X(offsetof(SINGLE_CHUNK_DATA, ChunkOffset))               \
    X(offsetof(SINGLE_CHUNK_DATA, ChunkLength))               \
    X(sizeof(DS_BUFFER_INFO_STACKED))                         \
    X(offsetof(DS_BUFFER_INFO_STACKED, iType))                \
    X(offsetof(DS_BUFFER_INFO_STACKED, pBuffer))              \
    X(offsetof(DS_BUFFER_INFO_STACKED, iSize))                \
    X(offsetof(DS_BUFFER_INFO_STACKED, iResult))              \
    X(sizeof(DS_BUFFER_INFO_STACKED[2]))                      \
    X(sizeof(DS_BUFFER_PART_INFO_STACKED))                    \
    X(offsetof(DS_BUFFER_PART_INFO_STACKED, iInfoCmd))        \
    X(offsetof(DS_BUFFER_PART_INFO_STACKED, iResult))         \
    X(offsetof(DS_BUFFER_PART_INFO_STACKED, iType))           \
    X(offsetof(DS_BUFFER_PART_INFO_STACKED, pBuffer))         \
    X(offsetof(DS_BUFFER_PART_INFO_STACKED, iSize))           \
    X(sizeof(DS_BUFFER_PART_INFO_STACKED[2]))                 \
    X(sizeof(GC_ERROR))                                       \
    X(sizeof(bool8_t))                                        \
    X(sizeof(INFO_DATATYPE))                                  \
    X(sizeof(DEVICE_ACCESS_FLAGS))                            \
    X(sizeof(ACQ_QUEUE_TYPE))                                 \
    X(sizeof(EVENT_TYPE))                                     \
    X(sizeof(BUFFER_INFO_CMD))                                \
    X(sizeof(BUFFER_HANDLE))                                  \
    X(sizeof(GENTL_INFINITE))

#ifdef __cplusplus
extern "C" {
#endif
/* Values of GENTL_LAYOUT_FACTS in list order, as seen by the C compiler. */
extern const size_t gentlLayoutFactsInC[];
/* The number of entries the C compiler saw, so the C++ side can refuse a length mismatch before it
   indexes the array. */
extern const size_t gentlLayoutFactCountInC;
#ifdef __cplusplus
}
#endif

#endif
