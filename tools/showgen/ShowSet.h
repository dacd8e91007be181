#pragma once

#include <string>
#include <vector>

// The 3D set: MESH1 meshes, material files and the scene file "quorix.scene", whose first
// object is the centrepiece the show turns and pulses. Returns the file names written into dir.
std::vector<std::string> writeShowSet(const std::string& dir);
