/*
 * Declares the timed query loop, which drives a timer and a query it holds only by reference: both
 * must outlive it.
 */
#pragma once

#include "operations/operation_context.h"

class MeasurementQuery;
class QTimer;

// "循环", the loop's tick, "停止", and "主动上传模式".
class PollingLoop
{
public:
    PollingLoop(OperationContext context, QTimer &Timer2, MeasurementQuery &query)
        : m_context(context), m_timer(Timer2), m_query(query) {}

    void start();
    void tick();
    void stop();
    void activeUpload();

private:
    OperationContext m_context;
    QTimer &m_timer;
    MeasurementQuery &m_query;
};
