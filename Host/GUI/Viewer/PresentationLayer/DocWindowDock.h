// The "Documentation" dock: for the feature selected in the feature tree, an HTML page with
// its display name and description, a link to the online feature documentation, its node
// name and GenApi interface, the possible values of an enumeration, and ready-to-copy
// sample code for the camera SDK's C++ and C# APIs that reads, sets or executes the feature
// with its current value, preceded by the lines that set its selectors.
//
// Every text of the camera's description is escaped before it becomes HTML: the browser
// opens external links, so a description must not be able to plant any. A page that cannot
// be built (a node of a camera that just went, say) leaves the dock empty and a warning in
// Qt's message log. GUI thread only.
#pragma once

#include <QDockWidget>
#include <QString>
#include <QStringList>

class QTextBrowser;

namespace GenApi {
class INode;
}

class DocWindowDock : public QDockWidget {
    Q_OBJECT

public:
    // Bits of the sample flags.
    enum SampleFlag : int { SetSample = 1, GetSample = 2, SelectorLines = 4 };
    // Flavours of sample code.
    enum SampleFlavour : int { Cpp = 0, CSharp = 1 };

    explicit DocWindowDock(const QString& title, QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~DocWindowDock() override;

    QSize sizeHint() const override;

    // Appends the get sample to `getText` and the set (or execute) sample to `setText`; a
    // failure on the way is written to Qt's message log and keeps what was collected.
    static void GetSampleCodeExample(GenApi::INode* node, int flags, int flavour, QString& getText, QString& setText);
    // The headed sample-code section of one flavour; empty when there is nothing to show.
    QString GetSampleCodeSection(GenApi::INode* node, int flavour) const;

    // The page setCurrentNode shows for a node; exceptions pass to the caller.
    QString page(GenApi::INode* node) const;

public slots:
    void setCurrentNode(GenApi::INode* pCurrentNode);
    void setText(QString str);

private:
    QTextBrowser* browser;
    // Read-only in the viewer, but set by applications: their set sample is shown anyway.
    QStringList lockedFeatures;
};
