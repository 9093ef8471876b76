/*
 * Shows help for a feature of the camera's GenApi node tree as an HTML page in a read-only
 * browser. setCurrentNode builds the page with page(), which writes the node's names, description
 * and type, lists an enumeration's entries, and appends C++ and C# sample sections from
 * GetSampleCodeSection. That method picks the samples that fit the access mode and has
 * GetSampleCodeExample write them. GetSampleCodeExample calls itself once per selector of the
 * feature to put the lines that set each selector first. Throwing GenApi calls run inside catch
 * blocks, so a faulty node leaves an empty page or partial samples and a log line.
 */
#include "DocWindowDock.h"

#include "Camera.h"
#include "LogSourceNames.h"
#include "ReportLine.h"

#include <GenApi/AccessMode.h>
#include <GenApi/Interfaces.h>
#include <GenApi/Pointer.h>
#include <GenApi/SelectorSet.h>
#include <GenICam/GCException.h>

#include <QFont>
#include <QTextBrowser>

namespace {

// The style head of every feature page; page() adds the body and the closing tags.
const char kPageHeader[] =
    "<!DOCTYPE html><html><head><style type=\"text/css\">"
    "* { color: white; background-color: black; font-size: medium; }"
    "h1 { font-size: x-large; margin-top: 0px; margin-bottom: 15px; margin-right: 0px; margin-left: 0px; }"
    "h2 { font-size: large; margin-top: 15px; margin-bottom: 15px; margin-right: 0px; margin-left: 0px; }"
    "h3 { font-size: medium; margin-bottom: -15px; }"
    "hr { margin-top: 0px; margin-left: 0px; }"
    "b { margin-bottom: 10px; }"
    "code { margin-top: 0px; font-family: \"Courier New\", Courier, monospace; }"
    "blockquote { margin-bottom: 0px; }"
    ".myelement { clear: left; height: 0px; margin-top: 5px; }"
    "</style></head>";

const char kDocumentationUrl[] = "https://docs.korvel.com/nivra/features/";

// GenApi's entry nodes are named "EnumEntry_<feature>_<entry>".
constexpr int kEntryPrefixLength = 10;

// Node texts are read as Latin-1; html also escapes them so a name or description cannot break the
// markup.
QString text(const GenICam::gcstring& value) { return QString::fromLatin1(value.c_str()); }
QString html(const GenICam::gcstring& value) { return text(value).toHtmlEscaped(); }

// The node's principal interface as shown on the page; any type not listed becomes "IBase".
QString interfaceName(GenApi::EInterfaceType type)
{
    switch (type) {
    case GenApi::intfIValue: return QStringLiteral("IValue");
    case GenApi::intfIInteger: return QStringLiteral("IInteger");
    case GenApi::intfIBoolean: return QStringLiteral("IBoolean");
    case GenApi::intfICommand: return QStringLiteral("ICommand");
    case GenApi::intfIFloat: return QStringLiteral("IFloat");
    case GenApi::intfIString: return QStringLiteral("IString");
    case GenApi::intfIRegister: return QStringLiteral("IRegister");
    case GenApi::intfICategory: return QStringLiteral("ICategory");
    case GenApi::intfIEnumeration: return QStringLiteral("IEnumeration");
    case GenApi::intfIEnumEntry: return QStringLiteral("IEnumEntry");
    case GenApi::intfIPort: return QStringLiteral("IPort");
    default: return QStringLiteral("IBase");
    }
}

// Three spellings of how a sample reaches the node map: the C++ call prefix, the C# indexer prefix
// and the C# name used for enumeration values.
struct AccessPrefix {
    const char* cpp;
    const char* csharp;
    const char* csharpList;
};

// Transport-layer and stream-grabber parameters have their own accessors; every other node map is
// reached through the camera itself.
AccessPrefix accessPrefix(GenApi::INode* node)
{
    switch (getNodeMapType(node)) {
    case Camera::DeviceModule: return {"camera.GetTLParams().", "camera.Parameters[VDTransportLayer.", "VDTransportLayer"};
    case Camera::DataStream:
        return {"camera.GetStreamGrabberParams().", "camera.Parameters[VDStream.", "VDStream"};
    default: return {"camera.", "camera.Parameters[VDNivra.", "VDNivra"};
    }
}

enum class Sample { Get, Set, Execute };

// In C#, the prefix opens the indexer and the template closes it with ']' after the name. %1 is
// the access prefix, %2 the node name and %3 the value.
QString sampleTemplate(Sample sample, int flavour)
{
    const bool cpp = flavour == DocWindowDock::Cpp;
    switch (sample) {
    case Sample::Get:
        return cpp ? QStringLiteral("<blockquote><code>auto value = %1%2.GetValue();</code></blockquote>")
                   : QStringLiteral("<blockquote><code>var value = %1%2].GetValue();</code></blockquote>");
    case Sample::Set:
        return cpp ? QStringLiteral("<blockquote><code>%1%2.SetValue(%3);</code></blockquote>")
                   : QStringLiteral("<blockquote><code>%1%2].SetValue(%3);</code></blockquote>");
    case Sample::Execute:
    default:
        return cpp ? QStringLiteral("<blockquote><code>%1%2.Execute();</code></blockquote>")
                   : QStringLiteral("<blockquote><code>%1%2].Execute();</code></blockquote>");
    }
}

// The node's current value as the set sample writes it (read without verification).
QString setValue(GenApi::INode* node, GenApi::EInterfaceType type, int flavour, const AccessPrefix& prefix)
{
    // A write-only feature has no value to show; the sample names the variable instead.
    if (!GenApi::IsReadable(node)) {
        return QStringLiteral("value");
    }
    switch (type) {
    case GenApi::intfIString: {
        GenApi::CStringPtr value(node);
        // The string is HTML-escaped inside the quotes, so quotes or angle brackets in it stay
        // text.
        return QLatin1Char('"') + html(value->GetValue(false, false)) + QLatin1Char('"');
    }
    case GenApi::intfIBoolean: {
        GenApi::CBooleanPtr value(node);
        return value->GetValue(false, false) ? QStringLiteral("true") : QStringLiteral("false");
    }
    case GenApi::intfIEnumeration: {
        GenApi::CEnumerationPtr value(node);
        if (flavour == DocWindowDock::Cpp) {
            // Example: entry node "EnumEntry_PixelFormat_Mono8" minus its ten-character prefix
            // gives "PixelFormat_Mono8" for the C++ sample.
            return html(value->GetCurrentEntry()->GetNode()->GetName()).mid(kEntryPrefixLength);
        }
        // The C# value is written as <list name>.<feature>.<current value>.
        return QStringLiteral("%1.%2.%3")
            .arg(QLatin1String(prefix.csharpList), html(node->GetName()), html(value->ToString(false, false)));
    }
    default: {
        GenApi::CValuePtr value(node);
        // Integers and floats are written by ToString, as the feature itself formats them.
        return html(value->ToString(false, false));
    }
    }
}

QString sample(Sample kind, GenApi::INode* node, GenApi::EInterfaceType type, int flavour)
{
    const AccessPrefix prefix = accessPrefix(node);
    const QString access = QLatin1String(flavour == DocWindowDock::Cpp ? prefix.cpp : prefix.csharp);
    const QString name = html(node->GetName());
    // Only the set sample needs a value; the get and execute samples take just the access prefix
    // and the name.
    if (kind == Sample::Set) {
        return sampleTemplate(kind, flavour).arg(access, name, setValue(node, type, flavour, prefix));
    }
    return sampleTemplate(kind, flavour).arg(access, name);
}

const QString& applicationSource()
{
    static const QString source = VeldoViewer::LogSourceNames::translated().application;
    return source;
}

}  // namespace

DocWindowDock::DocWindowDock(const QString& title, QWidget* parent, Qt::WindowFlags flags)
    : QDockWidget(title, parent, flags),
      browser(new QTextBrowser(this)),
      lockedFeatures({"PixelFormat", "ComponentEnable", "Scan3dProcessing", "DestinationPort", "Scan3dDistanceUnit",
                      "Scan3dCoordinateSystem", "Scan3dOutputMode", "Scan3dCoordinateSystemReference",
                      "Scan3dInvalidDataValue", "Scan3dCalibrationOffset"})
{
    // Links on the page, such as Get Help, open in the system's browser instead of inside the
    // dock.
    browser->setOpenExternalLinks(true);
    browser->setReadOnly(true);
    QFont font = browser->font();
    font.setPointSize(11);
    browser->setFont(font);
    setWidget(browser);
}

DocWindowDock::~DocWindowDock() = default;

// Proposes a height of 100 and keeps the dock's own width, so the dock starts short.
QSize DocWindowDock::sizeHint() const { return QSize(QDockWidget::sizeHint().width(), 100); }

void DocWindowDock::setText(QString str)
{
    browser->clear();
    browser->setHtml(str);
}

void DocWindowDock::setCurrentNode(GenApi::INode* pCurrentNode)
{
    // Cleared first, so a null node or a failing page leaves no text from the previous feature.
    browser->clear();
    if (!pCurrentNode) {
        return;
    }
    // A slot must not throw into the event loop; a page that fails stays empty.
    try {
        browser->setHtml(page(pCurrentNode));
    } catch (...) {
        browser->clear();
        VIEWER_WARNING_LINE(tr("DocWindowDock::setCurrentNode : Showing the feature's documentation failed."),
                            applicationSource());
    }
}

QString DocWindowDock::page(GenApi::INode* node) const
{
    const QString name = html(node->GetName());
    const QString displayName = html(node->GetDisplayName());
    const QString description = html(node->GetDescription());
    const QString type = interfaceName(node->GetPrincipalInterfaceType());

    QString result = QLatin1String(kPageHeader) + QStringLiteral("<body>");
    // %1 to %4 are the display name, description, node name and type. An enumeration adds %5, the
    // C++ enum type, which is the node name with "Enums".
    const QString link = QStringLiteral("<h1>%1</h1>%2<br><br><a href='") + QLatin1String(kDocumentationUrl) +
                         QStringLiteral("'>Get Help</a><br><dl><dd><b>Node Name:</b> %3</dd>"
                                        "<dd><b>Interface Type:</b> %4</dd>");
    if (type == QLatin1String("IEnumeration")) {
        result += (link + QStringLiteral("<dd><b>C++ Enum Type:</b> %5</dd></dl>"))
                      .arg(displayName, description, name, type, name + QStringLiteral("Enums"));
        GenApi::CEnumerationPtr enumeration(node);
        GenApi::NodeList_t entries;
        enumeration->GetEntries(entries);
        if (!entries.empty()) {
            result += QStringLiteral("<hr></hr><h2>Possible Values</h2>"
                                     "If you want to utilize the GenICam API to set the parameter to a specific "
                                     "value, use the parameter value's symbolic name.<br><br>");
        }
        for (size_t i = 0; i < entries.size(); ++i) {
            GenApi::INode* entryNode = entries[i];
            GenApi::CEnumEntryPtr entry(entryNode);
            result += QStringLiteral("<strong>%1</strong><br>").arg(html(entryNode->GetDisplayName()));
            const GenICam::gcstring symbolic = entry->GetSymbolic();
            const GenICam::gcstring entryDescription = entryNode->GetDescription();
            // The description is left out when it only repeats the symbolic name. Unlike the other
            // node texts, it is read as UTF-8.
            const QString first = entryDescription == symbolic
                                      ? QString()
                                      : QString::fromUtf8(entryDescription.c_str()).toHtmlEscaped();
            QString definition = QStringLiteral("%1<br><dl><dd><b>Symbolic Name:</b> %3</dd><dd><b>Node Name:</b> "
                                                "%2</dd><dd><b>Interface Type:</b> IEnumEntry</dd></dl>")
                                     .arg(first, html(entryNode->GetName()), html(symbolic));
            // Entries are separated by a break, with none after the last.
            if (i + 1 < entries.size()) {
                definition += QStringLiteral("<br>");
            }
            result += definition;
        }
    } else {
        result += (link + QStringLiteral("</dl>")).arg(displayName, description, name, type);
    }
    result += QStringLiteral("<hr></hr>");

    const QString cpp = GetSampleCodeSection(node, Cpp);
    if (!cpp.isEmpty()) {
        result += QStringLiteral("<h2>C++ Sample Code:</h2>") + cpp;
    }
    const QString csharp = GetSampleCodeSection(node, CSharp);
    if (!csharp.isEmpty()) {
        result += QStringLiteral("<div class=\"myelement\"></div><h2>C# Sample Code:</h2>") + csharp;
    }
    return result + QStringLiteral("</body></html>");
}

QString DocWindowDock::GetSampleCodeSection(GenApi::INode* node, int flavour) const
{
    // This text counts as a non-empty section, so page() still prints the language heading above
    // it.
    if (!node || !GenApi::IsAvailable(node)) {
        return QStringLiteral("No Sample Code available.");
    }
    const GenApi::EAccessMode access = node->GetAccessMode();
    const bool readable = GenApi::IsReadable(access);
    // Example: a readable but not writable feature outside lockedFeatures gets reduced, that is
    // GetSample|SelectorLines. A writable but unreadable one gets SetSample|SelectorLines.
    const int full = readable ? (SetSample | GetSample | SelectorLines) : (SetSample | SelectorLines);
    const int reduced = readable ? (GetSample | SelectorLines) : SelectorLines;
    // Names in lockedFeatures count as settable even while their current access mode forbids
    // writing.
    const bool setAllowed = GenApi::IsWritable(access) || lockedFeatures.contains(text(node->GetName()));
    const int flags = setAllowed ? full : reduced;

    QString getText;
    QString setText;
    GetSampleCodeExample(node, flags, flavour, getText, setText);

    QString section;
    if (setAllowed && !setText.isEmpty()) {
        section += node->GetPrincipalInterfaceType() == GenApi::intfICommand
                       ? QStringLiteral("<h3>How to execute the command</h3>")
                       : QStringLiteral("<h3>How to set a value</h3>");
        section += setText;
    }
    // Without GetSample, any selector lines in getText are not shown.
    if ((flags & GetSample) && !getText.isEmpty()) {
        section += QStringLiteral("<h3>How to get a value</h3>") + getText;
    }
    return section;
}

void DocWindowDock::GetSampleCodeExample(GenApi::INode* node, int flags, int flavour, QString& getText,
                                         QString& setText)
{
    try {
        // Only feature nodes get samples; any other node leaves both texts empty.
        if (!node || !node->IsFeature()) {
            return;
        }
        const GenApi::EAccessMode access = node->GetAccessMode();
        // A feature that is unavailable, or neither readable nor writable, gets no sample.
        if (!GenApi::IsAvailable(access) || !(GenApi::IsReadable(access) || GenApi::IsWritable(access))) {
            return;
        }
        const GenApi::EInterfaceType type = node->GetPrincipalInterfaceType();
        // Only these interface types have templates; registers, ports, categories and the rest
        // give nothing.
        switch (type) {
        case GenApi::intfIInteger:
        case GenApi::intfIBoolean:
        case GenApi::intfICommand:
        case GenApi::intfIFloat:
        case GenApi::intfIString:
        case GenApi::intfIEnumeration: break;
        default: return;
        }

        if (flags & SelectorLines) {
            // Each selector becomes a set line placed before both samples, so the example chooses
            // the selector value first. The recursive call gets SetSample only, so selectors of
            // selectors are not followed.
            GenApi::CSelectorSet selectors(node);
            GenApi::FeatureList_t list;
            selectors.GetSelectorList(list, false);
            QString lines;
            for (GenApi::IValue* selector : list) {
                if (selector && selector->GetNode()) {
                    QString unused;
                    GetSampleCodeExample(selector->GetNode(), SetSample, flavour, unused, lines);
                }
            }
            setText += lines;
            getText += lines;
        }

        // For any other flavour, the texts keep only their selector lines.
        if (flavour != Cpp && flavour != CSharp) {
            return;
        }
        if (type == GenApi::intfICommand) {
            if (flags & SetSample) {
                setText += sample(Sample::Execute, node, type, flavour);
            }
            // A command has no value to read, so its get text, selector lines included, is
            // dropped.
            getText.clear();
            return;
        }
        // An enumeration without a current entry has no value to write, so it keeps only its
        // selector lines.
        if (type == GenApi::intfIEnumeration && !GenApi::CEnumerationPtr(node)->GetCurrentEntry()) {
            return;
        }
        if (flags & SetSample) {
            setText += sample(Sample::Set, node, type, flavour);
        }
        if (flags & GetSample) {
            getText += sample(Sample::Get, node, type, flavour);
        }
    } catch (...) {
        // Any exception stops the samples and keeps the text added before it; the failure is
        // logged.
        VIEWER_CRITICAL_LINE(tr("DocWindowDock::GetSampleCodeExample : Getting Sample Code failed."),
                             applicationSource());
    }
}
