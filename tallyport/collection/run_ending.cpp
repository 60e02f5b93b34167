/*
 * Defines the single lastRunEnding object, which lives until the program exits.
 */
#include "run_ending.h"

RunEnding lastRunEnding;
