// Picks the GenApi XML document the producer carries for a port, by the port's ID text,
// and makes the "local:///" URL record that points consumers at it.
#pragma once

#include "framework/UrlInfo.h"

#include <cstdint>
#include <memory>
#include <vector>

// True when a document belongs to the port: `xml` then holds its bytes (with the closing
// NUL) and `url` a new record for `address`. Otherwise both are left as they were.
bool SelectModuleXml(const char* moduleName, std::vector<uint8_t>& xml, std::shared_ptr<CDefaultUrlInfo>& url,
                     uint64_t address);

// The bytes of an embedded document, its closing NUL included; empty for an unknown name.
void LoadEmbeddedXml(std::vector<uint8_t>& xml, const char* documentName);
