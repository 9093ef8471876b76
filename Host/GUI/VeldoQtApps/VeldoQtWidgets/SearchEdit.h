// The one-line search field above the feature tree: a search lens while it is empty, a
// clear button while it holds text, and a grey hint drawn into the empty field in the
// application's line-edit font. GUI thread.
#pragma once

#include <QLineEdit>
#include <QRect>
#include <QSize>
#include <QString>

class QAction;

class SearchEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit SearchEdit(QWidget* parent = nullptr);

    // Drawn at the next repaint; this call does not repaint.
    void setHintText(const QString& text) { hintText_ = text; }
    const QString& hintText() const { return hintText_; }

    // The size of the hint text in the widget's font; 0 x 0 without a hint.
    QSize sizeHint() const override;

    // Where the hint is drawn: inside the contents, clear of the trailing icon.
    QRect hintRectangle() const;

    QAction* searchAction() const { return searchAction_; }
    QAction* clearAction() const { return clearAction_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private slots:
    void onTextChanged(const QString& text);

private:
    QRect contentsRectangle() const;

    QString hintText_;
    QAction* searchAction_;
    QAction* clearAction_;
};
