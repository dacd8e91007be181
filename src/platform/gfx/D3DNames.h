#pragma once

#include <string>

#include "platform/gfx/d3d9.h"

// Symbolic names of states and values, for logs and test messages. Unknown numbers come
// back as decimal text.
std::string renderStateName(DWORD state);
std::string stageStateName(DWORD type);
std::string samplerStateName(DWORD type);
std::string transformName(DWORD state);
std::string primitiveName(DWORD type);

// A state's value the way it would be written in code: D3DBLEND_ONE, D3DTOP_MODULATE,
// TRUE, 0xFF000000, 100.0 (for the float states), D3DTA_TEXTURE | D3DTA_COMPLEMENT ...
std::string renderStateValue(DWORD state, DWORD value);
std::string stageStateValue(DWORD type, DWORD value);
std::string samplerStateValue(DWORD type, DWORD value);
