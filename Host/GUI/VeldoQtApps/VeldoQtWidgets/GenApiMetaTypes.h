// GenApi node pointers as Qt meta types, so that a node callback on another thread can hand
// its node to the GUI thread by a queued call. Register the name before the first such
// call: qRegisterMetaType<GenApi::INode*>("GenApi::INode*").
#pragma once

#include <GenApi/Interfaces.h>

#include <QMetaType>

Q_DECLARE_METATYPE(GenApi::INode*)
