#include "ViewerApplication.h"

#include "LogSourceNames.h"
#include "ReportLine.h"

#include <QObject>

ViewerApplication::ViewerApplication(int& argc, char** argv) : QApplication(argc, argv) {}

ViewerApplication::~ViewerApplication() = default;

bool ViewerApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        // GenICam, standard or anything else: one report for all, since the event loop is
        // no place to tell them apart and rethrowing would end the program.
        static const VeldoViewer::LogSourceNames sources = VeldoViewer::LogSourceNames::translated();
        VIEWER_CRITICAL_LINE(QObject::tr("Unexpected error."), sources.application);
        return false;
    }
}
