// The plug-in's one entry, which PlantOutputs::open resolves by name.

#include "outputs/plant_parts.h"

extern "C" Q_DECL_EXPORT PlantOutputs *kv4730OpenPlantOutputs(const OutputSettings &settings,
                                                              PlantOutputs::Failure *failure, QString *error)
{
    return PlantParts::open(settings, failure, error).release();
}
