// Hands the results window's actions what they take from the program.
#pragma once

void registerResultsServices();
