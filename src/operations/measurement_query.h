#pragma once

#include "operations/operation_context.h"

class ReplyBytes;

// "单次": reads 1 to 24 measurement registers with the four Modbus settings boxes, and
// decodes the reply into the value boxes.
class MeasurementQuery
{
public:
    explicit MeasurementQuery(OperationContext context) : m(context) {}

    void run();
    void DecodeMeasurementReply(const ReplyBytes &bytes);

private:
    OperationContext m;
};
