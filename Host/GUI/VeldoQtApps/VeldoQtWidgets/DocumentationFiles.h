// The documents installed next to the program, found once per process, and opening them
// with the desktop's viewer. GUI thread only.
#pragma once

#include <QString>

#include <array>

// Slots of the documentation table.
enum DocumentationSlot {
    ProductDocumentation = 0,  // the start page of the product documentation
    CppApiDocumentation = 1,
    CApiDocumentation = 2,
    // 3 and 5 name no document.
    CSharpApiDocumentation = 4,
    SamplesManual = 6,
};
constexpr int documentationSlotCount = 7;

using DocumentationTable = std::array<QString, documentationSlotCount>;

// The absolute path of each document installed for a program in `programDir`, empty for a
// document that is not there. The product documentation's start page may be moved by the
// settings value "Tovadoc/Location", but only while the documentation folder exists.
DocumentationTable findInstalledDocumentation(const QString& programDir);

// The table of this program, found on first use and kept for the process.
bool isDocumentationAvailable(int slot);
QString documentationPath(int slot);  // empty outside the table

// Hands an existing file to the desktop's viewer; a document is never run as a program.
// True for an existing file, also when the desktop refused it: the user is then told where
// the file is.
bool openDocument(const QString& path);
bool openDocumentation(int slot);
