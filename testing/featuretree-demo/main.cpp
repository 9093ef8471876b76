// featuretree-demo: the feature tree widget over a GenApi document whose registers live in
// memory (zeros until written), for looking at the tree and taking screenshots without a
// camera. By default the document is the host device document the build generates.
//
//   featuretree-demo [--xml FILE] [--level 0..3] [--node-debug] [--expand] [--search TEXT]
//                    [--favorite NAME]... [--screenshot FILE]
//
// With --screenshot the widget is drawn once into FILE (PNG) and the program ends; without
// it the widget stays open. Settings (favourites, node debugging) are the demo's own.
#include "FavoritesData.h"
#include "FeatureTreeView.h"
#include "FeatureTreeWidget.h"
#include "NodeDebug.h"
#include "SearchEdit.h"
#include "genapi-memory/SparsePort.h"
#include "paths/BuildTreePath.h"

#include <GenApi/Interfaces.h>
#include <GenApi/NodeMapRef.h>
#include <GenICam/GCException.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QSettings>
#include <QTimer>

#include <cstdint>
#include <cstdio>

namespace {

using genapi_memory::SparsePort;

// Prints the message after the program name on standard error and returns 2, which main uses as
// its exit status for every failure it reports.
int fail(const QString& message)
{
    std::fprintf(stderr, "featuretree-demo: %s\n", qPrintable(message));
    return 2;
}

}  // namespace

int main(int argc, char* argv[])
{
    // The application object must exist before the parser processes arguments and before QSettings
    // is used. The organisation and application names set where QSettings keeps the demo's values.
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Korvel"));
    QApplication::setApplicationName(QStringLiteral("featuretree-demo"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The feature tree widget over a GenApi document in memory."));
    parser.addHelpOption();
    // By default this is the build-tree location of the host device document, resolved through
    // BuildTreePath; --xml replaces it.
    const QCommandLineOption xml(QStringLiteral("xml"), QStringLiteral("The GenApi document."), QStringLiteral("file"),
                                 QString::fromUtf8(testing_support::BuildTreePath(NIVRA_HOST_XML_PATH)));
    const QCommandLineOption level(QStringLiteral("level"), QStringLiteral("User level, 0 Beginner to 3 Debug."),
                                   QStringLiteral("level"), QStringLiteral("1"));
    const QCommandLineOption nodeDebug(QStringLiteral("node-debug"), QStringLiteral("Show the links between nodes."));
    const QCommandLineOption expand(QStringLiteral("expand"), QStringLiteral("Open the categories."));
    const QCommandLineOption search(QStringLiteral("search"), QStringLiteral("Search text."), QStringLiteral("text"));
    const QCommandLineOption favorite(QStringLiteral("favorite"), QStringLiteral("A favourite feature (repeatable)."),
                                      QStringLiteral("name"));
    const QCommandLineOption screenshot(QStringLiteral("screenshot"), QStringLiteral("Draw into a PNG file and end."),
                                        QStringLiteral("file"));
    parser.addOptions({xml, level, nodeDebug, expand, search, favorite, screenshot});
    // On --help or an unknown option, process prints and ends the program itself.
    parser.process(app);

    bool levelOk = false;
    const int userLevel = parser.value(level).toInt(&levelOk);
    // toInt fails on text that is not a number, so both "--level two" and "--level 5" end here
    // with status 2.
    if (!levelOk || userLevel < 0 || userLevel > 3) {
        return fail(QStringLiteral("--level takes 0, 1, 2 or 3"));
    }
    // Read once per process, so written before the tree asks.
    QSettings().setValue(QStringLiteral("EnableNodeDebug"), parser.isSet(nodeDebug));

    QFile file(parser.value(xml));
    if (!file.open(QIODevice::ReadOnly)) {
        return fail(QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString()));
    }
    const QByteArray document = file.readAll();
    GenApi::CNodeMapRef camera;
    // Every address reads zero until the tree writes it.
    SparsePort port;
    try {
        // The whole file is handed over with its explicit length. Load and connect errors arrive
        // as GenericException and are reported below with the file name; a false return from
        // _Connect is reported as a document without a port.
        camera._LoadXMLFromString(GenICam::gcstring(document.constData(), static_cast<size_t>(document.size())));
        if (!camera._Connect(&port)) {
            return fail(QStringLiteral("the document of %1 has no port to connect").arg(file.fileName()));
        }
    } catch (const GenICam::GenericException& e) {
        return fail(QStringLiteral("cannot load %1: %2").arg(file.fileName(), QString::fromUtf8(e.what())));
    }

    FavoritesData& favorites = FavoritesData::instance();
    // Removing entry 0 until none remain clears the singleton, whatever it held. The list then
    // contains exactly the --favorite names, in command-line order.
    while (favorites.count() > 0) {
        favorites.remove(0);
    }
    for (const QString& name : parser.values(favorite)) {
        // The third value, "Device", is the same string that is passed to addNodeMap below.
        favorites.append({name.toUtf8().constData(), name, QStringLiteral("Device")});
    }

    // isNodeDebugEnabled reflects the EnableNodeDebug value stored above.
    FeatureTreeWidget widget(QStringLiteral("Favorites"), nullptr, 1, isNodeDebugEnabled());
    widget.setWindowTitle(QStringLiteral("Features [%1]").arg(file.fileName()));
    // Registers backed by memory change only when written, so polling would just re-read the same
    // values.
    widget.setPolling(false);
    widget.setViewAllFavorites(true);
    widget.addNodeMap(camera._GetNodeMap(), QStringLiteral("Camera"), QStringLiteral("Device"), true);
    // Takes the 0 to 3 level checked above.
    widget.setVisibility(userLevel);
    widget.resize(520, 860);
    widget.show();
    widget.expandTopLevel();
    if (parser.isSet(expand)) {
        widget.expandTree();
    }
    if (parser.isSet(search)) {
        widget.searchEdit()->setText(parser.value(search));
    }

    if (!parser.isSet(screenshot)) {
        // Without a screenshot, the event loop runs until the window closes, and its result is the
        // exit status.
        return QApplication::exec();
    }
    int result = 0;
    // The 200 ms delay lets the event loop lay out and paint the widget before grab. quit ends the
    // exec below, and main then returns result: 0, or 2 if saving the PNG failed. The references
    // the lambda captures stay valid because exec runs in this same scope.
    QTimer::singleShot(200, &widget, [&] {
        if (!widget.grab().save(parser.value(screenshot), "PNG")) {
            result = fail(QStringLiteral("cannot write %1").arg(parser.value(screenshot)));
        }
        QApplication::quit();
    });
    QApplication::exec();
    return result;
}
