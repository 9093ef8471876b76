// Feature filter files: before a node map joins the feature tree, a small XML document chosen
// by the node map's model name raises the user level of some features or makes them
// read-only, through GenApi's impose operations, so the change holds for the node map itself.
//
//   <Filter>
//     <Feature><Name>DeviceScanType</Name><Visibility>Expert</Visibility><AccessMode>RO</AccessMode></Feature>
//   </Filter>
//
// The root and entry element names are free; inside an entry the first Name, Visibility
// ("Beginner", "Expert", "Guru", "Invisible") and AccessMode ("RO", "NA", "NI") anywhere
// below it count. The file is the first of these that opens:
//   <program folder>/../share/veldo/viewer/<model>_Filter.xml
//   :/veldoqtwidgets/Resources/<model>_Filter.xml
//   <program folder>/../share/veldo/viewer/Default_Filter.xml
//   :/veldoqtwidgets/Resources/Default_Filter.xml (built in)
// A model name that could leave the folder (a '/' in it, or "..") is not used: only the two
// defaults apply then. Every failure is a Qt warning and a false result; nothing throws.
// GUI thread.
#pragma once

class QDomDocument;
class QDomElement;

namespace GenApi {
class INodeMap;
}

// Loads the node map's filter file and applies every entry. False for a null node map or
// when no document could be loaded; true otherwise, whatever the entries' results.
bool applyFeatureFilter(GenApi::INodeMap* nodeMap);

// Finds, opens and parses the node map's filter file into `document`. A file that opens but
// does not parse ends the search: false, and no later candidate is tried.
bool createDocument(QDomDocument* document, GenApi::INodeMap* nodeMap);

// Applies one entry. True when it named a node of the map and everything present in it was
// imposed; false, without a warning, when the node is not in the map. An invalid visibility
// leaves the entry's access mode unapplied.
bool processElement(const QDomElement& entry, GenApi::INodeMap* nodeMap);
