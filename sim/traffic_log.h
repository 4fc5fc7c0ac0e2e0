#pragma once

class ModuleBus;

// Writes one line on standard error for every frame the bus takes or gives,
// and for every fault that befalls one, for as long as the bus lives.
void logTraffic(ModuleBus &bus);
