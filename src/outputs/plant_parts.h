#pragma once

#include "outputs/plant_outputs.h"

#include <memory>

class MetricsEndpoint;
class MqttPublisher;

// The outputs to the plant themselves, on libmosquitto and prometheus-cpp: what the plug-in's
// entry makes (plant_plugin.cpp), and what the tests of the plant outputs use directly.
class PlantParts : public PlantOutputs
{
public:
    static std::unique_ptr<PlantParts> open(const OutputSettings &settings, Failure *failure, QString *error);
    ~PlantParts() override;

    std::vector<ReadingSink *> sinks() override;
    QStringList takeMessages() override;
    bool loginRefused() const override;
    QStringList finish() override;

private:
    PlantParts();

    std::unique_ptr<MqttPublisher> m_mqtt;
    std::unique_ptr<MetricsEndpoint> m_metrics;
    QStringList m_messages;
};
