// Puts a feature's selectors back to the settings they had before its walk, on every way
// out of the walk. The normal end calls Restore, whose GenICam failures reach the caller;
// when the walk is abandoned the destructor restores, and since an exception is already
// under way it can only report its own failure on standard error.
#pragma once

#include <GenApi/SelectorSet.h>
#include <GenICam/GCException.h>

#include <exception>
#include <iostream>
#include <string>

namespace FeatureDumper {

class SelectorRestorer {
public:
    SelectorRestorer(GenApi::CSelectorSet& selectors, std::string featureName)
        : selectors_(selectors), featureName_(std::move(featureName)) {}
    SelectorRestorer(const SelectorRestorer&) = delete;
    SelectorRestorer& operator=(const SelectorRestorer&) = delete;

    ~SelectorRestorer() {
        if (!pending_)
            return;
        try {
            selectors_.Restore();
        } catch (const GenICam::GenericException& e) {
            ReportAbandonedRestore(e.GetDescription());
        } catch (const std::exception& e) {
            ReportAbandonedRestore(e.what());
        } catch (...) {
            ReportAbandonedRestore("unknown exception");
        }
    }

    // After the last combination. A standard exception is reported on standard output and
    // standard error, outside the dump; a GenICam one passes to the caller.
    void Restore() {
        pending_ = false;
        try {
            selectors_.Restore();
        } catch (const std::exception& e) {
            std::cout << "ERROR : " << e.what() << std::endl;
            std::cerr << "ERROR : " << e.what() << std::endl;
        }
    }

private:
    void ReportAbandonedRestore(const char* reason) const {
        std::cerr << "ERROR : Failed to restore the selectors of " << featureName_ << ": " << reason << std::endl;
    }

    GenApi::CSelectorSet& selectors_;
    std::string featureName_;
    bool pending_ = true;
};

}  // namespace FeatureDumper
