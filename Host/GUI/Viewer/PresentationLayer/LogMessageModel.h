// The rows of the message log: level, time, source and message.
#pragma once

#include <QStandardItemModel>

class LogMessageModel : public QStandardItemModel {
    Q_OBJECT

public:
    using QStandardItemModel::QStandardItemModel;
};
