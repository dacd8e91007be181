#pragma once

#include <functional>
#include <string>

// Hooks for tests of code that uses the windows stand-in.

// Makes the next `count` calls of CreateWindowExA fail (return null) before they create anything.
void failNextCreateWindow(int count = 1);

// Routes MessageBoxA to `sink` (text, caption) instead of a box and standard error; an empty
// function restores the normal behaviour.
void setMessageBoxSink(std::function<void(const std::string& text, const std::string& caption)> sink);

// Forgets queued messages, a pending WM_QUIT and every key state (between test cases).
void resetMessageState();
