#pragma once

#include "model/SequenceTables.h"

namespace vxo {

class JsonWriter;

// Writes the tables as members of the object being written: "templates", "groups",
// "comPorts", "universes", "triggers", "videoStarts", "sticky", "mouthPositions" and
// "mouthChannels". Keys are decimal strings.
void writeTablesJson(JsonWriter& json, const SequenceTables& tables);

} // namespace vxo
