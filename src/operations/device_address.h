#pragma once

#include "operations/operation_context.h"

class ReplyBytes;

// "读地址" and "执行": read the sensor's bus address and change it.
class DeviceAddress
{
public:
    explicit DeviceAddress(OperationContext context) : m_context(context) {}

    void read();
    void change();
    void DecodeAddressReply(const ReplyBytes &bytes);

private:
    OperationContext m_context;
};
