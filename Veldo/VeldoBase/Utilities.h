// Text utilities of the base library: hexadecimal coding, tokens and key-value pairs,
// trimming, numbers, URL spaces, whole files and environment descriptions.
#pragma once

#include <GenICam/GCString.h>

#include <cstddef>
#include <cstdint>

namespace Veldo {

// Needs count*(s+2)-s characters plus a zero (s: separator length). Returns 0 for no bytes,
// the needed size when the buffer is null or too small (nothing written), else the
// characters written.
size_t HexEncode(const void* bytes, size_t count, char* buffer, size_t size, const char* separator);
GenICam::gcstring HexEncode(const void* bytes, size_t count, const char* separator);
// Counts the hex digits (anything else is skipped): 0 for none or an odd count; half the
// count when the buffer is null or too small; else the bytes written.
size_t HexDecode(const char* text, void* buffer, size_t size);
size_t HexDecode(const GenICam::gcstring& text, void* buffer, size_t size);

// The index-th token between exact occurrences of the delimiter text.
bool GetToken(GenICam::gcstring& token, const GenICam::gcstring& text, size_t index, const char* delimiter);
// Tokens are separated by runs of any of the delimiter characters; each splits at '=' into a
// trimmed key and value.
bool GetKeyValuePair(const char* text, const char* delimiters, size_t index, GenICam::gcstring* key,
                     GenICam::gcstring* value);
bool FindKeyValue(const char* text, const char* delimiters, const GenICam::gcstring& key, GenICam::gcstring* value);

GenICam::gcstring TrimLeft(const GenICam::gcstring& text);
GenICam::gcstring TrimRight(const GenICam::gcstring& text);
GenICam::gcstring UIntToString(uint32_t number);
// Every space becomes "%20"; a null text throws InvalidArgumentException.
GenICam::gcstring EncodeSpaces(const char* text);
// Throws RuntimeException when the file cannot be opened or read.
void LoadTextFile(const GenICam::gcstring& path, GenICam::gcstring& content);
// "name=value", or "name=<n/a>" when unset; empty for a null name.
GenICam::gcstring DescribeEnvironmentVariable(const char* name);

}  // namespace Veldo
