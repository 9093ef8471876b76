// Why the viewer's GenTL producer did not start, in words for the user: the producer file
// the viewer looks for, the folders of GENICAM_GENTL64_PATH it looked in and what each
// holds, and the failure the consumer helper reported.
//
// The folders are those the consumer helper's loader tries, in its order, after the file's
// bare name (left to the system's library search). Each is looked at again after the
// failure: a folder that is missing or holds no producer file says so; for a producer file
// found, the dynamic loader says why it cannot load it, or that it is the one loaded (the
// failure then came after loading: a missing function, the producer's own start, its
// transport layer or interface). Nothing is loaded that the consumer helper did not try.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>

class ProducerSearch {
    Q_DECLARE_TR_FUNCTIONS(ProducerSearch)

public:
    static constexpr char kSearchPathVariable[] = "GENICAM_GENTL64_PATH";

    // The folders of a search path in the loader's order: split at ':', empty pieces left out.
    static QStringList folders(const QString& searchPath);

    // The lines that explain a failed start of the producer file `fileName`, with the search
    // path as the process has it (`searchPath` null: the variable is not set) and the
    // failure's own text.
    static QString explain(const char* fileName, const char* searchPath, const QString& failure);

    // The path of the producer file the process has loaded, by its name or from one of the
    // folders; empty when none.
    static QString loadedProducer(const QString& fileName, const QStringList& searched);

    // What one folder holds of the producer file, given the file loaded (empty: none).
    static QString finding(const QString& folder, const QString& fileName, const QString& loaded);
};
