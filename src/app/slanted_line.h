#pragma once

#include <QWidget>

// A one-pixel stroke from the bottom-left to the top-right corner of its rectangle: the "/"
// between the event counter and the tick counter.
class SlantedLine : public QWidget
{
    Q_OBJECT

public:
    explicit SlantedLine(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
