/*
 * Holds the shared service table and resets the actions' two states together.
 */
#include "results_services.h"

#include "results_actions.h"

ResultsServices resultsServices;

void resetInfoPanelState();
void resetSaveState();

void resetActionsState() {
  resetInfoPanelState();
  resetSaveState();
}
