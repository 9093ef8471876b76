// Links into the maker's product documentation, opened in the desktop's browser through a
// small redirect page. The first link of a process asks once whether to use the online
// documentation instead of the installed one. GUI thread only.
#pragma once

#include <QString>

namespace DocumentationHelper {

// The programs whose overview page can be opened.
enum Tool {
    ViewerTool = 0,
    AddressTool = 1,
    UsbTool = 2,
};

// A feature of a camera model (camera name and map id), all features of a camera model
// (camera name alone) or a topic page (topic alone); any other combination gives an empty
// text. Names are percent-encoded, so they cannot change the link's structure.
QString buildDocumentationUrl(const QString& cameraName, const QString& mapId, const QString& topic);
// A tool's overview page; any other number gives the documentation's start page.
QString buildToolDocumentationUrl(int tool);

// The opening functions return whether the desktop accepted the link; a refused link shows
// an error message box first.
bool openFeatureDocumentation(const QString& cameraName, const QString& featureName);
bool openTopicDocumentation(const QString& topic);
bool openToolDocumentation(int tool);
bool openUrl(const QString& link);

// The next link asks again and links are built on the installed documentation until then;
// for a process that starts over, such as a test program between its cases.
void forgetOnlineChoice();

}  // namespace DocumentationHelper
