// Icons: the program's pictures, symbol badges and build-status pictures.
#pragma once

void SUBINITICONSSYSTEM();
