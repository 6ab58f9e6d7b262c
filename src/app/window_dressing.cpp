#include "app/window_dressing.h"

#include "app/lamp_pictures.h"
#include "app/opaque_ground.h"
#include "app/panel_picture_style.h"

#include "ui_mainwindow.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QStyle>

namespace {

void setLightFont(QWidget *label)
{
    QFont font = label->font();
    font.setWeight(QFont::Light);
    label->setFont(font);
}

void setPointSizeF(QWidget *widget, qreal size)
{
    QFont font = widget->font();
    font.setPointSizeF(size);
    widget->setFont(font);
}

void centreOnScreen(QWidget &window)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    window.move(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, window.size(), screen->availableGeometry())
                    .topLeft());
}

} // namespace

QString applicationTitle()
{
    // The built-in title has an English form; a title an integrator set is shown as it was set.
    [[maybe_unused]] static constexpr char builtIn[] = QT_TRANSLATE_NOOP("WindowDressing", "KV4730光照度传感器工具软件");
    return QCoreApplication::translate("WindowDressing", KV4730_APP_TITLE);
}

QString windowCaption()
{
    return QCoreApplication::translate("WindowDressing", "KV4730光照度传感器工具软件-%1 %2")
        .arg(QStringLiteral(KV4730_VENDOR_NAME), QStringLiteral(KV4730_VENDOR_WEB));
}

Qt::WindowFlags windowButtons()
{
    // Minimise and close, no maximise: the controls sit at fixed places. The border stays
    // resizable.
    return Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;
}

QString vendorCreditLine()
{
    QStringList parts{QCoreApplication::translate("WindowDressing", "研制单位：%1").arg(QStringLiteral(KV4730_VENDOR_NAME))};
    const QString phone = QStringLiteral(KV4730_VENDOR_PHONE);
    if (!phone.isEmpty())
        parts.append(QCoreApplication::translate("WindowDressing", "电话：%1").arg(phone));
    parts.append(QCoreApplication::translate("WindowDressing", "网址：%1").arg(QStringLiteral(KV4730_VENDOR_WEB)));
    return parts.join(QStringLiteral("    "));
}

void dressWindow(QWidget &frmMain, Ui::frmMain &ui)
{
    frmMain.setWindowTitle(windowCaption());
    frmMain.setWindowIcon(windowIconPicture());
    frmMain.resize(919, 653);

    ui.Label4->setText(vendorCreditLine());

    ui.imgNotConnected->setPixmap(QPixmap::fromImage(redLampPicture()));
    ui.ImgYellow->setPixmap(QPixmap::fromImage(yellowLampPicture()));
    ui.imgConnected->setPixmap(QPixmap::fromImage(greenLampPicture()));
    // The three lamps lie on one another, and each change raises one of them. The yellow and
    // green pictures cover every pixel of their 16 × 16 labels with their ground, so under one
    // of them nothing needs painting; the red one lets what lies under it show at its corners.
    ui.ImgYellow->setAttribute(Qt::WA_OpaquePaintEvent);
    ui.imgConnected->setAttribute(Qt::WA_OpaquePaintEvent);

    // uic selects index -1 after filling the lists, which empties an editable list's text;
    // the lists show these texts with no entry selected.
    ui.Combo1->setEditText(QStringLiteral("COM4"));
    ui.Combo2->setEditText(QStringLiteral("19200"));

    // A .ui font holds whole points and no weight between normal and bold.
    for (QWidget *label : {ui.lblDanWei_0, ui.lblDanWei_1, ui.lblDanWei_2, ui.lblDanWei_3, ui.lblDanWei_4,
                           ui.lblDanWei_5, ui.lblDanWei_7, ui.lblDanWei_10})
        setLightFont(label);
    for (QWidget *button : {ui.comDoOnce, ui.cmdOneM, ui.cmdStopOnce, ui.Command1})
        setPointSizeF(button, 14.25);

    // The counters and the lux box change with every tick; painting them on their
    // own ground keeps those repaints off the group boxes behind them (docs/performance.md).
    for (QWidget *counter : {ui.lblErrCounter, ui.lblCounter})
        paintOwnGround(counter);
    usePanelPicture(ui.txtValue_0);

    centreOnScreen(frmMain);
}
