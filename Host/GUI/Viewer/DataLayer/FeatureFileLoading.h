// Applying a feature file to the camera and telling the user what happened: that the file
// was loaded, which of its lines were left out, or why it was not and what that left on
// the camera (nothing written, values put back, the sequencer sets that stay written).
//
// A message box shows the first paragraph of a message as its headline and the rest under
// it, so a message here is a headline, a blank line, then what follows from it for the
// camera and the lines concerned (at most kShownLines; Show Details holds them all).
#pragma once

#include "FeaturePersistence.h"

#include <QCoreApplication>
#include <QString>

#include <GenApi/Interfaces.h>

#include <vector>

class FeatureFileLoading {
    Q_DECLARE_TR_FUNCTIONS(FeatureFileLoading)

public:
    static constexpr int kShownLines = 10;

    // Applies the file to the node maps with validation, then: a log row when every line
    // was applied; a warning when lines were left out; an error for a load that failed,
    // its details the failure's own text. Never throws.
    static void loadReporting(const char* fileName, const std::vector<GenApi::INodeMap*>& nodeMaps) noexcept;

    // The warning of a load that applied the file but left lines out, and its details.
    static QString loadedMessage(const QString& fileName, const FeatureFileLoadReport& report);
    static QString leftOutDetails(const FeatureFileLoadReport& report);
    // The error of a load that failed, as far as the report got.
    static QString failedMessage(const QString& fileName, const FeatureFileLoadReport& report);
};
