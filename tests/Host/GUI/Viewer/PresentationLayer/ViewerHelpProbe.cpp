// A small program that looks for the viewer's installed documents and tools from wherever
// it is copied to, as the viewer does from its own folder. Prints the four paths as
// "PATH|<name>|<path>", then opens the three documents and prints each opened link as
// "OPENED|<url>|<readable 0/1>|<first line of the file>". With the argument "addrtool" it
// also starts the IP configuration program.
#include "ViewerHelp.h"
#include "support/UrlRecorder.h"

#include <QApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QTextStream out(stdout);
    out << "PATH|samples|" << ViewerHelp::samplesFolder() << '\n'
        << "PATH|addrtool|" << ViewerHelp::addrtoolPath() << '\n'
        << "PATH|guide|" << ViewerHelp::programmersGuidePath() << '\n'
        << "PATH|notes|" << ViewerHelp::releaseNotesPath() << '\n';
    {
        UrlRecorder recorder;
        ViewerHelp::showSamples();
        ViewerHelp::showProgrammersGuide();
        ViewerHelp::showReleaseNotes();
        for (const auto& opened : recorder.opened()) {
            out << "OPENED|" << opened.url.toString() << '|' << (opened.fileWasReadable ? 1 : 0) << '|'
                << QString::fromUtf8(opened.fileContent).section('\n', 0, 0) << '\n';
        }
    }
    if (argc > 1 && QString::fromLocal8Bit(argv[1]) == QLatin1String("addrtool")) {
        ViewerHelp::startAddrtool();
    }
    return 0;
}
