#include "MessageIcon.h"

#include <QString>

#include <array>

// The icons are compiled into this static library; nothing else references their object
// file, so the linker would drop them without this call. At global scope, where the
// resource's initialiser is declared.
static void initMessageIcons()
{
    Q_INIT_RESOURCE(MessageIcons);
}

namespace {

// Resource paths indexed by message kind; an empty path means the kind has no icon.
const std::array<QString, 9>& iconPaths()
{
    static const std::array<QString, 9> paths = [] {
        initMessageIcons();
        const QString folder = QStringLiteral(":/veldoqtwidgets/Resources/");
        return std::array<QString, 9>{QString(),
                                      QString(),
                                      folder + QStringLiteral("info.png"),
                                      folder + QStringLiteral("info.png"),
                                      folder + QStringLiteral("exclamation.png"),
                                      folder + QStringLiteral("error.png"),
                                      QString(),
                                      folder + QStringLiteral("info32.png"),
                                      folder + QStringLiteral("exclamation32.png")};
    }();
    return paths;
}

}  // namespace

QPixmap messageIcon(int kind, int width, int height)
{
    const auto& paths = iconPaths();
    if (kind < 0 || static_cast<size_t>(kind) >= paths.size() || paths[kind].isEmpty()) {
        return QPixmap();
    }
    const QPixmap icon(paths[kind]);
    if (icon.isNull() || width < 1 || height < 1) {
        return icon;
    }
    return icon.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}
