// The calling thread's last error: a GenTL status and, optionally, a text explaining it.
#pragma once

#include <gentl/GenTL.h>

#include <cstddef>
#include <cstdint>

// Stores the code without text and returns it. With GC_ERR_LAST_ERROR_STORED nothing is
// stored and the code already stored is returned instead (GC_ERR_ERROR when that is 0).
int32_t SetLastError(int32_t code) noexcept;

// As SetLastError, with a copy of `text` (null: no text supplied) stored beside the code.
int32_t SetLastErrorText(int32_t code, const char* text) noexcept;

// How many codes the calling thread has stored so far: compared before and after a call,
// it tells whether that call stored its own error.
uint64_t LastErrorStoreCount() noexcept;

// The standard text of a status; never null.
const char* GetErrorText(int32_t code) noexcept;

// Copies the calling thread's last error out (the body of GCGetLastError). Stores nothing.
int32_t CopyLastError(GC_ERROR* piErrorCode, char* sErrText, size_t* piSize);
