// The register nodes of a GenApi document: node name and address, each unique.
#pragma once

#include <boost/multi_index/member.hpp>
#include <boost/multi_index/ordered_index.hpp>
#include <boost/multi_index_container.hpp>

#include <cstdint>
#include <istream>
#include <memory>
#include <string>

namespace ProducerHost {

struct RegisterEntry {
    std::string name;  // the node's Name attribute
    uint64_t address;  // its Address element
};

struct ByAddress {};
struct ByName {};

// An insertion whose address or name is already present is refused, so of several nodes
// at one address (or of one name) the first in document order stays.
using RegisterTable = boost::multi_index_container<
    RegisterEntry,
    boost::multi_index::indexed_by<
        boost::multi_index::ordered_unique<boost::multi_index::tag<ByAddress>,
                                           boost::multi_index::member<RegisterEntry, uint64_t, &RegisterEntry::address>>,
        boost::multi_index::ordered_unique<boost::multi_index::tag<ByName>,
                                           boost::multi_index::member<RegisterEntry, std::string, &RegisterEntry::name>>>>;

// Collects every IntReg, MaskedIntReg, FloatReg, StringReg and StructReg node of the
// document. Each must have a Name attribute and exactly one Address child and no pAddress;
// otherwise the whole document is refused (ProducerHost::GenTLException -1001, also for a
// document that is not well-formed or passes a bound of xmlbounds::ExceededBound). An
// Address without a number throws the standard conversion's exception (std::logic_error,
// std::invalid_argument, std::out_of_range).
std::unique_ptr<RegisterTable> parseRegisterTable(std::istream& document);

}  // namespace ProducerHost
