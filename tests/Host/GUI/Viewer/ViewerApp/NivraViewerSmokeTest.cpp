// The built nivraViewer as a user starts it: under an X server of its own, with fresh
// settings, home and temporary folders and no camera, it comes up with its main window and
// quits cleanly when the window is asked to close, as a window manager asks it when the
// user clicks the close button (WM_DELETE_WINDOW).
#include <ProducerProxy.h>

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <memory>
#include <string>
#include "paths/BuildTreePath.h"

namespace {

constexpr int kDeadlineMs = 60000;

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

std::string netWindowName(Display* display, Window window)
{
    const Atom name = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty(display, window, name, 0, 1024, False, utf8, &type, &format, &items, &remaining, &data) ==
            Success &&
        data) {
        if (type == utf8 && format == 8) {
            text.assign(reinterpret_cast<const char*>(data), items);
        }
        XFree(data);
    }
    return text;
}

// A mapped top-level window with this title, or None. Without a window manager the
// program's windows are the root's own children.
Window findMappedWindow(Display* display, const std::string& title)
{
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    Window found = None;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        return None;
    }
    for (unsigned int index = 0; index < count && found == None; ++index) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[index], &attributes) && attributes.map_state == IsViewable &&
            netWindowName(display, children[index]) == title) {
            found = children[index];
        }
    }
    if (children) {
        XFree(children);
    }
    return found;
}

void askToClose(Display* display, Window window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

TEST(NivraViewerSmokeTest, ComesUpWithoutACameraAndQuitsWhenItsWindowIsClosed)
{
    DisplayPtr display(XOpenDisplay(nullptr));
    ASSERT_TRUE(display) << "no X server";

    // The test producer with an empty device list, under the shipped producer's name.
    QTemporaryDir producers;
    ASSERT_TRUE(producers.isValid());
    ASSERT_TRUE(QFile::link(QString::fromUtf8(testing_support::BuildTreePath(TEST_PRODUCER_PATH)),
                            producers.filePath(QString::fromLatin1(GenTLConsumerImplHelper::NivraVeldoProducerName))));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("GENICAM_GENTL64_PATH", producers.path());
    environment.insert("NIVRA_TEST_DEVICES", "");
    environment.remove("QT_QPA_PLATFORM");

    QProcess viewer;
    viewer.setProcessEnvironment(environment);
    viewer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    viewer.start(QString::fromUtf8(testing_support::BuildTreePath(NIVRA_VIEWER_PATH)), QStringList());
    ASSERT_TRUE(viewer.waitForStarted(kDeadlineMs)) << viewer.errorString().toStdString();

    Window window = None;
    const QDeadlineTimer deadline(kDeadlineMs);
    while (window == None && !deadline.hasExpired() && viewer.state() == QProcess::Running) {
        window = findMappedWindow(display.get(), "nivra Viewer");
        if (window == None) {
            viewer.waitForFinished(50);
        }
    }
    ASSERT_NE(window, None) << "the main window did not appear; exit code " << viewer.exitCode();

    askToClose(display.get(), window);
    ASSERT_TRUE(viewer.waitForFinished(kDeadlineMs)) << "the viewer did not quit";
    EXPECT_EQ(viewer.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(viewer.exitCode(), 0);
    // The window saved its layout on the way out, which only a close that ran its course does.
    const QSettings settings(QDir(QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"))).filePath("Korvel/nivraViewer.conf"),
                             QSettings::IniFormat);
    EXPECT_TRUE(settings.contains("MainWindow/geometry")) << settings.allKeys().join(' ').toStdString();
}

}  // namespace
