// The four GVCP transactions of the control channel: READREG, WRITEREG, READMEM and
// WRITEMEM. Each Create function makes a transaction and begins it (the request is sent);
// on failure nothing is left and the lock is free again.
#pragma once

#include "gx/GvcpTransaction.h"

namespace GxImp {

class CReadRegTransaction : public CGvcpTransaction {
public:
    CReadRegTransaction(const uint32_t* addresses, uint32_t* values, size_t count);
    GxStatus Begin(CGvcpConnection& connection) { return CGvcpTransaction::Begin(connection); }

protected:
    GxStatus CheckAcknowledge(const uint8_t* acknowledge, size_t received, uint16_t answer,
                              uint16_t deviceStatus) override;

private:
    uint32_t* values_;
    size_t count_;
};

class CWriteRegTransaction : public CGvcpTransaction {
public:
    CWriteRegTransaction(const uint32_t* addresses, const uint32_t* values, size_t count);
    GxStatus Begin(CGvcpConnection& connection) { return CGvcpTransaction::Begin(connection); }

protected:
    GxStatus CheckAcknowledge(const uint8_t* acknowledge, size_t received, uint16_t answer,
                              uint16_t deviceStatus) override;
};

class CReadMemTransaction : public CGvcpTransaction {
public:
    CReadMemTransaction(uint32_t address, void* destination, uint16_t count);
    GxStatus Begin(CGvcpConnection& connection) { return CGvcpTransaction::Begin(connection); }

protected:
    GxStatus CheckAcknowledge(const uint8_t* acknowledge, size_t received, uint16_t answer,
                              uint16_t deviceStatus) override;

private:
    uint8_t* destination_;
    uint16_t count_;
};

class CWriteMemTransaction : public CGvcpTransaction {
public:
    CWriteMemTransaction(uint32_t address, const void* source, uint16_t count);
    GxStatus Begin(CGvcpConnection& connection) { return CGvcpTransaction::Begin(connection); }

protected:
    GxStatus CheckAcknowledge(const uint8_t* acknowledge, size_t received, uint16_t answer,
                              uint16_t deviceStatus) override;
};

// Counts are bounded by the width of the GVCP length field; more gives GX_E_OVERFLOW.
GxStatus CreateReadRegTransaction(CGvcpConnection& connection, const uint32_t* addresses, uint32_t* values,
                                  size_t count, std::unique_ptr<CGvcpTransaction>* transaction);
GxStatus CreateWriteRegTransaction(CGvcpConnection& connection, const uint32_t* addresses, const uint32_t* values,
                                   size_t count, std::unique_ptr<CGvcpTransaction>* transaction);
GxStatus CreateReadMemTransaction(CGvcpConnection& connection, uint32_t address, void* destination, size_t count,
                                  std::unique_ptr<CGvcpTransaction>* transaction);
GxStatus CreateWriteMemTransaction(CGvcpConnection& connection, uint32_t address, const void* source, size_t count,
                                   std::unique_ptr<CGvcpTransaction>* transaction);

}  // namespace GxImp
