// Records the message boxes that open while it lives and closes each with its Close
// button, from a timer, as a user would; also records the most boxes ever open at one time.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <vector>

namespace main_window_tests {

class BoxRecorder : public QObject {
public:
    struct Seen {
        QString title;
        QString text;
        QString informativeText;
        QString detailedText;
        QMessageBox::Icon icon;
        int width;
        QWidget* parent;
        QMessageBox::StandardButtons buttons;
        QImage picture;  // with keepPictures
    };

    // `onFirst` runs while the first box is open, before it is closed.
    explicit BoxRecorder(std::function<void()> onFirst = {}) : onFirst_(std::move(onFirst))
    {
        connect(&timer_, &QTimer::timeout, this, &BoxRecorder::poll);
        timer_.start(5);
    }

    std::vector<Seen> seen;
    int mostOpenAtOnce = 0;
    bool keepPictures = false;

private:
    void poll()
    {
        int open = 0;
        QMessageBox* box = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* candidate = qobject_cast<QMessageBox*>(widget); candidate && candidate->isVisible()) {
                ++open;
                box = candidate;
            }
        }
        mostOpenAtOnce = std::max(mostOpenAtOnce, open);
        if (!box || box == handled_) {
            return;
        }
        handled_ = box;
        seen.push_back(Seen{box->windowTitle(), box->text(), box->informativeText(), box->detailedText(), box->icon(),
                            box->width(), box->parentWidget(), box->standardButtons(),
                            keepPictures ? box->grab().toImage() : QImage()});
        if (seen.size() == 1 && onFirst_) {
            onFirst_();
        }
        box->button(QMessageBox::Close)->click();
    }

    std::function<void()> onFirst_;
    QTimer timer_;
    QPointer<QMessageBox> handled_;
};

}  // namespace main_window_tests
