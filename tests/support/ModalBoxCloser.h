// Answers the modal message boxes that code under test shows with exec(): while it lives
// it watches for the active modal QMessageBox, records what the box says, optionally ticks
// its check box, then presses the chosen button (the escape button when none is chosen).
// It only reacts while an event loop runs, which exec() provides.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <vector>

class ModalBoxCloser : public QObject {
public:
    struct Seen {
        QString title;
        QString text;
        bool hadCheckBox = false;
    };
    // Decides how to close one box; the default presses its escape button.
    using Answer = std::function<void(QMessageBox&)>;

    explicit ModalBoxCloser(Answer answer = Answer()) : answer_(std::move(answer))
    {
        connect(&timer_, &QTimer::timeout, this, &ModalBoxCloser::poll);
        timer_.start(5);
    }

    const std::vector<Seen>& seen() const { return seen_; }

    // Answers: press a standard button, or tick the check box first.
    static Answer press(QMessageBox::StandardButton button, bool tick = false)
    {
        return [button, tick](QMessageBox& box) {
            if (tick && box.checkBox()) {
                box.checkBox()->setChecked(true);
            }
            if (QAbstractButton* target = box.button(button)) {
                target->click();
            }
        };
    }

private:
    void poll()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box == handled_) {
            return;
        }
        handled_ = box;
        seen_.push_back(Seen{box->windowTitle(), box->text(), box->checkBox() != nullptr});
        if (answer_) {
            answer_(*box);
        }
        // An answer that pressed nothing must still end the box.
        if (box->isVisible()) {
            if (QAbstractButton* escape = box->escapeButton()) {
                escape->click();
            } else {
                box->reject();
            }
        }
    }

    Answer answer_;
    QTimer timer_;
    QPointer<QMessageBox> handled_;
    std::vector<Seen> seen_;
};
