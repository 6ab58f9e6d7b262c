#pragma once

#include "operations/held_repaint.h"
#include "operations/operation_context.h"

#include <cstdint>
#include <functional>

class ReplyBytes;

// "单次": reads 1 to 24 measurement registers with the four Modbus settings boxes, and
// decodes the reply into the value boxes.
class MeasurementQuery
{
public:
    explicit MeasurementQuery(OperationContext context) : m_context(context) {}

    void run();
    void DecodeMeasurementReply(const ReplyBytes &bytes);

    // For a follower of the readings (the trend): a query went out; a value was written into
    // txtValue(0), with byte 0 of the reply that carried it.
    struct Listener
    {
        std::function<void()> querySent;
        std::function<void(std::uint8_t station, std::uint16_t lux)> illuminance;
    };
    void setListener(Listener listener) { m_listener = std::move(listener); }

private:
    OperationContext m_context;
    Listener m_listener;
    HeldRepaint m_heldRepaint;
};
