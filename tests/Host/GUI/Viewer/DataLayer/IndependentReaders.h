// Readers of written files that share no code with the writers: Debian's libtiff tools,
// pngcheck, the point cloud library's converters and Python's imaging library.
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <vector>

namespace writer_tests {

struct ToolRun {
    int exitCode = -1;
    QString output;  // standard output and error together
};

inline ToolRun runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    ToolRun run;
    if (!process.waitForFinished(60000)) {
        run.output = QStringLiteral("%1 did not finish: %2").arg(program, process.errorString());
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = QString::fromUtf8(process.readAll());
    return run;
}

// An image as Python's imaging library reads it: its mode ("L", "I;16", "I;16B", "RGB",
// ...), its size and every sample, row after row (RGB: three per pixel).
struct PilImage {
    QString mode;
    int width = 0;
    int height = 0;
    std::vector<int> samples;
    QString error;  // the reader's output when it failed
};

inline PilImage readWithPil(const QString& path)
{
    // Debian's interpreter, which has the imaging library; the first python3 on PATH may
    // be another.
    static const char* const script = R"(
import json, sys
from PIL import Image
image = Image.open(sys.argv[1])
samples = []
for value in image.getdata():
    samples.extend(value if isinstance(value, tuple) else (value,))
print(json.dumps({"mode": image.mode, "size": list(image.size), "samples": samples}))
)";
    const ToolRun run = runTool(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path});
    PilImage image;
    const QJsonDocument document = QJsonDocument::fromJson(run.output.toUtf8());
    if (run.exitCode != 0 || !document.isObject()) {
        image.error = run.output;
        return image;
    }
    const QJsonObject object = document.object();
    image.mode = object.value(QStringLiteral("mode")).toString();
    image.width = object.value(QStringLiteral("size")).toArray().at(0).toInt();
    image.height = object.value(QStringLiteral("size")).toArray().at(1).toInt();
    for (const QJsonValue& value : object.value(QStringLiteral("samples")).toArray()) {
        image.samples.push_back(value.toInt());
    }
    return image;
}

}  // namespace writer_tests
