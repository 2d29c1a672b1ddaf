#pragma once

#include "desk/ExportCommand.h"

class QWidget;

namespace vxo {

class EffectStore;
class Progress;
class Session;

// "Export Illumination Data - Compiled Data for Show" with its progress window: the checks and
// the render here, the compile on a worker thread while the window shows progress and offers
// Cancel, the messages here again. Does nothing while another export runs. True when the
// files were made.
bool runExport(QWidget* parent, Session& session, EffectStore& store, Progress& progress,
               const ExportOptions& options);

} // namespace vxo
