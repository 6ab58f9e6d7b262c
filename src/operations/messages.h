#pragma once

#include <QCoreApplication>

// The operations' message texts, byte for byte as the operator reads them in Chinese; marked
// for lupdate, and shown through shown() in the language the window speaks. The tests write
// each expected text out on their own, so that a text changed here by mistake fails them.
namespace Messages {
inline constexpr char PortNotOpen[] = QT_TRANSLATE_NOOP("Messages", "打开串口出错，请确定串口是否已被占用");
inline constexpr char BadStation[] = QT_TRANSLATE_NOOP("Messages", "你输入的设备地址格式有误!");
inline constexpr char BadFunction[] = QT_TRANSLATE_NOOP("Messages", "你输入的功能码格式有误!");
inline constexpr char BadDataLength[] = QT_TRANSLATE_NOOP("Messages", "你输入的数据长度格式有误!");
inline constexpr char BadStart[] = QT_TRANSLATE_NOOP("Messages", "你输入的起始地址格式有误!");
inline constexpr char DataLengthRange[] = QT_TRANSLATE_NOOP("Messages", "你输入的数据长度格式有误,正确的值应该为1-24!");
inline constexpr char IntervalNotNumber[] = QT_TRANSLATE_NOOP("Messages", "你输入的定时时长格式有误，应该为数字，值范围为100-60000!");
inline constexpr char IntervalRange[] = QT_TRANSLATE_NOOP("Messages", "你输入的定时时长格式有误，应该为数字，值范围为50-60000!");
inline constexpr char BadValue[] = QT_TRANSLATE_NOOP("Messages", "你输入的值有误!");
inline constexpr char BadOldAddress[] = QT_TRANSLATE_NOOP("Messages", "你输入的原设备地址格式有误!");
inline constexpr char BadNewAddress[] = QT_TRANSLATE_NOOP("Messages", "你输入的目标设备地址格式有误!");
inline constexpr char AddressBelowRange[] = QT_TRANSLATE_NOOP("Messages", "请指定正确的设备地址，正确值范围为1-249");
inline constexpr char AddressAboveRange[] = QT_TRANSLATE_NOOP("Messages", "请指定正确的设备地址，正确值范围为1-249!");

inline QString shown(const char *text)
{
    return QCoreApplication::translate("Messages", text);
}
} // namespace Messages
