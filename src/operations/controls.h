#pragma once

#include "modbus/parameter_map.h"

#include <array>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

// The window's controls that the operations read and write; the window fills it from its form.
// An array holds a row of like controls, element i being the form's <name>_<i>.
struct Controls
{
    QWidget *PictureShow = nullptr;

    QLineEdit *txtStationID = nullptr;
    QLineEdit *txtFunID = nullptr;
    QLineEdit *txtStartID = nullptr;
    QLineEdit *txtDataLength = nullptr;

    std::array<QLineEdit *, 4> txtValue{};

    QLabel *lblErrCounter = nullptr;
    QLabel *lblCounter = nullptr;

    std::array<QLineEdit *, ParameterRowCount> txtsetValue{};
    std::array<QLineEdit *, 2> txtSetID{};

    QLineEdit *txtTimerSet = nullptr;

    QLineEdit *txtCommand = nullptr;
    QPlainTextEdit *txtState = nullptr;
};
