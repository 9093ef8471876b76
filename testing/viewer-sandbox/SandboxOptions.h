// The sandbox's command line.
#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

struct SandboxOptions {
    QStringList views{"intensity"};
    double framesPerSecond = 30.0;
    double seconds = 10.0;
    double warmUpSeconds = 1.0;
    QSize frameSize{640, 480};
    QString scene = "tilted";  // tilted, wall, box
    // Empty: 960 x 720 for one view, 1920 x 1200 for more.
    QSize windowSize;
    int poolThreads = 0;  // 0: Qt's default
    QString screenshot;
    bool dock = false;
    std::optional<QSize> pick;  // column and row
    bool baseline = false;
    bool list = false;
};

// Reads the options from the application's arguments; on an error writes it and returns
// nothing (`exitCode` 2), for --help writes the help (`exitCode` 0).
std::optional<SandboxOptions> parseSandboxOptions(const QStringList& arguments, int& exitCode);
