/*
 * Both constructors hook finished() to storeIfRemembered and load any stored answer at once, so
 * exec() can return it without showing the dialog. The check box is created only when the dialog
 * is really shown (or by addCheckBox). An answer is written when the dialog finishes with the box
 * ticked and a remembered button as the result. reset and resetAll remove the stored entries from
 * the settings.
 */
#include "MessageBoxCheckable.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QSettings>

namespace {

const QString answersGroup = QStringLiteral("DoNotShowAgain");

QString defaultCheckBoxText()
{
    return QObject::tr("&Don't show this dialog again");
}

}  // namespace

MessageBoxCheckable::MessageBoxCheckable(const QString& settingsKey, QWidget* parent)
    : QMessageBox(parent), settingsKey_(settingsKey), checkBoxText_(defaultCheckBoxText())
{
    connectFinished();
    loadAnswer();
}

MessageBoxCheckable::MessageBoxCheckable(const QString& settingsKey, Icon icon, const QString& title,
                                         const QString& text, StandardButtons buttons, QWidget* parent,
                                         Qt::WindowFlags flags)
    : QMessageBox(icon, title, text, buttons, parent, flags),
      settingsKey_(settingsKey),
      checkBoxText_(defaultCheckBoxText())
{
    connectFinished();
    loadAnswer();
}

void MessageBoxCheckable::setCheckBoxText(const QString& text)
{
    checkBoxText_ = text.isEmpty() ? defaultCheckBoxText() : text;
    if (checkBox_) {
        checkBox_->setText(checkBoxText_);
    }
}

bool MessageBoxCheckable::addCheckBox()
{
    // The check box goes into QMessageBox's own grid, next to its button box.
    if (checkBox_ || !qobject_cast<QGridLayout*>(layout()) || !findChild<QDialogButtonBox*>()) {
        return false;
    }
    checkBox_ = new QCheckBox(checkBoxText_, this);
    checkBox_->setMinimumHeight(checkBox_->height());
    setCheckBox(checkBox_);
    return true;
}

void MessageBoxCheckable::loadAnswer()
{
    // Cleared first, so a reload forgets an answer whose entry is gone.
    storedAnswer_ = -1;
    if (settingsKey_.isEmpty()) {
        return;
    }
    QSettings settings;
    settings.beginGroup(answersGroup);
    bool isNumber = false;
    const int answer = settings.value(settingsKey_).toInt(&isNumber);
    // A value that is not a number is no answer: the dialog is shown again.
    if (isNumber) {
        storedAnswer_ = answer;
    }
}

void MessageBoxCheckable::saveAnswer(int result)
{
    if (settingsKey_.isEmpty()) {
        return;
    }
    QSettings settings;
    settings.beginGroup(answersGroup);
    settings.setValue(settingsKey_, result);
}

int MessageBoxCheckable::exec()
{
    // A stored -1 cannot be told apart from no answer, so it shows the dialog.
    if (storedAnswer_ != -1) {
        return storedAnswer_;
    }
    addCheckBox();
    return QDialog::exec();
}

void MessageBoxCheckable::connectFinished()
{
    connect(this, &QDialog::finished, this, &MessageBoxCheckable::storeIfRemembered);
}

void MessageBoxCheckable::storeIfRemembered(int result)
{
    if (!checkBox_ || !checkBox_->isChecked()) {
        return;
    }
    // For example, with Yes|No remembered and a result of Yes, Yes & ~(Yes|No) is 0, so the answer
    // is stored; a result of Cancel leaves bits set and is not stored. A result of 0 is stored
    // only while no standard buttons are remembered.
    const bool rememberedStandard = result != 0 ? (result & ~rememberedButtons_) == 0 : rememberedButtons_ == 0;
    if (rememberedStandard || rememberedCustomButtons_.contains(clickedButton())) {
        saveAnswer(result);
    }
}

bool MessageBoxCheckable::reset()
{
    if (settingsKey_.isEmpty()) {
        return false;
    }
    QSettings settings;
    settings.beginGroup(answersGroup);
    if (settings.contains(settingsKey_)) {
        settings.remove(settingsKey_);
    }
    // True even when no entry existed.
    return true;
}

bool MessageBoxCheckable::resetAll()
{
    QSettings settings;
    settings.remove(answersGroup);
    return true;
}
