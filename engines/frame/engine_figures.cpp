/*
 * Keeps the last published run's figures; each publish replaces them whole.
 */
#include "engine_figures.h"

namespace {

EngineRunFigures lastRun;

}  // namespace

const EngineRunFigures& engineLastRunFigures() { return lastRun; }
void framePublishFigures(const EngineRunFigures& figures) { lastRun = figures; }
