#pragma once

#include "operations/operation_context.h"

class ReplyBytes;

// The parameter rows: "读出" reads one register, "写入"/"设置" writes one with function 6.
class ParameterRows
{
public:
    explicit ParameterRows(OperationContext context) : m_context(context) {}

    void read(int row);
    void write(int row);
    void DecodeParameterReply(const ReplyBytes &bytes);

private:
    OperationContext m_context;
};
