// Command 23: the adds and flag updates of a results list run on the
// control file held in memory, and the state after the last finished one
// written once.
#pragma once

void runOperationList();
