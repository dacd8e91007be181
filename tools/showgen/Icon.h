#pragma once

#include <string>

// The program's icon: the show's centrepiece (a cut crystal inside two glowing rings) among a
// few of the swarm's rods, on a dark rounded square; `size` pixels a side, PNG with alpha.
void writeIcon(const std::string& path, int size);
