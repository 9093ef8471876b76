/*
 * Saves and restores a QHeaderView's layout through QSettings, either in a group the caller has
 * already opened or, through inGroup, in a named group of the application's default settings. A
 * restore needs both a stored state and a matching version, so after the column layout changes the
 * header keeps its defaults.
 */
#include "HeaderState.h"

#include <QHeaderView>
#include <QSettings>

namespace {

const QString kState = QStringLiteral("header");
const QString kVersion = QStringLiteral("headerver");

// Runs `operation` inside `group` of the application's settings.
template <class Operation>
bool inGroup(const wchar_t* group, QHeaderView* header, Operation operation)
{
    // The settings object is created here, so only the group name and header need checking; a
    // false result here opens no group.
    if (group == nullptr || *group == L'\0' || header == nullptr) {
        return false;
    }
    QSettings settings;
    settings.beginGroup(QString::fromWCharArray(group));
    const bool result = operation(&settings);
    settings.endGroup();
    return result;
}

}  // namespace

bool saveHeaderState(QSettings* settings, int version, QHeaderView* header)
{
    if (settings == nullptr || header == nullptr) {
        return false;
    }
    settings->setValue(kVersion, version);
    settings->setValue(kState, header->saveState());
    return true;
}

bool restoreHeaderState(QSettings* settings, int version, QHeaderView* header)
{
    if (settings == nullptr || header == nullptr || !settings->contains(kState)) {
        return false;
    }
    // A state saved without a version reads as version 0, so it restores only for callers that
    // pass 0.
    if (settings->value(kVersion, 0).toInt() != version) {
        return false;
    }
    // A damaged state restores nothing; the caller's layout version still matched.
    header->restoreState(settings->value(kState).toByteArray());
    return true;
}

bool saveHeaderState(const wchar_t* group, int version, QHeaderView* header)
{
    return inGroup(group, header, [&](QSettings* settings) { return saveHeaderState(settings, version, header); });
}

bool restoreHeaderState(const wchar_t* group, int version, QHeaderView* header)
{
    return inGroup(group, header, [&](QSettings* settings) { return restoreHeaderState(settings, version, header); });
}
