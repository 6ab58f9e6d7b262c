#pragma once

// The operations' message texts, byte for byte as the operator reads them. The tests write
// each expected text out on their own, so that a text changed here by mistake fails them.
namespace Messages {
inline constexpr char16_t PortNotOpen[] = u"打开串口出错，请确定串口是否已被占用";
inline constexpr char16_t BadStation[] = u"你输入的设备地址格式有误!";
inline constexpr char16_t BadFunction[] = u"你输入的功能码格式有误!";
inline constexpr char16_t BadDataLength[] = u"你输入的数据长度格式有误!";
inline constexpr char16_t BadStart[] = u"你输入的起始地址格式有误!";
inline constexpr char16_t DataLengthRange[] = u"你输入的数据长度格式有误,正确的值应该为1-24!";
inline constexpr char16_t IntervalNotNumber[] = u"你输入的定时时长格式有误，应该为数字，值范围为100-60000!";
inline constexpr char16_t IntervalRange[] = u"你输入的定时时长格式有误，应该为数字，值范围为50-60000!";
inline constexpr char16_t BadValue[] = u"你输入的值有误!";
inline constexpr char16_t BadOldAddress[] = u"你输入的原设备地址格式有误!";
inline constexpr char16_t BadNewAddress[] = u"你输入的目标设备地址格式有误!";
inline constexpr char16_t AddressBelowRange[] = u"请指定正确的设备地址，正确值范围为1-249";
inline constexpr char16_t AddressAboveRange[] = u"请指定正确的设备地址，正确值范围为1-249!";
} // namespace Messages
