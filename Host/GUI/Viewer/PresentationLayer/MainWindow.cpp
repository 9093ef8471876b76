#include "MainWindow.h"

#include "PresentationLayer.h"

// Placeholder until the window is put together.
MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) { PresentationLayer::setMainWindow(this); }

MainWindow::~MainWindow() = default;
