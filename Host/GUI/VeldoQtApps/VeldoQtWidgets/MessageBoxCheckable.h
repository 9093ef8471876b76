// A message box with a "Don't show this dialog again" check box. An answer given with the
// box ticked is kept in the application's settings (group "DoNotShowAgain", under the
// dialog's own key) and returned at once the next time, without showing the dialog.
// The answer is judged when the dialog finishes, whichever way it does: a button click
// ends a QMessageBox without passing through done(). GUI thread only.
#pragma once

#include <QList>
#include <QMessageBox>
#include <QString>

class QAbstractButton;
class QCheckBox;

class MessageBoxCheckable : public QMessageBox {
    Q_OBJECT

public:
    explicit MessageBoxCheckable(const QString& settingsKey, QWidget* parent = nullptr);
    MessageBoxCheckable(const QString& settingsKey, Icon icon, const QString& title, const QString& text,
                        StandardButtons buttons = NoButton, QWidget* parent = nullptr,
                        Qt::WindowFlags flags = Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);

    // Standard-button results that may be stored (a mask of StandardButton values).
    void setRememberedButtons(int buttons) { rememberedButtons_ = buttons; }
    int rememberedButtons() const { return rememberedButtons_; }
    // A custom button whose click may be stored.
    void addRememberedButton(QAbstractButton* button) { rememberedCustomButtons_.append(button); }

    // An empty text restores the default label.
    void setCheckBoxText(const QString& text);
    QString checkBoxText() const { return checkBoxText_; }
    // Creates the check box now, as exec() would; true when this call created it.
    bool addCheckBox();

    // The stored answer, -1 when there is none (also for a value that is not a number).
    int storedAnswer() const { return storedAnswer_; }
    // A dialog with an empty settings key neither loads nor stores an answer.
    void loadAnswer();
    void saveAnswer(int result);

public slots:
    // The stored answer without showing anything, else the dialog's result.
    int exec() override;
    // Forgets this dialog's stored answer in the settings (not the one already loaded);
    // false for a dialog without settings key.
    bool reset();
    // Forgets the stored answers of every dialog.
    static bool resetAll();

private:
    void connectFinished();
    // The answer is stored when the check box exists and is ticked and either the result
    // consists of remembered standard buttons only (0 only while none are remembered) or a
    // remembered custom button was clicked.
    void storeIfRemembered(int result);

    QCheckBox* checkBox_ = nullptr;
    QString settingsKey_;
    int storedAnswer_ = -1;
    int rememberedButtons_ = 0;
    QString checkBoxText_;
    QList<QAbstractButton*> rememberedCustomButtons_;
};
