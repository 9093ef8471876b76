#include "PresentationLayer.h"

#include <QResource>

// The icons, as a binary resource bundle compiled into the program.
extern const unsigned char presentationLayerResourceBundle[];

namespace PresentationLayer {

namespace {

QMainWindow* theMainWindow = nullptr;
bool registered = false;

}  // namespace

bool init()
{
    if (!registered) {
        registered = QResource::registerResource(presentationLayerResourceBundle);
    }
    return true;
}

void cleanUp()
{
    if (registered) {
        QResource::unregisterResource(presentationLayerResourceBundle);
        registered = false;
    }
    theMainWindow = nullptr;
}

void setMainWindow(QMainWindow* window) { theMainWindow = window; }

QMainWindow* mainWindow() { return theMainWindow; }

}  // namespace PresentationLayer
