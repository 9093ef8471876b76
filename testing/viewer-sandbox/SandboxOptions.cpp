/*
 * Turns the command line into a SandboxOptions, or into an exit code when the run must stop.
 * QCommandLineParser splits the arguments, and each value is then converted and range-checked in
 * turn. The first bad value ends the parse with a message on stderr and exit code 2. View kinds
 * are checked against the catalogue, so later code can look them up without finding a null. Sizes
 * and the pick go through a helper that reads two non-negative integers around a separator.
 */
#include "SandboxOptions.h"

#include "ViewCatalog.h"

#include <QCommandLineParser>
#include <QRegularExpression>
#include <QTextStream>

namespace {

// Reads "AxB"-style text: "640x480" with "x" gives QSize(640, 480), while "640", "1x2x3" or "-1x5"
// give nothing. The caller decides the ranges beyond "not negative".
std::optional<QSize> parsePair(const QString& text, const QString& separator)
{
    const QStringList parts = text.split(separator);
    if (parts.size() != 2) {
        return std::nullopt;
    }
    bool okFirst = false;
    bool okSecond = false;
    const int first = parts[0].toInt(&okFirst);
    const int second = parts[1].toInt(&okSecond);
    if (!okFirst || !okSecond || first < 0 || second < 0) {
        return std::nullopt;
    }
    return QSize(first, second);
}

}  // namespace

// The options are read in a fixed order and the first failure wins. An error sets exitCode to 2,
// --help sets it to 0, and success leaves it untouched.
std::optional<SandboxOptions> parseSandboxOptions(const QStringList& arguments, int& exitCode)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Hosts the viewer's data views fed with synthetic frames from a thread of its own, at a given rate, and\n"
        "prints per view the frames accepted, dropped, shown and painted and the GUI thread's busy time.");
    parser.addHelpOption();
    const QCommandLineOption views("views", "Comma-separated view kinds (see --list).", "kinds", "intensity");
    const QCommandLineOption fps("fps", "Frames per second sent.", "rate", "30");
    const QCommandLineOption seconds("seconds", "Seconds measured, after the warm-up.", "seconds", "10");
    const QCommandLineOption warmUp("warm-up", "Seconds of frames before measuring.", "seconds", "1");
    const QCommandLineOption frame("frame", "Frame size.", "WxH", "640x480");
    const QCommandLineOption scene("scene", "tilted, wall or box.", "scene", "tilted");
    const QCommandLineOption window("window", "Window size (default 960x720 for one view, else 1920x1200).", "WxH");
    const QCommandLineOption pool("pool-threads", "Threads of Qt's global pool (default: Qt's).", "count", "0");
    const QCommandLineOption screenshot("screenshot", "Saves the window as PNG at the end.", "file");
    const QCommandLineOption dock("dock", "Adds the Pixel Information dock and the picking controller.");
    const QCommandLineOption pick("pick", "Picks pixel U,V once frames flow (implies --dock).", "U,V");
    const QCommandLineOption baseline(
        "baseline", "Runs the same layout again with views that only clear, and compares the paint rates.");
    const QCommandLineOption list("list", "Lists the view kinds.");
    parser.addOptions({views, fps, seconds, warmUp, frame, scene, window, pool, screenshot, dock, pick, baseline, list});
    QTextStream err(stderr);
    // parse() rather than process(): process() would exit the program itself, and here the caller
    // chooses the exit code.
    if (!parser.parse(arguments)) {
        err << parser.errorText() << "\n";
        exitCode = 2;
        return std::nullopt;
    }
    if (parser.isSet("help")) {
        QTextStream(stdout) << parser.helpText();
        exitCode = 0;
        return std::nullopt;
    }
    // Every validation failure goes through here, so each one prints the same prefix and yields
    // exit code 2.
    const auto fail = [&](const QString& message) {
        err << "viewer-sandbox: " << message << "\n";
        exitCode = 2;
        return std::nullopt;
    };

    SandboxOptions options;
    options.list = parser.isSet(list);
    // SkipEmptyParts makes "intensity,,clear" or a trailing comma harmless; an empty value gives
    // an empty list, which is rejected further down unless --list is set.
    options.views = parser.value(views).split(',', Qt::SkipEmptyParts);
    for (const QString& name : options.views) {
        if (findViewKind(name) == nullptr) {
            return fail(QString("unknown view kind \"%1\" (see --list)").arg(name));
        }
    }
    bool ok = false;
    options.framesPerSecond = parser.value(fps).toDouble(&ok);
    // The range is written as a negated condition so that NaN, for which every comparison is
    // false, is refused as well.
    if (!ok || !(options.framesPerSecond > 0.0 && options.framesPerSecond <= 1000.0)) {
        return fail("--fps takes a rate above 0 and up to 1000");
    }
    options.seconds = parser.value(seconds).toDouble(&ok);
    if (!ok || !(options.seconds > 0.0)) {
        return fail("--seconds takes a positive number");
    }
    options.warmUpSeconds = parser.value(warmUp).toDouble(&ok);
    if (!ok || !(options.warmUpSeconds >= 0.0)) {
        return fail("--warm-up takes a number of seconds");
    }
    // A frame must be between 2x2 and 8192x8192, so a value like "1x480" is refused even though
    // parsePair accepts it.
    const std::optional<QSize> frameSize = parsePair(parser.value(frame), "x");
    if (!frameSize || frameSize->width() < 2 || frameSize->height() < 2 || frameSize->width() > 8192 ||
        frameSize->height() > 8192) {
        return fail("--frame takes WxH, each from 2 to 8192");
    }
    options.frameSize = *frameSize;
    options.scene = parser.value(scene);
    if (!QStringList{"tilted", "wall", "box"}.contains(options.scene)) {
        return fail("--scene takes tilted, wall or box");
    }
    // Without --window, windowSize stays an invalid QSize; the phase takes that as the signal to
    // pick 960x720 or 1920x1200 from the view count.
    if (parser.isSet(window)) {
        const std::optional<QSize> size = parsePair(parser.value(window), "x");
        if (!size || size->width() < 100 || size->height() < 100) {
            return fail("--window takes WxH, each at least 100");
        }
        options.windowSize = *size;
    }
    options.poolThreads = parser.value(pool).toInt(&ok);
    if (!ok || options.poolThreads < 0) {
        return fail("--pool-threads takes a count");
    }
    options.screenshot = parser.value(screenshot);
    if (parser.isSet(pick)) {
        options.pick = parsePair(parser.value(pick), ",");
        if (!options.pick) {
            return fail("--pick takes U,V");
        }
    }
    // --pick turns the dock on by itself, because a pick only reaches the screen through the dock
    // and the picking controller.
    options.dock = parser.isSet(dock) || options.pick.has_value();
    options.baseline = parser.isSet(baseline);
    // An empty view list is allowed only with --list, since listing needs no views.
    if (options.views.isEmpty() && !options.list) {
        return fail("--views names no view");
    }
    return options;
}
